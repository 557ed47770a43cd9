#!/usr/bin/env python3
"""Draws Velumo's map marker images (assets/images/*.png): round badges for the route points, which
sit centred on their position, and pins for the own and the shared position, whose tip marks the
position. Pure standard library (supersampled shapes), so it runs anywhere:
    tools/make_marker_images.py [output folder]"""
import math, struct, zlib, sys, os

SS = 4  # supersampling per axis

WHITE = (255, 255, 255)
GREEN, RED, AMBER, BLUE, GREY = (67, 160, 71), (229, 57, 53), (255, 179, 0), (30, 136, 229), (117, 117, 117)
NAVY, PURPLE, SHADOW = (39, 56, 92), (142, 36, 170), (0, 0, 0)

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def polygon(points):
    def inside(x, y):
        c = False
        for i in range(len(points)):
            x1, y1 = points[i]; x2, y2 = points[i - 1]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside

def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)

def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)

def checker(x0, y0, x1, y1, cols, rows):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1): return False
        i = min(cols - 1, int((x - x0) / (x1 - x0) * cols)); j = min(rows - 1, int((y - y0) / (y1 - y0) * rows))
        return (i + j) % 2 == 0
    return inside

def render(width, height, layers):
    """layers: (shape in unit coordinates of the image's width, (r, g, b), alpha 0..1), painted in order."""
    rows = []
    for py in range(height):
        row = bytearray([0])
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / width
                    y = (py + (sy + 0.5) / SS) / width
                    r = g = b = a = 0.0
                    for shape, colour, alpha in layers:
                        if shape(x, y):
                            r = colour[0] * alpha + r * (1 - alpha); g = colour[1] * alpha + g * (1 - alpha)
                            b = colour[2] * alpha + b * (1 - alpha); a = alpha + a * (1 - alpha)
                    acc[0] += r; acc[1] += g; acc[2] += b; acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                row += bytes([min(255, round(acc[0] / n / a)), min(255, round(acc[1] / n / a)),
                              min(255, round(acc[2] / n / a)), round(a * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    def chunk(t, data):
        return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")

def badge(colour, symbol):
    """A coloured disc with a white rim and a soft shadow, centred in the image."""
    return [(disc(0.52, 0.54, 0.40), SHADOW, 0.25), (disc(0.5, 0.5, 0.40), WHITE, 1.0),
            (disc(0.5, 0.5, 0.34), colour, 1.0)] + symbol

BOLT = polygon([(0.54, 0.26), (0.36, 0.53), (0.48, 0.53), (0.44, 0.75), (0.64, 0.45), (0.52, 0.45), (0.58, 0.26)])
FLAG = union(rect(0.38, 0.28, 0.42, 0.74), polygon([(0.42, 0.29), (0.66, 0.37), (0.42, 0.46)]))
CHECKERED = union(rect(0.34, 0.28, 0.38, 0.74), checker(0.38, 0.29, 0.67, 0.50, 4, 3))

def pin(colour, symbol):
    """A map pin whose tip is the bottom centre of the image (width 1, height 1.4 in unit terms)."""
    head = disc(0.5, 0.42, 0.36)
    tail = polygon([(0.19, 0.6), (0.81, 0.6), (0.5, 1.39)])
    outline = union(disc(0.5, 0.42, 0.41), polygon([(0.14, 0.6), (0.86, 0.6), (0.5, 1.40)]))
    return [(outline, WHITE, 1.0), (union(head, tail), colour, 1.0)] + symbol

def rounded_square(x0, y0, x1, y1, r):
    return union(rect(x0 + r, y0, x1 - r, y1), rect(x0, y0 + r, x1, y1 - r), disc(x0 + r, y0 + r, r),
                 disc(x1 - r, y0 + r, r), disc(x0 + r, y1 - r, r), disc(x1 - r, y1 - r, r))

def shifted(shape, dx, dy, k=1.0):
    """The shape moved by (dx, dy) and scaled by k around the image's centre."""
    return lambda x, y: shape((x - 0.5 - dx) / k + 0.5, (y - 0.5 - dy) / k + 0.5)

def station_sign(colour, symbol):
    """A charging station of the map's station layer: a rounded square sign with a white rim and a
    soft shadow, centred on the station, its colour telling the power class."""
    return [(rounded_square(0.11, 0.13, 0.96, 0.97, 0.16), SHADOW, 0.25),
            (rounded_square(0.08, 0.08, 0.92, 0.92, 0.16), WHITE, 1.0),
            (rounded_square(0.14, 0.14, 0.86, 0.86, 0.11), colour, 1.0)] + symbol

ORANGE = (230, 81, 0)

PERSON = union(disc(0.5, 0.32, 0.11), minus(disc(0.5, 0.66, 0.22), rect(0, 0.62, 1, 2)))

# a camera body with its lens, for the speed-camera sign
CAMERA = union(rect(0.28, 0.40, 0.72, 0.68), rect(0.36, 0.33, 0.50, 0.41))
LENS = ring(0.5, 0.54, 0.05, 0.10)

IMAGES = {
    # route points: 80 × 80 markers centred on the point; start and destination at image scale 2
    "start-location.png": (128, 128, badge(GREEN, [(FLAG, WHITE, 1.0)])),
    "destination-location.png": (128, 128, badge(RED, [(CHECKERED, WHITE, 1.0)])),
    "stopover-location.png": (64, 64, badge(AMBER, [(disc(0.5, 0.5, 0.13), WHITE, 1.0)])),
    "charging-station-location.png": (64, 64, badge(BLUE, [(BOLT, WHITE, 1.0)])),
    "location.png": (64, 64, badge(GREY, [(ring(0.5, 0.5, 0.08, 0.14), WHITE, 1.0)])),
    "current-location.png": (64, 64, [(disc(0.5, 0.5, 0.46), BLUE, 0.25), (disc(0.5, 0.5, 0.26), WHITE, 1.0),
                                      (disc(0.5, 0.5, 0.19), BLUE, 1.0)]),
    # charging stations of the station layer by power class (below 50 kW, up to 100 kW, from 100 kW),
    # drawn 30 pixels wide in a 40 × 40 marker: one bolt for AC and DC, two for HPC
    "charging-station-location-ac.png": (96, 96, station_sign(GREEN, [(BOLT, WHITE, 1.0)])),
    "charging-station-location-dc.png": (96, 96, station_sign(BLUE, [(BOLT, WHITE, 1.0)])),
    "charging-station-location-hpc.png": (96, 96, station_sign(ORANGE, [(shifted(BOLT, -0.11, 0.0, 0.85), WHITE, 1.0),
                                                                          (shifted(BOLT, 0.11, 0.0, 0.85), WHITE, 1.0)])),
    # a speed camera: a round sign with a red rim, drawn 30 × 30
    "markerSpeedCamera.png": (60, 60, [(disc(0.52, 0.54, 0.46), SHADOW, 0.25), (disc(0.5, 0.5, 0.46), RED, 1.0),
                                       (disc(0.5, 0.5, 0.36), WHITE, 1.0), (CAMERA, (33, 33, 33), 1.0),
                                       (LENS, WHITE, 1.0)]),
    # the own position when no route is shown: 40 × 40, standing on the position
    "current-location-overview.png": (40, 56, pin(NAVY, [(disc(0.5, 0.42, 0.16), AMBER, 1.0)])),
    # a trusted user's shared position, drawn 32 × 45
    "shared-location.png": (64, 90, pin(PURPLE, [(PERSON, WHITE, 1.0)])),
    # the picture a place saved without one of its own gets: the own position as a pin on a disc
    "ownLocation.png": (128, 128, [(disc(0.5, 0.5, 0.47), NAVY, 1.0), (ring(0.5, 0.5, 0.43, 0.47), AMBER, 1.0)] +
                        [(lambda x, y, s=shape: s((x - 0.5) / 0.62 + 0.5, (y - 0.22) / 0.62), colour, alpha)
                         for shape, colour, alpha in pin(BLUE, [(disc(0.5, 0.42, 0.14), WHITE, 1.0)])]),
    # the picture of a car or place that has none of its own: a plain frame with hills and a sun
    "placeholder.png": (128, 128, [(rect(0.06, 0.06, 0.94, 0.94), GREY, 1.0),
                                   (polygon([(0.14, 0.82), (0.40, 0.42), (0.58, 0.66), (0.68, 0.54), (0.86, 0.82)]),
                                    WHITE, 1.0),
                                   (disc(0.70, 0.30, 0.09), WHITE, 1.0)]),
}

out = sys.argv[1] if len(sys.argv) > 1 else "assets/images"
os.makedirs(out, exist_ok=True)
for name, (w, h, layers) in IMAGES.items():
    open(os.path.join(out, name), "wb").write(render(w, h, layers))
    print(name, w, h)
