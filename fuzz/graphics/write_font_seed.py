#!/usr/bin/env python3
"""Writes a tiny TrueType font (a box for .notdef, a triangle for "A", a square for "b",
an empty space) as the seed of the font_file fuzz target:

    python3 fuzz/graphics/write_font_seed.py fuzz/corpus/font_file/tiny.ttf

The first byte of the seed is the target's size selector (12 points)."""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dL" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph(contours):
    """A simple glyph of on-curve points; contours are lists of (x, y)."""
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([1] * len(points))  # on curve, two-byte coordinates
    last = 0
    for x in xs:
        out += struct.pack(">h", x - last)
        last = x
    last = 0
    for y in ys:
        out += struct.pack(">h", y - last)
        last = y
    return out + b"\0" * (-len(out) % 2)


glyphs = [
    glyph([[(50, 0), (50, 700), (450, 700), (450, 0)]]),  # .notdef
    glyph([]),  # space
    glyph([[(0, 0), (300, 700), (600, 0)]]),  # A
    glyph([[(50, 0), (50, 500), (450, 500), (450, 0)]]),  # b
]
advances = [500, 250, 600, 500]
codes = {32: 1, 65: 2, 98: 3}

glyf = b"".join(glyphs)
offsets = [0]
for g in glyphs:
    offsets.append(offsets[-1] + len(g))
loca = b"".join(struct.pack(">L", o) for o in offsets)

# cmap format 4: one segment per code, then the end segment.
segments = sorted(codes.items()) + [(0xFFFF, 0)]
count = len(segments)
ends = b"".join(struct.pack(">H", c) for c, _ in segments)
starts = b"".join(struct.pack(">H", c) for c, _ in segments)
deltas = b"".join(struct.pack(">H", 1 if c == 0xFFFF else (g - c) % 0x10000) for c, g in segments)
ranges = b"\0\0" * count
sub = struct.pack(">HHHHHHH", 4, 0, 0, count * 2, 2, 0, 0) + ends + b"\0\0" + starts + deltas + ranges
sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
cmap = struct.pack(">HHHHL", 0, 1, 3, 1, 12) + sub

head = struct.pack(">LLLLHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                   0, 0, 600, 700, 0, 8, 2, 1, 0)
hhea = struct.pack(">LhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0,
                   len(glyphs))
hmtx = b"".join(struct.pack(">Hh", a, 0) for a in advances)
maxp = struct.pack(">LHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1)
post = struct.pack(">LLhhLLLLL", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
name_text = "Tiny".encode("utf-16-be")
name = struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(name_text), 0) + name_text

tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca,
          b"maxp": maxp, b"name": name, b"post": post}
tags = sorted(tables)
offset = 12 + 16 * len(tags)
directory = struct.pack(">LHHHH", 0x00010000, len(tags), 128, 3, len(tags) * 16 - 128)
body = b""
for tag in tags:
    data = tables[tag]
    directory += struct.pack(">4sLLL", tag, checksum(data), offset + len(body), len(data))
    body += data + b"\0" * (-len(data) % 4)
with open(sys.argv[1], "wb") as out:
    out.write(bytes([11]) + directory + body)
