"""Opens an icon file with Pillow and checks every size it lists against the iconset's PNGs.

usage: pillow_check_icns.py FILE.icns FOLDER.iconset

Prints one line per size checked; exits non-zero on the first disagreement.
"""
import sys

from PIL import Image

NAMES = {
    (16, 16, 1): "icon_16x16.png",
    (16, 16, 2): "icon_16x16@2x.png",
    (32, 32, 1): "icon_32x32.png",
    (32, 32, 2): "icon_32x32@2x.png",
    (128, 128, 1): "icon_128x128.png",
    (128, 128, 2): "icon_128x128@2x.png",
    (256, 256, 1): "icon_256x256.png",
    (256, 256, 2): "icon_256x256@2x.png",
    (512, 512, 1): "icon_512x512.png",
    (512, 512, 2): "icon_512x512@2x.png",
}


def main(icns, iconset):
    sizes = Image.open(icns).info["sizes"]
    for size in sorted(sizes):
        im = Image.open(icns)
        im.size = size
        im.load()
        reference = Image.open(f"{iconset}/{NAMES[size]}").convert("RGBA")
        got = im.convert("RGBA")
        if got.size != reference.size or got.tobytes() != reference.tobytes():
            print(f"{size}: pixels differ from {NAMES[size]}")
            return 1
        print(f"{size[0]}x{size[1]}@{size[2]} {got.size[0]}x{got.size[1]} equal")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
