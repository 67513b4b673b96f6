"""Decodes a PNG with Pillow and writes its pixels as raw 8-bit RGBA: an independent reference.

usage: pillow_rgba.py PNG BIT_DEPTH OUT

Pillow keeps tRNS keys of grey and 16-bit pictures in the file's own sample scale while it
scales the pixels, and it clips 16-bit grey when converting; both are undone here so that the
reference means what the file means.
"""
import sys

from PIL import Image


def main(path, bit_depth, out):
    im = Image.open(path)
    im.load()
    key = im.info.get("transparency")
    if im.mode in ("I", "I;16", "I;16B"):
        values = list(im.getdata())
        data = bytearray()
        for v in values:
            g = v >> 8
            data += bytes((g, g, g, 0 if key is not None and v == key else 255))
    elif im.mode in ("1", "L") and isinstance(key, int):
        scale = 255 // ((1 << bit_depth) - 1)
        data = bytearray()
        for g in im.convert("L").getdata():
            data += bytes((g, g, g, 0 if g == key * scale else 255))
    else:
        if im.mode == "RGB" and isinstance(key, tuple) and bit_depth == 16:
            im.info["transparency"] = tuple(v >> 8 for v in key)
        data = im.convert("RGBA").tobytes()
    with open(out, "wb") as f:
        f.write(bytes(data))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
