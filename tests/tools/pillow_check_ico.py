"""Opens a Windows icon with Pillow and checks every entry against the folder's PNGs.

usage: pillow_check_ico.py FILE.ico FOLDER

Prints one line per entry: its side, bits a pixel and "png" or "bmp"; exits non-zero on the
first disagreement.
"""
import sys

from PIL import Image


def main(ico, folder):
    icon = Image.open(ico)
    for header in icon.ico.entry:
        side = header["width"]
        got = icon.ico.frame(icon.ico.entry.index(header)).convert("RGBA")
        reference = Image.open(f"{folder}/icon_{side}x{side}.png").convert("RGBA")
        if got.size != reference.size or got.tobytes() != reference.tobytes():
            print(f"{side}: pixels differ from icon_{side}x{side}.png")
            return 1
        icon.ico.buf.seek(header["offset"])
        form = "png" if icon.ico.buf.read(4) == b"\x89PNG" else "bmp"
        print(f"{side} {header['bpp']} {form}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
