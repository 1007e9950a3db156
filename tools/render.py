"""Shared helpers of the picture generators: SVG rasterising and the two
small writers (4-bpp BMP, 4-bpp ICO) that neither Pillow nor Qt provides."""

import io
import struct
import subprocess

from PIL import Image


def rasterise(svg: str, width: int, height: int) -> Image.Image:
    """Render an SVG document to an RGBA image of exactly width x height."""
    png = subprocess.run(
        ["rsvg-convert", "--width", str(width), "--height", str(height), "--format", "png"],
        input=svg.encode("utf-8"), stdout=subprocess.PIPE, check=True).stdout
    img = Image.open(io.BytesIO(png))
    img.load()
    return img.convert("RGBA")


def hexrgb(h: str):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def nearest_index(rgb, palette):
    r, g, b = rgb[:3]
    best, best_d = 0, None
    for i, (pr, pg, pb) in enumerate(palette):
        # Weighted distance: the eye forgives blue errors more than green ones.
        d = 3 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 2 * (b - pb) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def quantise(img: Image.Image, palette):
    """Map every pixel to the nearest colour of a fixed palette (no dithering,
    so flat areas stay flat). Returns rows of indices, top row first."""
    rgb = img.convert("RGB")
    w, h = rgb.size
    px = rgb.load()
    cache = {}
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            c = px[x, y]
            if c not in cache:
                cache[c] = nearest_index(c, palette)
            row.append(cache[c])
        rows.append(row)
    return rows


def _pack4(row):
    """Pack 4-bit indices two to a byte, padded to a 32-bit boundary."""
    out = bytearray()
    for i in range(0, len(row), 2):
        hi = row[i]
        lo = row[i + 1] if i + 1 < len(row) else 0
        out.append((hi << 4) | lo)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def _pack1(bits):
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for j, bit in enumerate(bits[i:i + 8]):
            byte |= (1 if bit else 0) << (7 - j)
        out.append(byte)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def _palette_bytes(palette):
    assert len(palette) == 16
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def write_bmp4(path, rows, palette):
    """A 16-colour uncompressed BMP (BITMAPINFOHEADER, bottom-up)."""
    h = len(rows)
    w = len(rows[0])
    pixels = b"".join(_pack4(r) for r in reversed(rows))
    offset = 14 + 40 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + _palette_bytes(palette) + pixels)


def write_ico4(path, images, palette):
    """A 16-colour ICO. images: list of (rows, opaque) where rows are palette
    indices and opaque a matching grid of booleans; the AND mask is its inverse."""
    entries = []
    blobs = []
    for rows, opaque in images:
        h = len(rows)
        w = len(rows[0])
        xor = b"".join(_pack4(r) for r in reversed(rows))
        andm = b"".join(_pack1([not o for o in orow]) for orow in reversed(opaque))
        # The icon header states twice the height: XOR image plus AND mask.
        info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 4, 0, len(xor) + len(andm), 0, 0, 16, 0)
        blob = info + _palette_bytes(palette) + xor + andm
        entries.append((w, h, len(blob)))
        blobs.append(blob)
    offset = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))
    for (w, h, size) in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 16, 0, 1, 4, size, offset)
        offset += size
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))
