"""Checks that every entry of a side drawn by hand holds that drawing's pixels, in the .icns, the
.ico and the icon theme set, as readers we did not write see them.

usage: pillow_check_drawn.py FOLDER NAME SIDE=DRAWING.png...

Looks for FOLDER/NAME.icns, FOLDER/NAME.ico and FOLDER/hicolor/<N>x<N>/apps/NAME.png, whichever
exist. Prints one line per entry compared; exits non-zero on the first that differs, or when a
drawn side is in none of them.
"""
import os
import struct
import sys

from PIL import Image

# The entries of the .icns by side: (points, scale) as Pillow names them.
ICNS_ENTRIES = {
    16: [(16, 16, 1)],
    32: [(16, 16, 2), (32, 32, 1)],
    64: [(32, 32, 2)],
    128: [(128, 128, 1)],
    256: [(128, 128, 2), (256, 256, 1)],
    512: [(256, 256, 2), (512, 512, 1)],
    1024: [(512, 512, 2)],
}
# Pillow reads no ARGB element, so those two are read here from the format's description: "ARGB",
# then the four channels one after another, each run-length coded as the legacy elements are.
ARGB_TYPES = {(16, 16, 1): b"ic04", (32, 32, 1): b"ic05"}


def icns_elements(path):
    with open(path, "rb") as f:
        data = f.read()
    elements, at = {}, 8
    while at + 8 <= len(data):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        elements[kind] = data[at + 8:at + length]
        at += length
    return elements


def unpack_channels(data, count):
    out, at = bytearray(), 0
    while len(out) < count:
        byte = data[at]
        if byte < 0x80:
            out += data[at + 1:at + 2 + byte]
            at += 2 + byte
        else:
            out += bytes([data[at + 1]]) * (byte - 125)
            at += 2
    return bytes(out[:count])


def argb_rgba(data, side):
    if not data.startswith(b"ARGB"):
        return None  # a PNG element: Pillow reads those
    planes = unpack_channels(data[4:], side * side * 4)
    n = side * side
    a, r, g, b = planes[:n], planes[n:2 * n], planes[2 * n:3 * n], planes[3 * n:]
    return bytes(v for i in range(n) for v in (r[i], g[i], b[i], a[i]))


def icns_entry(path, size, elements):
    if size in ARGB_TYPES and ARGB_TYPES[size] in elements:
        got = argb_rgba(elements[ARGB_TYPES[size]], size[0] * size[2])
        if got is not None:
            return got
    im = Image.open(path)
    if size not in im.info["sizes"]:
        return None
    im.size = size
    im.load()
    return im.convert("RGBA").tobytes()


def main(folder, name, drawings):
    icns = os.path.join(folder, name + ".icns")
    ico = os.path.join(folder, name + ".ico")
    failures = 0
    for drawing in drawings:
        side_text, file = drawing.split("=", 1)
        side = int(side_text)
        want = Image.open(file).convert("RGBA").tobytes()
        compared = []
        if os.path.exists(icns):
            elements = icns_elements(icns)
            for size in ICNS_ENTRIES.get(side, []):
                compared.append(("icns %dx%d@%d" % size, icns_entry(icns, size, elements)))
        if os.path.exists(ico):
            icon = Image.open(ico)
            for index, header in enumerate(icon.ico.entry):
                if header["width"] == side:
                    compared.append(("ico %d" % side, icon.ico.frame(index).convert("RGBA").tobytes()))
        theme = os.path.join(folder, "hicolor", "%dx%d" % (side, side), "apps", name + ".png")
        if os.path.exists(theme):
            compared.append(("hicolor %d" % side, Image.open(theme).convert("RGBA").tobytes()))
        if not compared:
            print("%d: in no file" % side)
            failures += 1
        for label, got in compared:
            same = got == want
            print("%s %s" % (label, "equal" if same else "differs from " + file))
            failures += 0 if same else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
