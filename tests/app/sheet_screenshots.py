"""The sizes sheet on virtual screens of the sizes and scales people use, each with a window
manager, checked by glyphmill-sheet-on-screen and saved as screenshots to look at: as made, with
a size drawn by hand, and on the dark background.

usage: sheet_screenshots.py PROGRAM SCREENSHOT_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

# name, screen in device pixels, scale, desktop font size in points, everything in view at once
CASES = [
    ("1x", "1280x800", "1", "", True),
    ("2x", "2560x1600", "2", "", True),
    ("1x-11pt", "1280x800", "1", "11", True),
    ("2x-11pt", "2560x1600", "2", "11", True),
    # Twice the pixels on the same small panel: taller than the screen, so it scrolls, but
    # only up and down.
    ("2x-small-panel", "1280x800", "2", "", False),
]


def skip(reason):
    print("[  SKIPPED ] " + reason)
    sys.exit(0)


def run_case(program, folder, name, screen, scale, font, whole):
    env = dict(os.environ)
    for variable in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"):
        env.pop(variable, None)
    processes = []
    try:
        read_end, write_end = os.pipe()
        processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            return "the virtual display did not start"
        env["DISPLAY"] = ":" + number
        runtime = tempfile.mkdtemp(prefix="glyphmill-sheet-")
        env.update(XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=scale, GLYPHMILL_FONT_PT=font,
                   LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The program starts once the window manager manages the screen: a window mapped while
        # it is still taking over is framed late, or not at all, on a loaded machine.
        started = os.path.join(runtime, "window-manager-started")
        processes.append(subprocess.Popen(["openbox", "--startup", "touch " + started], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 60
        while not os.path.exists(started):
            if time.monotonic() > deadline or processes[-1].poll() is not None:
                return "the window manager did not start"
            time.sleep(0.02)
        shot = os.path.join(folder, "sheet-%s.png" % name)
        command = [program] + (["--whole"] if whole else []) + [shot]
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        shutil.rmtree(runtime, ignore_errors=True)
        if result.returncode != 0:
            return "exit %d\n%s" % (result.returncode, result.stderr)
        return None
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


def main():
    program, folder = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ("Xvfb", "openbox") if not shutil.which(tool)]
    if missing:
        skip("needs %s (scripts/install-deps.sh installs them)" % ", ".join(missing))
    os.makedirs(folder, exist_ok=True)
    failed = 0
    for name, screen, scale, font, whole in CASES:
        problem = run_case(program, folder, name, screen, scale, font, whole)
        label = "%s (%s at %s×%s)" % (name, screen, scale, ", %s pt" % font if font else "")
        # On a heavily loaded machine a 2× sheet on this virtual display now and then never gets
        # its frame from the window manager (0×0, never exposed); that case alone is tried once
        # more on a fresh display, and said so. Anything else the sheet gets wrong fails at once.
        if problem and "FAILED: the sheet opened" in problem:
            print("%s: the sheet was never framed; tried again on a fresh display" % label)
            problem = run_case(program, folder, name, screen, scale, font, whole)
        if problem:
            failed += 1
            print("%s: %s" % (label, problem))
        else:
            print("%s: every size shown as it should be" % label)
    print("screenshots in " + folder)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
