#!/usr/bin/env python3
"""Writes the drag scales' zone cursors: 32 x 32 monochrome arrows with a glyph per zone.

Sets: vertical (1300 + zone), vertical far side (1308 + zone, mirrored, hot spot top right)
and horizontal (1316 + zone). Zones: 0 either end, 1 first end, 2 second end, 3 shift.
Run from this folder; it rewrites the .cur files beside it.
"""
import struct

SIZE = 32
ARROW = [  # the pointer, '#' outline (black), '.' fill (white)
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.....#####",
    "#..#..#",
    "#.# #..#",
    "##  #..#",
    "#    #..#",
    "     #..#",
    "      ##",
]


def glyph(zone):
    """The glyph of a vertical scale as a set of (x, y) black pixels on a 13 x 15 grid."""
    px = set()

    def bar(y):
        for x in range(1, 12):
            px.add((x, y))

    def head(y, up):
        for row in range(4):
            for x in range(6 - row, 7 + row):
                px.add((x, y + row if up else y - row))

    def stem(y0, y1):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            px.add((6, y))

    if zone == 0:  # away from a middle bar
        bar(7)
        head(0, True), stem(1, 5)
        head(14, False), stem(9, 13)
    elif zone == 1:  # towards the first end, against a bar
        bar(0)
        head(2, True), stem(3, 12)
    elif zone == 2:  # a bar and towards the second end
        bar(14)
        head(12, False), stem(2, 11)
    else:  # double-headed
        head(0, True), head(14, False), stem(1, 13)
    return px


def image(zone, horizontal, mirrored):
    black, white = set(), set()
    for y, row in enumerate(ARROW):
        for x, c in enumerate(row):
            (black if c == "#" else white if c == "." else set()).add((x, y))
    for gx, gy in glyph(zone):
        x, y = (gy, gx) if horizontal else (gx, gy)
        black.add((16 + x, 15 + y))
    if mirrored:
        black = {(SIZE - 1 - x, y) for x, y in black}
        white = {(SIZE - 1 - x, y) for x, y in white}
    return black, white


def cur(black, white, hotspot):
    # XOR bit 1 = white where AND is 0; AND bit 0 = opaque. Rows bottom-up, 4 bytes each.
    xor, and_ = bytearray(), bytearray()
    for y in reversed(range(SIZE)):
        xr, ar = 0, 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if (x, y) in white and (x, y) not in black:
                xr |= bit
            if (x, y) not in black and (x, y) not in white:
                ar |= bit
        xor += struct.pack(">I", xr)
        and_ += struct.pack(">I", ar)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, len(xor) + len(and_), 0, 0,
                         2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    body = header + palette + bytes(xor) + bytes(and_)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(body), 6 + 16)
    return directory + entry + body


for first, horizontal, mirrored in ((1300, False, False), (1308, False, True),
                                    (1316, True, False)):
    for zone in range(4):
        black, white = image(zone, horizontal, mirrored)
        hotspot = (SIZE - 1, 0) if mirrored else (0, 0)
        with open(f"zone{first + zone}.cur", "wb") as f:
            f.write(cur(black, white, hotspot))
