#!/usr/bin/env python3
"""Writes the desktop icons of kvarza-ping: four white bars of rising height on a blue
square with a darker rim, one bar per server.

  make-icons.py [OUT_DIR]     write OUT_DIR/<size>/kvarza-ping.{png,svg} and
                              OUT_DIR/kvarza-ping.ico (default: icons/ here)
  make-icons.py --check       exit 1 when the icons here differ from what this script writes

The 16 x 16 image is the window's own icon, pixel for pixel (Form1Icon in app/Unit1.cpp).
The larger ones are drawn afresh from the same shapes, with rounded corners and edges
anti-aliased at their size, so that they stay sharp in a menu or a dock. The .ico holds
the same pictures (and one at 32 pixels) for the Windows installer's shortcut.
"""
import math
import os
import struct
import sys
import zlib

RIM = (0x0B, 0x3D, 0x91)
BLUE = (0x1E, 0x6F, 0xD9)
BAR = (0xFF, 0xFF, 0xFF)
NAME = "kvarza-ping"


def window_icon_pixels():
    """The window's 16 x 16 icon, the top row first, as opaque RGBA tuples."""
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            rim = x in (0, 15) or y in (0, 15)
            colour = RIM if rim else BLUE
            # Bars two pixels wide at x = 3, 6, 9, 12, standing on row 12. Python's //
            # floors where C++ truncates, so the x >= 3 test comes first.
            if not rim and 3 <= x <= 13 and (x - 3) % 3 != 2:
                bar = (x - 3) // 3
                if bar < 4 and 12 - 2 * (bar + 1) - 1 <= y <= 12:
                    colour = BAR
            row.append(colour + (255,))
        rows.append(row)
    return rows


class Shapes:
    """The large icon's shapes in units of 1/16 of its side (the 16-pixel grid), so that
    every size draws the same picture. The bar row is centred here; on the 16-pixel grid
    it sits a half pixel to the right, as whole pixels must."""

    CORNER = 2.0    # the square's corner radius
    RIM = 0.75      # the rim's width
    BAR_WIDTH = 2.0
    BAR_GAP = 1.0
    BAR_CORNER = 0.35
    BASE = 13.0     # the bars' common bottom edge
    TOPS = (9.0, 7.0, 5.0, 3.0)

    @classmethod
    def bars(cls):
        span = 4 * cls.BAR_WIDTH + 3 * cls.BAR_GAP
        left = (16.0 - span) / 2
        for i, top in enumerate(cls.TOPS):
            x0 = left + i * (cls.BAR_WIDTH + cls.BAR_GAP)
            yield (x0, top, x0 + cls.BAR_WIDTH, cls.BASE)


def inside_rounded(px, py, box, radius):
    x0, y0, x1, y1 = box
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx = min(max(px, x0 + radius), x1 - radius)
    cy = min(max(py, y0 + radius), y1 - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def coverage(box, r, left, top, samples):
    """The share of the pixel at (left, top) that the rounded box (in pixels) covers."""
    x0, y0, x1, y1 = box
    if left + 1 <= x0 or left >= x1 or top + 1 <= y0 or top >= y1:
        return 0.0
    # Whole pixels away from the corners are covered exactly; only edges need sampling.
    if x0 + r <= left and left + 1 <= x1 - r and y0 <= top and top + 1 <= y1:
        return 1.0
    if y0 + r <= top and top + 1 <= y1 - r and x0 <= left and left + 1 <= x1:
        return 1.0
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            px = left + (sx + 0.5) / samples
            py = top + (sy + 0.5) / samples
            hits += inside_rounded(px, py, (x0, y0, x1, y1), r)
    return hits / (samples * samples)


def drawn_pixels(size):
    """The icon drawn at size x size, as straight-alpha RGBA tuples."""
    unit = size / 16.0
    samples = 8

    def snapped(box, radius, colour):
        # Straight edges on whole pixels keep the bars crisp at every size.
        return tuple(math.floor(v * unit + 0.5) for v in box), radius * unit, colour

    square = (0.0, 0.0, 16.0, 16.0)
    inner = (Shapes.RIM, Shapes.RIM, 16.0 - Shapes.RIM, 16.0 - Shapes.RIM)
    layers = [snapped(square, Shapes.CORNER, RIM), snapped(inner, Shapes.CORNER - Shapes.RIM, BLUE)]
    layers += [snapped(bar, Shapes.BAR_CORNER, BAR) for bar in Shapes.bars()]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Source-over in premultiplied colour, layer by layer.
            r = g = b = a = 0.0
            for box, radius, colour in layers:
                c = coverage(box, radius, x, y, samples)
                if c:
                    r = colour[0] * c + r * (1 - c)
                    g = colour[1] * c + g * (1 - c)
                    b = colour[2] * c + b * (1 - c)
                    a = c + a * (1 - c)
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """A Windows icon file of the given square images, smallest first: 32-bit bitmaps up
    to 48 pixels, which every Windows reads, and PNG above (Vista and later)."""
    entries = []
    for rows in images:
        size = len(rows)
        if size > 48:
            data = png(rows)
        else:
            # A bitmap stored bottom-up, BGRA, twice as tall as the image: the colour rows,
            # then the 1-bit mask (rows padded to 32 bits), all clear, since alpha decides.
            header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
            colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
            mask = bytes(((size + 31) // 32) * 4 * size)
            data = header + colour + mask
        entries.append((size, data))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        # A side of 256 is written as 0.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in entries)


def svg():
    # Drawn on a 256-unit canvas (16 per pixel of the small icon): some renderers scale
    # a small viewBox badly.
    def rounded(box, radius, colour):
        x0, y0, x1, y1 = (v * 16 for v in box)
        radius *= 16
        fill = "#%02x%02x%02x" % colour
        return (f'  <rect x="{x0:g}" y="{y0:g}" width="{x1 - x0:g}" height="{y1 - y0:g}" '
                f'rx="{radius:g}" fill="{fill}" stroke="none"/>\n')

    rim = Shapes.RIM
    text = '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
    text += rounded((0, 0, 16, 16), Shapes.CORNER, RIM)
    text += rounded((rim, rim, 16 - rim, 16 - rim), Shapes.CORNER - rim, BLUE)
    for bar in Shapes.bars():
        text += rounded(bar, Shapes.BAR_CORNER, BAR)
    return text + "</svg>\n"


def files():
    images = {16: window_icon_pixels()}
    images.update((size, drawn_pixels(size)) for size in (32, 48, 256))
    for size in (16, 48, 256):
        yield f"{size}x{size}/{NAME}.png", png(images[size])
    yield f"scalable/{NAME}.svg", svg().encode()
    yield f"{NAME}.ico", ico([images[size] for size in sorted(images)])


def write(out):
    for path, data in files():
        target = os.path.join(out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    if sys.argv[1:] == ["--check"]:
        stale = []
        for path, data in files():
            try:
                with open(os.path.join(here, path), "rb") as f:
                    if f.read() != data:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
        for path in stale:
            print(f"make-icons: {path} differs from what this script writes", file=sys.stderr)
        return 1 if stale else 0
    write(sys.argv[1] if len(sys.argv) > 1 else here)
    return 0


if __name__ == "__main__":
    sys.exit(main())
