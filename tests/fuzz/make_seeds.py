#!/usr/bin/env python3
"""Writes the fuzz targets' seed files into seeds/, next to this script.

Small files of every layout the parsers meet, so a fuzzer starts from valid input and mutates
its way into the odd corners instead of first having to find a signature. The output is kept
in the tree; run this again only to change the seeds. Standard library only, but for Pillow
(with OpenJPEG) for the JPEG 2000 elements.
"""
import io
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")

# ---- PNG ----------------------------------------------------------------------------------

SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data=b""):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def sample(x, y, c, depth, seed=0):
    """A varied but deterministic sample value of `depth` bits."""
    return ((x * 37 + y * 101 + c * 59 + seed * 13) ^ (x * y)) % (1 << depth)


def pack_row(values, depth):
    if depth == 8:
        return bytes(values)
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = acc << depth | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, above, bpp):
    out = bytearray([kind])
    for i, v in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = above[i] if above else 0
        up_left = above[i - bpp] if above and i >= bpp else 0
        predictor = [0, left, up, (left + up) >> 1, paeth(left, up, up_left)][kind]
        out.append((v - predictor) & 0xFF)
    return bytes(out)


def scanlines(width, height, color, depth, pixel, filters):
    """Filtered rows of one (sub)image; pixel(x, y) gives its samples."""
    channels = SAMPLES[color]
    bpp = max(1, channels * depth // 8)
    out, above = bytearray(), None
    for y in range(height):
        row = pack_row([v for x in range(width) for v in pixel(x, y)], depth)
        out += filter_row(filters[y % len(filters)], row, above, bpp)
        above = row
    return bytes(out)


def png(width, height, color, depth, *, interlace=False, filters=(0,), palette=None, trns=None,
        before=(), after=(), idat_parts=1, pixel=None, trailing=b""):
    channels = SAMPLES[color]
    if pixel is None:
        pixel = lambda x, y: [sample(x, y, c, depth) for c in range(channels)]
    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            w, h = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
            if w and h:
                raw += scanlines(w, h, color, depth, lambda x, y: pixel(x0 + x * dx, y0 + y * dy), filters)
    else:
        raw = scanlines(width, height, color, depth, pixel, filters)
    data = zlib.compress(raw, 9)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0,
                                                                  1 if interlace else 0))
    for kind, payload in before:
        out += chunk(kind, payload)
    if palette is not None:
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    step = -(-len(data) // idat_parts)
    for i in range(0, len(data), step):
        out += chunk(b"IDAT", data[i:i + step])
    for kind, payload in after:
        out += chunk(kind, payload)
    return out + chunk(b"IEND") + trailing


def palette_of(count):
    return bytes(v for i in range(count) for v in ((i * 53) % 256, (i * 97) % 256, (i * 151) % 256))


def small_pngs():
    seeds = {}
    for depth in (1, 2, 4, 8, 16):
        seeds[f"gray{depth}"] = png(7, 5, 0, depth)
    for depth in (1, 2, 4, 8):
        seeds[f"palette{depth}"] = png(7, 5, 3, depth, palette=palette_of(1 << depth))
    for depth in (8, 16):
        seeds[f"gray_alpha{depth}"] = png(5, 4, 4, depth)
        seeds[f"rgb{depth}"] = png(5, 4, 2, depth)
        seeds[f"rgba{depth}"] = png(5, 4, 6, depth)
    seeds["palette8_trns"] = png(6, 4, 3, 8, palette=palette_of(256), trns=bytes(range(0, 256, 7)))
    seeds["gray8_trns"] = png(6, 4, 0, 8, trns=struct.pack(">H", 37))
    seeds["rgb8_trns"] = png(6, 4, 2, 8, trns=struct.pack(">HHH", 37, 138, 59))
    seeds["rgba8_interlaced"] = png(9, 9, 6, 8, interlace=True, filters=(1, 2, 3, 4))
    seeds["gray1_interlaced"] = png(11, 10, 0, 1, interlace=True)
    seeds["palette4_interlaced"] = png(10, 9, 3, 4, interlace=True, palette=palette_of(16))
    # The fast path's layouts, each filter on rows above and below others.
    seeds["rgba8_filters"] = png(17, 10, 6, 8, filters=(0, 1, 2, 3, 4, 4, 3, 2, 1, 0))
    seeds["rgb8_filters"] = png(17, 10, 2, 8, filters=(4, 3, 2, 1, 0))
    seeds["rgba8_paeth_first"] = png(8, 3, 6, 8, filters=(4,))
    seeds["rgba8_split_idat"] = png(12, 8, 6, 8, filters=(2,), idat_parts=3)
    profile = zlib.compress(b"\x00" * 128)
    seeds["rgb8_colour_chunks"] = png(6, 5, 2, 8, before=[
        (b"gAMA", struct.pack(">I", 45455)),
        (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
        (b"iCCP", b"profile\x00\x00" + profile),
        (b"PLTE", palette_of(4)),
    ])
    seeds["rgba8_srgb_text"] = png(6, 5, 6, 8, before=[(b"sRGB", b"\x00"), (b"tEXt", b"Comment\x00seed")],
                                   after=[(b"tIME", struct.pack(">HBBBBB", 2024, 1, 2, 3, 4, 5))])
    seeds["rgba8_trailing"] = png(4, 4, 6, 8, trailing=b"after the end")
    return seeds


def large_pngs():
    """1024 x 1024 pictures, small because each row is one step from the last."""
    seeds = {}
    ramp = lambda x, y: [x & 0xFF, y & 0xFF, (x >> 2) & 0xFF, 0xFF]
    seeds["rgba8_1024"] = png(1024, 1024, 6, 8, filters=(1,), pixel=ramp)
    seeds["rgb8_1024"] = png(1024, 1024, 2, 8, filters=(1,), pixel=lambda x, y: ramp(x, y)[:3])
    seeds["palette8_1024"] = png(1024, 1024, 3, 8, filters=(0,), palette=palette_of(256),
                                 pixel=lambda x, y: [(x >> 2) & 0xFF])
    seeds["gray1_1024"] = png(1024, 1024, 0, 1, pixel=lambda x, y: [(x >> 4 ^ y >> 4) & 1])
    seeds["rgba8_1024x1023"] = png(1024, 1023, 6, 8, filters=(1,), pixel=ramp)
    seeds["rgba8_1023x1024"] = png(1023, 1024, 6, 8, filters=(1,), pixel=ramp)
    return seeds


# ---- icns ---------------------------------------------------------------------------------

def packbits(plane):
    """Runs of 3 or more as repeats, the rest as literals, as the container wants."""
    out, i, literal = bytearray(), 0, bytearray()

    def flush():
        for j in range(0, len(literal), 128):
            part = literal[j:j + 128]
            out.append(len(part) - 1)
            out.extend(part)
        literal.clear()

    while i < len(plane):
        run = 1
        while i + run < len(plane) and run < 130 and plane[i + run] == plane[i]:
            run += 1
        if run >= 3:
            flush()
            out += bytes([0x80 + run - 3, plane[i]])
        else:
            literal.extend(plane[i:i + run])
        i += run
    flush()
    return bytes(out)


def planes(side, channels):
    return [bytes(((x * (c + 1)) // 3 + y) & 0xFF if c < 3 else (0xFF if (x + y) % 5 else 0x40)
                  for y in range(side) for x in range(side)) for c in channels]


def argb(side, pad=True):
    alpha, r, g, b = planes(side, (3, 0, 1, 2))
    return b"ARGB" + b"".join(packbits(p) for p in (alpha, r, g, b)) + (b"\x00" if pad else b"")


def legacy_rgb(side):
    return b"".join(packbits(p) for p in planes(side, (0, 1, 2)))


def icns(elements, toc=True):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in elements)
    if toc:
        entries = b"".join(kind + struct.pack(">I", 8 + len(data)) for kind, data in elements)
        body = b"TOC " + struct.pack(">I", 8 + len(entries)) + entries + body
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def solid_png(side):
    return png(side, side, 6, 8, filters=(1,), pixel=lambda x, y: [200, 100, 50, 255])


def jpeg2000(side, mode, codestream):
    from PIL import Image  # only here: the rest needs nothing beyond the standard library

    # Bands of flat colour: every decoder path, few bytes.
    bands = [(200, 100, 50, 255), (20, 180, 90, 128), (0, 0, 0, 0), (255, 255, 255, 255)]
    picture = Image.new("RGBA", (side, side))
    picture.putdata([bands[(y * 4 // side + x * 2 // side) % 4] for y in range(side) for x in range(side)])
    out = io.BytesIO()
    picture.convert(mode).save(out, "JPEG2000", no_jp2=codestream, irreversible=False)
    return out.getvalue()


def banded_rgb(side):
    """Packed planes of rows of one value each: the 128 pixel form without 49 KB of literals."""
    return b"".join(packbits(bytes(((y // 8) * (c + 3) * 17) & 0xFF for y in range(side) for x in range(side)))
                    for c in range(3))


def icns_files():
    full = [(b"ic04", argb(16)), (b"ic05", argb(32))] + [
        (kind, solid_png(side)) for kind, side in
        ((b"ic11", 32), (b"ic12", 64), (b"ic07", 128), (b"ic13", 256), (b"ic08", 256), (b"ic14", 512),
         (b"ic09", 512), (b"ic10", 1024))]
    return {
        "full_set": icns(full),
        "argb_no_pad_no_toc": icns([(b"ic04", argb(16, pad=False)), (b"ic05", argb(32, pad=False))], toc=False),
        "legacy_pairs": icns([(b"is32", legacy_rgb(16)), (b"s8mk", planes(16, (3,))[0]),
                              (b"il32", legacy_rgb(32)), (b"l8mk", planes(32, (3,))[0])]),
        "legacy_no_mask": icns([(b"is32", legacy_rgb(16))], toc=False),
        "png_small_slots": icns([(b"icp4", solid_png(16)), (b"icp5", solid_png(32)), (b"ic04", solid_png(16))]),
        "unknown_elements": icns([(b"info", b"<plist/>"), (b"ic07", solid_png(128)), (b"name", b"x")]),
        "legacy_128": icns([(b"it32", b"\x00" * 4 + banded_rgb(128))]),
        "jpeg2000_elements": icns([(b"ic07", jpeg2000(128, "RGBA", False)), (b"ic11", jpeg2000(32, "RGB", True)),
                                   (b"ic12", jpeg2000(64, "L", False))]),
    }


# ---- PackBits streams: two bytes of output size, then the stream --------------------------

def packbits_streams():
    plain = bytes(range(40)) + b"\x07" * 140 + b"ab" * 9
    return {
        "mixed": struct.pack(">H", len(plain)) + packbits(plain),
        "longest_runs": struct.pack(">H", 260) + b"\xff\x01\xff\x02",
        "longest_literal": struct.pack(">H", 128) + b"\x7f" + bytes(range(128)),
        "short_stream": struct.pack(">H", 10) + b"\x05abc",
    }


# ---- names as typed -----------------------------------------------------------------------

NAMES = {
    "plain": "Mi icono",
    "forbidden": ' a/b:c\\d?e%f*g|h"i<j>k ',
    "unicode_space": "\u00a0\u2003Café\u3000\u2028",
    "only_space": " \t\n\u0085 ",
    "nul": "ab\x00cd",
    "emoji": "\U0001F600 icon \u200a",
}
RAW_NAMES = {"invalid_utf8": b"\xff\xfe a \xc3", "truncated_space": b"x \xe2\x80"}


# ---- ICO ----------------------------------------------------------------------------------


def dib(side, bits, *, mask=True, colours=None):
    """An uncompressed bitmap entry, bottom up, with its AND mask (every other pixel clear)."""
    row = lambda n: -(-n // 32) * 4
    palette = b""
    if bits <= 8:
        count = colours if colours is not None else 1 << bits
        palette = b"".join(bytes(((i * 53) % 256, (i * 97) % 256, (i * 151) % 256, 0)) for i in range(count))
    pixels = b""
    for y in range(side):
        if bits <= 8:
            values = [sample(x, y, 0, bits) % (len(palette) // 4) for x in range(side)]
            line = pack_row(values, bits)
        else:
            line = bytes(sample(x, y, c, 8) for x in range(side) for c in range(bits // 8))
        pixels += line + bytes(row(side * bits) - len(line))
    masks = b""
    if mask:
        for y in range(side):
            line = pack_row([(x + y) % 2 for x in range(side)], 1)
            masks += line + bytes(row(side) - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, bits, 0, len(pixels) + len(masks), 0, 0,
                         len(palette) // 4 if colours is not None else 0, 0)
    return header + palette + pixels + masks


def ico(entries):
    """entries: (side, bits, data); the directory in the order given, the data after it."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for side, bits, data in entries:
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in entries)


def ico_files():
    return {
        "windows_set": ico([(16, 32, dib(16, 32)), (20, 32, dib(20, 32)), (256, 32, solid_png(256))]),
        "palette_depths": ico([(4, 1, dib(4, 1)), (5, 4, dib(5, 4)), (6, 8, dib(6, 8, colours=7))]),
        "rgb_24": ico([(7, 24, dib(7, 24))]),
        "no_mask_32": ico([(8, 32, dib(8, 32, mask=False))]),
        "png_entries": ico([(16, 32, solid_png(16)), (48, 32, solid_png(48))]),
    }


def write(folder, files):
    path = os.path.join(SEEDS, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


def main():
    write("png", {f"{k}.png": v for k, v in small_pngs().items()})
    write("png_1024", {f"{k}.png": v for k, v in large_pngs().items()})
    write("icns", {f"{k}.icns": v for k, v in icns_files().items()})
    write("ico", {f"{k}.ico": v for k, v in ico_files().items()})
    write("packbits", packbits_streams())
    write("names", {**{k: v.encode() for k, v in NAMES.items()}, **RAW_NAMES})


if __name__ == "__main__":
    main()
