#!/usr/bin/env python3
"""Draws Velumo's logo (assets/icons/logo.png): a navy disc with an amber ring and a white lightning
bolt that doubles as a route arrow. Pure standard library, so it runs anywhere."""
import math, struct, zlib, sys

SIZE, SS = 256, 4  # output size and supersampling factor
NAVY, AMBER, WHITE = (39, 56, 92), (255, 193, 7), (255, 255, 255)
BOLT = [(0.56, 0.12), (0.28, 0.55), (0.47, 0.55), (0.40, 0.88), (0.72, 0.42), (0.53, 0.42), (0.62, 0.12)]

def inside(poly, x, y):
    c = False
    for i in range(len(poly)):
        x1, y1 = poly[i]; x2, y2 = poly[i - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c

def sample(x, y):
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.5: return None
    if inside(BOLT, x, y): return WHITE
    if d > 0.44: return AMBER
    return NAVY

rows = []
for py in range(SIZE):
    row = bytearray([0])
    for px in range(SIZE):
        acc = [0, 0, 0, 0]
        for sy in range(SS):
            for sx in range(SS):
                c = sample((px + (sx + 0.5) / SS) / SIZE, (py + (sy + 0.5) / SS) / SIZE)
                if c:
                    acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
        n = SS * SS; a = acc[3] // n
        if a: row += bytes([acc[0] * 255 // acc[3], acc[1] * 255 // acc[3], acc[2] * 255 // acc[3], a])
        else: row += bytes(4)
    rows.append(bytes(row))

def chunk(t, data):
    return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1] if len(sys.argv) > 1 else "assets/icons/logo.png", "wb").write(png)
