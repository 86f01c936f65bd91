#!/usr/bin/env python3
"""Draws the viewer's artwork and writes it as standard .cur, .ico and .bmp files.

    python3 viewer/res/make_artwork.py [output folder]

Everything is drawn from simple shapes (discs, capsules, boxes) sampled on the pixel
grid, so the files are reproducible byte for byte. Only the standard library is used.

Files:
  hand_<dir>.cur   pointing hands, 32x32 and 16x16 monochrome (down: 32x32 only)
  magnify.cur      magnifying glass with a plus sign
  minify.cur       magnifying glass with a minus sign
  zevo.ico         program icon, 16x16 and 32x32, 16 colours
  logo.ico         48x38 logo, 16 colours
  help_mouse.bmp   124x105 monochrome: navigating with the mouse
  help_keys.bmp    124x105 monochrome: the arrow, plus and minus keys
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------------------
# Shapes: functions of a point giving True inside.


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in < (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def capsule(ax, ay, bx, by, r):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r

    return inside


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def raster(shape, width, height):
    """Pixel (i, j) is set when its centre lies inside the shape."""
    return [[shape(i + 0.5, j + 0.5) for i in range(width)] for j in range(height)]


def outline(filled, width, height):
    """Pixels next to a filled pixel (8 neighbours) that are not filled themselves."""
    edge = [[False] * width for _ in range(height)]
    for j in range(height):
        for i in range(width):
            if filled[j][i]:
                continue
            for dj in (-1, 0, 1):
                for di in (-1, 0, 1):
                    jj, ii = j + dj, i + di
                    if 0 <= jj < height and 0 <= ii < width and filled[jj][ii]:
                        edge[j][i] = True
    return edge


# ---------------------------------------------------------------------------------------
# Monochrome cursors: 'W' white, 'B' black, ' ' transparent.


def hand(size, tip_x, tip_y, angle):
    """A pointing hand whose index fingertip is at (tip_x, tip_y), pointing at `angle`
    (radians, counter-clockwise from the right, y up on the screen)."""
    k = size / 32.0
    ux, uy = math.cos(angle), -math.sin(angle)  # pointing direction in pixel space
    vx, vy = -uy, ux  # across the finger
    tip_x += 0.5
    tip_y += 0.5

    def at(along, across):
        return tip_x - ux * along * k + vx * across * k, tip_y - uy * along * k + vy * across * k

    r = 2.2 * k
    f0 = at(r / k, 0)
    f1 = at(11, 0)
    palm = at(17, 2.5)
    thumb0 = at(14, -5.5)
    thumb1 = at(19, -5.5)
    cuff0 = at(24, 2.5)
    shapes = [
        capsule(*f0, *f1, r),  # index finger
        disc(*palm, 6.6 * k),  # palm with the curled fingers
        capsule(*thumb0, *thumb1, 2.0 * k),  # thumb
        capsule(*palm, *cuff0, 4.6 * k),  # wrist
    ]
    fill = raster(union(*shapes), size, size)
    # Keep every pixel, the outline included, inside the image.
    fill = [[fill[j][i] and 0 < i < size - 1 and 0 < j < size - 1 for i in range(size)] for j in range(size)]
    edge = outline(fill, size, size)
    # Knuckle lines across the curled fingers.
    for step in (14.0, 17.5):
        ax, ay = at(step, 2.0)
        bx, by = at(step, 7.0)
        line = raster(capsule(ax, ay, bx, by, 0.5 * k + 0.2), size, size)
        for j in range(size):
            for i in range(size):
                if line[j][i] and fill[j][i] and size >= 32:
                    edge[j][i] = True
    return [['B' if edge[j][i] else ('W' if fill[j][i] else ' ') for i in range(size)] for j in range(size)]


def magnifier(size, plus):
    k = size / 32.0
    cx, cy, r = 10.5 * k, 8.5 * k, 7.2 * k
    lens = raster(disc(cx, cy, r), size, size)
    handle = raster(capsule(cx + 5.5 * k, cy + 5.5 * k, 27 * k, 26 * k, 2.6 * k), size, size)
    fill = [[lens[j][i] or handle[j][i] for i in range(size)] for j in range(size)]
    edge = outline(fill, size, size)
    glass_ring = raster(ring(cx, cy, r, r - 1.4 * k - 0.3), size, size)
    sign = raster(box(cx - 4 * k, cy - 0.9 * k, cx + 4 * k, cy + 0.9 * k), size, size)
    if plus:
        bar = raster(box(cx - 0.9 * k, cy - 4 * k, cx + 0.9 * k, cy + 4 * k), size, size)
        sign = [[sign[j][i] or bar[j][i] for i in range(size)] for j in range(size)]
    img = []
    for j in range(size):
        row = []
        for i in range(size):
            if edge[j][i] or glass_ring[j][i] or sign[j][i] or (handle[j][i] and not lens[j][i]):
                row.append('B')
            elif fill[j][i]:
                row.append('W')
            else:
                row.append(' ')
        img.append(row)
    return img


def mono_masks(img):
    """XOR (colour) and AND (transparency) rows for a monochrome cursor, bottom-up."""
    size = len(img)
    stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for row in reversed(img):
        xbits = bytearray(stride)
        abits = bytearray(stride)
        for i, p in enumerate(row):
            if p == 'W':
                xbits[i // 8] |= 0x80 >> (i % 8)
            if p == ' ':
                abits[i // 8] |= 0x80 >> (i % 8)
        xor_rows.append(bytes(xbits))
        and_rows.append(bytes(abits))
    return b''.join(xor_rows), b''.join(and_rows)


def mono_dib(img):
    size = len(img)
    xor_bits, and_bits = mono_masks(img)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, len(xor_bits) + len(and_bits), 0, 0, 2, 0)
    colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return header + colours + xor_bits + and_bits


def write_cursor(path, images):
    """images: list of (pixel rows, hotspot x, hotspot y)."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for img, hx, hy in images:
        blob = mono_dib(img)
        size = len(img)
        entries.append(struct.pack('<BBBBHHII', size, size, 2, 0, hx, hy, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, len(images)) + b''.join(entries) + b''.join(blobs))


# ---------------------------------------------------------------------------------------
# 16-colour icons.

PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, TEAL, SILVER, GREY, BLUE, CYAN, WHITE, YELLOW = 0, 4, 6, 7, 8, 12, 14, 15, 11

# A 5x7 font for the letters the artwork needs.
FONT = {
    'Z': ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'V': ['#...#', '#...#', '#...#', '#...#', '.#.#.', '.#.#.', '..#..'],
    'O': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
}


def draw_text(pixels, text, x0, y0, colour, scale=1):
    x = x0
    for ch in text:
        glyph = FONT[ch]
        for gy, line in enumerate(glyph):
            for gx, c in enumerate(line):
                if c == '#':
                    for sy in range(scale):
                        for sx in range(scale):
                            yy, xx = y0 + gy * scale + sy, x + gx * scale + sx
                            if 0 <= yy < len(pixels) and 0 <= xx < len(pixels[0]):
                                pixels[yy][xx] = colour
        x += 6 * scale


def globe(size):
    """The program icon: a fisheye disc with a horizon and a meridian, transparent corners.
    Returns colour indices and a transparency mask (top-down)."""
    c = size / 2.0
    r = size / 2.0 - 0.6
    pixels = [[0] * size for _ in range(size)]
    mask = [[True] * size for _ in range(size)]
    for j in range(size):
        for i in range(size):
            x, y = i + 0.5 - c, j + 0.5 - c
            d = math.hypot(x, y)
            if d > r:
                continue
            mask[j][i] = False
            if d > r - max(1.0, size / 16.0):
                pixels[j][i] = NAVY
            elif y < 0:
                pixels[j][i] = CYAN if d < r * 0.55 else BLUE
            else:
                pixels[j][i] = TEAL if d < r * 0.55 else GREY
            # curved horizon and meridian, as a fisheye sees them
            if abs(y - 0.18 * (x * x) / r) < 0.6 or abs(x - 0.18 * (y * y) / r) < 0.6:
                if d <= r - max(1.0, size / 16.0):
                    pixels[j][i] = WHITE
    return pixels, mask


def logo():
    """48x38: the name in a rounded frame, with a small fisheye disc."""
    w, h = 48, 38
    pixels = [[WHITE] * w for _ in range(h)]
    mask = [[False] * w for _ in range(h)]
    frame = raster(union(box(3, 0, w - 4, h), box(0, 3, w, h - 4), disc(3, 3, 3), disc(w - 3, 3, 3),
                         disc(3, h - 3, 3), disc(w - 3, h - 3, 3)), w, h)
    for j in range(h):
        for i in range(w):
            if not frame[j][i]:
                mask[j][i] = True
                pixels[j][i] = BLACK
    # A one-pixel border along the frame.
    for j in range(h):
        for i in range(w):
            if mask[j][i]:
                continue
            if i in (0, w - 1) or j in (0, h - 1) or any(
                    0 <= j + dj < h and 0 <= i + di < w and mask[j + dj][i + di]
                    for dj in (-1, 0, 1) for di in (-1, 0, 1)):
                pixels[j][i] = NAVY
    disc_pixels, disc_mask = globe(16)
    for j in range(16):
        for i in range(16):
            if not disc_mask[j][i]:
                pixels[3 + j][16 + i] = disc_pixels[j][i]
    # 'ZEVO' at scale 2 is 46 pixels wide: between the side borders.
    draw_text(pixels, 'ZEVO', 1, 21, NAVY, 2)
    return pixels, mask


def icon_dib(pixels, mask):
    h, w = len(pixels), len(pixels[0])
    stride4 = ((w * 4 + 31) // 32) * 4
    stride1 = ((w + 31) // 32) * 4
    colour_rows, mask_rows = [], []
    for j in reversed(range(h)):
        row = bytearray(stride4)
        for i in range(w):
            row[i // 2] |= (pixels[j][i] & 15) << (4 if i % 2 == 0 else 0)
        colour_rows.append(bytes(row))
        mrow = bytearray(stride1)
        for i in range(w):
            if mask[j][i]:
                mrow[i // 8] |= 0x80 >> (i % 8)
        mask_rows.append(bytes(mrow))
    bits = b''.join(colour_rows) + b''.join(mask_rows)
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 4, 0, len(bits), 0, 0, 16, 0)
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE16)
    return header + colours + bits


def write_icon(path, images):
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for pixels, mask in images:
        blob = icon_dib(pixels, mask)
        h, w = len(pixels), len(pixels[0])
        entries.append(struct.pack('<BBBBHHII', w % 256, h % 256, 16, 0, 1, 4, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, len(images)) + b''.join(entries) + b''.join(blobs))


# ---------------------------------------------------------------------------------------
# Monochrome help illustrations, 124x105: True is black ink on white.


def arrow(ax, ay, bx, by, width=1.0, head=4.0):
    """A line from a to b with a filled arrow head at b."""
    ang = math.atan2(by - ay, bx - ax)
    hx, hy = bx - head * math.cos(ang), by - head * math.sin(ang)

    def head_shape(x, y):
        # triangle b, hx +- perpendicular
        px, py = -math.sin(ang), math.cos(ang)
        c1 = (hx + px * head * 0.7, hy + py * head * 0.7)
        c2 = (hx - px * head * 0.7, hy - py * head * 0.7)
        tri = [(bx, by), c1, c2]

        def side(p, q, r):
            return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])

        s1 = side(tri[0], tri[1], (x, y))
        s2 = side(tri[1], tri[2], (x, y))
        s3 = side(tri[2], tri[0], (x, y))
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)

    return union(capsule(ax, ay, hx, hy, width), head_shape)


def help_mouse():
    w, h = 124, 105
    body = union(box(44, 30, 80, 80), disc(62, 80, 18), disc(52, 34, 8), disc(72, 34, 8), box(52, 26, 72, 34))
    ink = raster(body, w, h)
    ink = outline(ink, w, h)
    # button split and the pressed left button
    for j in range(h):
        for i in range(w):
            x, y = i + 0.5, j + 0.5
            if 61.5 <= x <= 62.5 and 26 <= y <= 46:
                ink[j][i] = True
            if 43 <= y <= 46.5 and 45 <= x <= 80:
                ink[j][i] = True
            if raster_point(union(box(46, 30, 61, 44), disc(52, 34, 7)), x, y) and y >= 27.5 and x <= 61:
                ink[j][i] = True
    # cable
    for shape in (capsule(62, 26, 62, 12, 0.7), capsule(62, 12, 74, 6, 0.7)):
        paint(ink, shape)
    # motion arrows around the mouse: left, right, up, down and the diagonals
    for ax, ay, bx, by in ((36, 55, 10, 55), (88, 55, 114, 55), (62, 97, 62, 104),
                           (34, 30, 16, 12), (90, 30, 108, 12), (34, 82, 16, 100), (90, 82, 108, 100)):
        paint(ink, arrow(ax, ay, bx, by, 0.9, 5.0))
    return ink


def raster_point(shape, x, y):
    return shape(x, y)


def paint(ink, shape):
    for j in range(len(ink)):
        for i in range(len(ink[0])):
            if shape(i + 0.5, j + 0.5):
                ink[j][i] = True


def key_cap(ink, x0, y0, size=24):
    frame = raster(box(x0, y0, x0 + size, y0 + size), len(ink[0]), len(ink))
    edge = outline(frame, len(ink[0]), len(ink))
    for j in range(len(ink)):
        for i in range(len(ink[0])):
            if edge[j][i]:
                ink[j][i] = True


def help_keys():
    w, h = 124, 105
    ink = [[False] * w for _ in range(h)]
    # inverted T of arrow keys
    s = 24
    left_x, mid_x, right_x = 8, 36, 64
    top_y, bottom_y = 44, 72
    for x0, y0 in ((mid_x, top_y), (left_x, bottom_y), (mid_x, bottom_y), (right_x, bottom_y)):
        key_cap(ink, x0, y0, s)
    c = s / 2
    paint(ink, arrow(mid_x + c, top_y + 19, mid_x + c, top_y + 5, 1.2, 6))
    paint(ink, arrow(mid_x + c, bottom_y + 5, mid_x + c, bottom_y + 19, 1.2, 6))
    paint(ink, arrow(left_x + 19, bottom_y + c, left_x + 5, bottom_y + c, 1.2, 6))
    paint(ink, arrow(right_x + 5, bottom_y + c, right_x + 19, bottom_y + c, 1.2, 6))
    # plus and minus keys on the right
    key_cap(ink, 94, 16, s)
    key_cap(ink, 94, 44, s)
    paint(ink, box(99, 27, 113, 29))
    paint(ink, box(105, 21, 107, 35))
    paint(ink, box(99, 55, 113, 57))
    return ink


def write_mono_bmp(path, ink):
    h, w = len(ink), len(ink[0])
    stride = ((w + 31) // 32) * 4
    rows = []
    for j in reversed(range(h)):
        row = bytearray(stride)
        for i in range(w):
            if not ink[j][i]:  # colour 1 is white
                row[i // 8] |= 0x80 >> (i % 8)
        rows.append(bytes(row))
    bits = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 1, 0, len(bits), 2835, 2835, 2, 0)
    colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + len(info) + len(colours)
    file_header = struct.pack('<2sIHHI', b'BM', offset + len(bits), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(file_header + info + colours + bits)


# ---------------------------------------------------------------------------------------

# name, angle in eighths of a turn, 32x32 hotspot, 16x16 hotspot (None: no small image)
HANDS = [
    ('right', 0, (30, 12), (14, 6)),
    ('upright', 1, (27, 2), (13, 0)),
    ('up', 2, (12, 1), (6, 0)),
    ('upleft', 3, (2, 4), (2, 0)),
    ('left', 4, (1, 18), (0, 6)),
    ('downleft', 5, (4, 29), (0, 13)),
    ('down', 6, (18, 30), None),
    ('downright', 7, (29, 27), (15, 13)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, eighth, big, small in HANDS:
        angle = eighth * math.pi / 4
        images = [(hand(32, big[0], big[1], angle), big[0], big[1])]
        if small is not None:
            # The small image's tip sits one pixel in from its hotspot where the hotspot
            # is on the border, so the outline stays inside the image.
            tx = min(max(small[0], 1), 14)
            ty = min(max(small[1], 1), 14)
            # The small image first, the large one last (either order is valid).
            images.insert(0, (hand(16, tx, ty, angle), small[0], small[1]))
        write_cursor(os.path.join(out, 'hand_%s.cur' % name), images)
    for name, plus in (('magnify', True), ('minify', False)):
        write_cursor(os.path.join(out, name + '.cur'), [(magnifier(16, plus), 7, 6), (magnifier(32, plus), 10, 8)])
    write_icon(os.path.join(out, 'zevo.ico'), [globe(16), globe(32)])
    write_icon(os.path.join(out, 'logo.ico'), [logo()])
    write_mono_bmp(os.path.join(out, 'help_mouse.bmp'), help_mouse())
    write_mono_bmp(os.path.join(out, 'help_keys.bmp'), help_keys())


if __name__ == '__main__':
    main()
