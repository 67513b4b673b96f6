"""Writes an icon file with Pillow from PNG files, each stored at its own size.

usage: others_icons.py png|bmp OUT.ico FILE.png...

png stores every entry as PNG (Pillow's default), bmp as a 32-bit bitmap.
"""
import sys

from PIL import Image


def main(form, out, files):
    pictures = sorted((Image.open(f).convert("RGBA") for f in files), key=lambda p: p.size, reverse=True)
    first, rest = pictures[0], pictures[1:]
    options = {"sizes": [p.size for p in pictures], "append_images": rest}
    if form == "bmp":
        options["bitmap_format"] = "bmp"
    first.save(out, format="ICO", **options)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
