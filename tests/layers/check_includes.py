#!/usr/bin/env python3
"""Holds every #include of the tree against the layer table of docs/architecture.md.

Usage: check_includes.py SOURCE_DIR   checks the tree, one line per broken rule, status 1 if any
       check_includes.py --self-test  shows on a small planted tree that each rule is caught
"""

import re
import sys
import tempfile
from pathlib import Path

TABLE_START = "<!-- layer table -->"
TABLE_END = "<!-- end of layer table -->"
ROW = re.compile(r"^\|\s*`([^`]+)`\s*\|([^|]*)\|\s*(yes|no)\s*\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}
# Folders of the tree that hold no code of ours.
SKIPPED = {".git", "docs", "packaging", "scripts", "cmake", ".ci"}


class Layer:
    def __init__(self, name, may_include, qt):
        self.name = name
        self.may_include = may_include  # names of other layers, or {"*"} for any
        self.qt = qt


def read_table(doc):
    lines = doc.read_text(encoding="utf-8").splitlines()
    try:
        start, end = lines.index(TABLE_START), lines.index(TABLE_END)
    except ValueError:
        sys.exit(f"{doc}: no layer table between {TABLE_START} and {TABLE_END}")
    layers = {}
    for number, line in enumerate(lines[start + 1:end], start + 2):
        match = ROW.match(line)
        if not match:
            continue
        name, targets, qt = match.groups()
        may = set(re.findall(r"`([^`]+)`", targets))
        if targets.strip() == "anything":
            may = {"*"}
        layers[name] = Layer(name, may, qt == "yes")
    if not layers:
        sys.exit(f"{doc}: the layer table has no rows")
    for layer in layers.values():
        for target in layer.may_include - {"*"}:
            if target not in layers:
                sys.exit(f"{doc}: layer {layer.name} may include {target}, which has no row")
    return layers


def layer_of(relative, layers):
    """The row with the longest name that is the path itself or one of its folders."""
    best = None
    for name in layers:
        if relative == name or relative.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def resolve(root, including, spelled):
    """The included file as a path from the root: beside the including file, else from the root."""
    beside = (root / including).parent / spelled
    if beside.is_file():
        return beside.resolve().relative_to(root.resolve()).as_posix()
    if (root / spelled).is_file():
        return Path(spelled).as_posix()
    return None


def source_files(root):
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if relative.parts[0] in SKIPPED or relative.parts[0].startswith("build"):
            continue
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield relative.as_posix()


def check(root):
    layers = read_table(root / "docs" / "architecture.md")
    faults = []
    for relative in source_files(root):
        own = layer_of(relative, layers)
        if own is None:
            faults.append(f"{relative}:1: the folder has no row in the layer table of docs/architecture.md")
            continue
        layer = layers[own]
        text = (root / relative).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, spelled = match.groups()
            where = f"{relative}:{number}"
            if bracket == "<":
                if not layer.qt and re.match(r"Q[A-Za-z]", spelled):
                    faults.append(f"{where}: includes <{spelled}>, but {own} is a layer without Qt")
                continue
            target = resolve(root, relative, spelled)
            if target is None:
                faults.append(f'{where}: includes "{spelled}", which is no file of the tree')
                continue
            theirs = layer_of(target, layers)
            if Path(target).stem.endswith("_seam") and theirs != own and not own.startswith("tests"):
                faults.append(f'{where}: includes "{spelled}", a test seam, outside {theirs} and the tests')
                continue
            if theirs == own or "*" in layer.may_include or theirs in layer.may_include:
                continue
            allowed = ", ".join(sorted(layer.may_include)) or "nothing but itself"
            faults.append(f'{where}: includes "{spelled}" of {theirs or "no layer"}, '
                          f"but {own} may include only {allowed}")
    return faults


def self_test():
    doc = "\n".join([
        TABLE_START,
        "| Layer | May include | Qt |",
        "|---|---|---|",
        "| `low` | | no |",
        "| `high` | `low` | yes |",
        "| `tests` | anything | yes |",
        TABLE_END,
    ])
    files = {
        "docs/architecture.md": doc,
        "low/a.hpp": '#pragma once\n#include <vector>\n',
        "low/a_seam.hpp": '#pragma once\n',
        "low/b.cpp": '#include "a.hpp"\n#include "low/a_seam.hpp"\n#include "high/c.hpp"\n#include <QString>\n',
        "high/c.hpp": '#pragma once\n#include "low/a.hpp"\n#include <QWidget>\n#include "low/a_seam.hpp"\n',
        "tests/t.cpp": '#include "low/a_seam.hpp"\n#include "high/c.hpp"\n#include "gone.hpp"\n',
        "elsewhere/d.cpp": "\n",
    }
    expected = [
        "elsewhere/d.cpp:1: the folder has no row",
        'high/c.hpp:4: includes "low/a_seam.hpp", a test seam',
        'low/b.cpp:3: includes "high/c.hpp" of high, but low may include only nothing but itself',
        "low/b.cpp:4: includes <QString>, but low is a layer without Qt",
        'tests/t.cpp:3: includes "gone.hpp", which is no file of the tree',
    ]
    with tempfile.TemporaryDirectory() as scratch:
        root = Path(scratch)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        faults = check(root)
    missed = [e for e in expected if not any(f.startswith(e) for f in faults)]
    extra = [f for f in faults if not any(f.startswith(e) for e in expected)]
    for line in missed:
        print(f"not caught: {line}")
    for line in extra:
        print(f"caught wrongly: {line}")
    return 1 if missed or extra else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        sys.exit(__doc__)
    faults = check(Path(argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layer table of docs/architecture.md")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
