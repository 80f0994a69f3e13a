#!/usr/bin/python3
"""gen_art.py - draws all of Inkwright's artwork.

Writes the eight images that the build embeds (assets/*.png), the Windows
icon resource (assets/windows/), the desktop icons for installs
(assets/desktop/) and a preview sheet of everything (docs/artwork-preview.png).

Run it with Debian's Python, which has python3-pil:

    /usr/bin/python3 tools/gen_art.py            # into the source tree
    /usr/bin/python3 tools/gen_art.py --out DIR  # into DIR/assets, DIR/docs

Every picture is drawn here from simple shapes. The letter shapes of the
font are sampled from the DejaVu fonts (fonts-dejavu-core) at a large size
and then fitted, hinted and shaded by this script into the game-like 16 x 16
cells. The output is byte-for-byte the same on every run: random numbers come
from fixed seeds and the PNG writer is given no time or text chunks.

Index
  [SECTION] Helpers          - colours, anti-aliased shapes, PNG writing
  [SECTION] Pixel font       - the 3 x 5 lettering of buttons and icon numbers
  [SECTION] Font             - font.png: glyphs, button pictures, the face
  [SECTION] Main background  - main_background.png: night harbour and buttons
  [SECTION] Box backgrounds  - box_backgrounds.png: the eight message boxes
  [SECTION] Icon strip       - icon_strip.png: 128 pictograms + "No Icon"
  [SECTION] Small images     - box arrows, icon cursor, panel, window icon
  [SECTION] Windows icon     - green_book.ico (16 colours) and inkwright.rc
  [SECTION] Preview sheet    - docs/artwork-preview.png
  [SECTION] Main
"""

import argparse
import math
import os
import random
import struct
import sys

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:  # the pyenv python on developer machines lacks PIL
    sys.exit("gen_art.py: needs Pillow; run it as /usr/bin/python3 (python3-pil)")

FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# ---------------------------------------------------------------------------
# [SECTION] Helpers
# ---------------------------------------------------------------------------

SS = 4  # supersampling factor of the anti-aliased shapes


def clamp(v, lo=0, hi=255):
    return lo if v < lo else hi if v > hi else v


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def shade(c, f):
    """Scales a colour towards black (f < 1) or white (f > 1)."""
    if f <= 1:
        return tuple(int(round(v * f)) for v in c[:3])
    return tuple(int(round(v + (255 - v) * (f - 1))) for v in c[:3])


def aa_mask(size, draw_fn, ss=SS):
    """Draws with draw_fn(ImageDraw, scale) on a big 'L' canvas and shrinks
    it: a cheap, exact-enough anti-aliasing for simple shapes."""
    w, h = size
    big = Image.new("L", (w * ss, h * ss), 0)
    draw_fn(ImageDraw.Draw(big), ss)
    return big.resize((w, h), Image.BOX)


def fill_layer(img, colour, mask, pos=(0, 0)):
    """Paints a flat colour through a coverage mask onto img."""
    layer = Image.new(img.mode, mask.size, colour if img.mode == "RGB" else tuple(colour[:3]) + (255,))
    if img.mode == "RGBA":
        # alpha_composite keeps translucent grounds right.
        a = Image.new("RGBA", mask.size, (0, 0, 0, 0))
        a.paste(layer, (0, 0), mask)
        img.alpha_composite(a, pos)
    else:
        img.paste(layer, pos, mask)


def vgradient(size, stops):
    """Vertical gradient through (t, colour) stops; colours RGB or RGBA."""
    w, h = size
    nch = len(stops[0][1])
    img = Image.new("RGBA" if nch == 4 else "RGB", (1, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            t0, c0 = stops[i]
            t1, c1 = stops[i + 1]
            if t <= t1 or i == len(stops) - 2:
                u = 0 if t1 == t0 else clamp((t - t0) / (t1 - t0), 0.0, 1.0)
                px[0, y] = mix(c0, c1, u)
                break
    return img.resize((w, h), Image.NEAREST)


def save_png(img, path):
    """PNG without time or text chunks, so equal pixels give equal bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=False, compress_level=9)


# ---------------------------------------------------------------------------
# [SECTION] Pixel font
# ---------------------------------------------------------------------------
# A tiny hand-drawn face for the button labels, the icon numbers and the
# preview sheet. Each glyph is rows of '#' (ink) and '.' (blank), 5 rows tall.

PIXEL_GLYPHS = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "Q": [".#.", "#.#", "#.#", "##.", ".##"],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#...#", "#...#", "#.#.#", "##.##", "#...#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "Z": ["###", "..#", ".#.", "#..", "###"],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "##.", "..#", "##."],
    "6": [".##", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "##."],
    "-": ["...", "...", "###", "...", "..."],
    "+": ["...", ".#.", "###", ".#.", "..."],
    ",": ["..", "..", "..", ".#", "#."],
    ".": [".", ".", ".", ".", "#"],
    ":": [".", "#", ".", "#", "."],
    "/": ["..#", "..#", ".#.", "#..", "#.."],
    "x": ["...", "#.#", ".#.", "#.#", "..."],
    "(": [".#", "#.", "#.", "#.", ".#"],
    ")": ["#.", ".#", ".#", ".#", "#."],
    " ": ["..", "..", "..", "..", ".."],
}


def pixel_text_width(text, scale=1):
    w = 0
    for i, ch in enumerate(text):
        g = PIXEL_GLYPHS.get(ch.upper(), PIXEL_GLYPHS[" "])
        w += len(g[0]) + (1 if i else 0)
    return w * scale


def pixel_text(img, x, y, text, colour, outline=None, scale=1):
    """Draws text in the pixel font at (x, y); with an outline colour every
    ink pixel gets a one-pixel (times scale) ring so it reads on any ground."""
    px = img.load()
    W, H = img.size
    ink = []
    cx = x
    for ch in text:
        g = PIXEL_GLYPHS.get(ch.upper(), PIXEL_GLYPHS[" "])
        for r, row in enumerate(g):
            for c, v in enumerate(row):
                if v == "#":
                    ink.append((cx + c * scale, y + r * scale))
        cx += (len(g[0]) + 1) * scale

    def put(xx, yy, col):
        for dy in range(scale):
            for dx in range(scale):
                X, Y = xx + dx, yy + dy
                if 0 <= X < W and 0 <= Y < H:
                    px[X, Y] = col if img.mode != "RGBA" or len(col) == 4 else tuple(col) + (255,)

    if outline is not None:
        for (ix, iy) in ink:
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    put(ix + dx * scale, iy + dy * scale, outline)
    for (ix, iy) in ink:
        put(ix, iy, colour)


# ---------------------------------------------------------------------------
# [SECTION] Font
# ---------------------------------------------------------------------------
# 160 x 256: ten 16 x 16 cells a row, cell n = byte - 0x20 at
# (16 (n mod 10), 16 (n div 10)). Letters stand on the baseline between rows
# 12 and 13: capitals fill rows 3-12, the x-height rows 6-12, descenders
# rows 13-14, accents rows 0-2; row 15 and the column after the glyph's body
# are left for the black shadow, so nothing spills into the next letter.

CELL = 16
FONT_W, FONT_H = 160, 256

# Advance widths of the bytes 0x20..0xBB, as the renderer uses them.
WIDTHS = [
    7, 6, 4, 8, 8, 13, 11, 2, 5, 5, 5, 8, 3, 5, 3, 7,
    9, 5, 8, 8, 9, 8, 8, 8, 8, 8, 4, 4, 7, 8, 7, 9,
    12, 11, 8, 11, 11, 7, 7, 11, 9, 3, 7, 9, 7, 12, 10, 11,
    7, 12, 9, 8, 7, 8, 10, 14, 9, 9, 9, 4, 9, 5, 7, 8,
    4, 7, 7, 7, 7, 7, 5, 8, 7, 3, 7, 7, 3, 11, 7, 8,
    7, 8, 5, 7, 6, 7, 7, 11, 7, 7, 7, 6, 4, 6, 8, 6,
    12, 12, 12, 12, 11, 8, 8, 8, 8, 5, 5, 5, 5, 11, 11, 11,
    11, 11, 9, 9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 10, 6,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
]

# The character each text byte shows; 0x5C and 0x7F are the game's own.
FONT_CHARS = {b: chr(b) for b in range(0x20, 0x7F)}
FONT_CHARS[0x5C] = "\u00a5"  # yen sign
FONT_CHARS[0x7F] = "\u00ba"  # raised small o
for i, ch in enumerate("ÀÁÂÄÇÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜßàáâäçèéêëìíîïñòóôöùúûü¡¿ª"):
    FONT_CHARS[0x80 + i] = ch

CURSOR_BYTE = 0x5B      # '[': its left stroke is the text cursor
CURSOR_COLUMN = 2       # cell column of that stroke (x 146 of the image)
CURSOR_ROWS = 14        # white rows 0..13 of the cell (y 80..93)
FACE_CELL = 156         # the picture drawn for the byte 0x16

# Vertical fitting: font heights (em units of 1000, y up from the baseline)
# mapped to cell rows (top edge = 0). Between the knots the outline is
# stretched linearly, so caps, x-height and baseline land on pixel edges.
KNOTS = [(928, 0.0), (760, 2.0), (729, 3.0), (547, 6.0), (0, 13.0), (-216, 15.0)]
# Capitals with an accent are one row shorter, so the accent has room.
KNOTS_ACCENTED = [(928, 0.0), (729, 4.0), (0, 13.0), (-216, 15.0)]
# The dots of i and j: two rows square at cap height, one clear row below.
KNOTS_DOTTED = [(760, 3.0), (618, 5.0), (547, 6.0), (0, 13.0), (-216, 15.0)]
ACCENTED_CAPS = set("ÀÁÂÄÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜ")
FONT_SS = 8             # supersampling of the glyph raster
SRC_EM = 1000           # source font size in pixels: one pixel per unit


def load_font(name, size):
    path = os.path.join(FONT_DIR, name)
    if not os.path.exists(path):
        sys.exit("gen_art.py: needs %s (Debian package fonts-dejavu-core)" % path)
    return ImageFont.truetype(path, size, layout_engine=ImageFont.Layout.BASIC)


def glyph_coverage(font, ch, body_w):
    """Coverage (0..1 floats, 16 x 16, row-major) of ch fitted to body_w
    columns, or None for a blank glyph."""
    pad = 300
    src = Image.new("L", (SRC_EM + 2 * pad, SRC_EM + 2 * pad), 0)
    base = pad + 900
    ImageDraw.Draw(src).text((pad, base), ch, font=font, fill=255, anchor="ls")
    bbox = src.getbbox()
    if not bbox:
        return None
    x0, _, x1, _ = bbox
    ink_w = x1 - x0
    # Nominal horizontal scale: the same as the caps' vertical one.
    nominal = (10.0 * FONT_SS) / (729 - 0)
    scale = min(nominal, body_w * FONT_SS / ink_w)
    tw = max(FONT_SS, int(round(ink_w * scale)))
    if tw > body_w * FONT_SS:
        tw = body_w * FONT_SS
    # The outline stretched onto the cell's rows, one strip between knots.
    knots = KNOTS_ACCENTED if ch in ACCENTED_CAPS else KNOTS_DOTTED if ch in "ij" else KNOTS
    fitted = Image.new("L", (tw, CELL * FONT_SS), 0)
    for (ya, ra), (yb, rb) in zip(knots, knots[1:]):
        top, bottom = base - ya, base - yb
        h = int(round((rb - ra) * FONT_SS))
        strip = src.crop((x0, top, x1, bottom)).resize((tw, h), Image.BOX)
        fitted.paste(strip, (0, int(round(ra * FONT_SS))))
    # Centre it in the body, then hint: try small shifts and keep the one
    # whose pixels are the most fully on or off. Letters keep their rows
    # (baseline, x-height and caps are on pixel edges already); signs such
    # as . - = _ ~ may move up or down too.
    centre = int(round((body_w * FONT_SS - tw) / 2.0))
    vshifts = [0] if ch.isalnum() else range(-FONT_SS // 2, FONT_SS // 2 + 1)
    best = None
    for dy in vshifts:
        for dx in range(-FONT_SS // 2, FONT_SS // 2 + 1):
            left = centre + dx
            if left < 0 or left + tw > body_w * FONT_SS:
                continue
            big = Image.new("L", (CELL * FONT_SS, CELL * FONT_SS), 0)
            big.paste(fitted, (left, dy))
            small = big.resize((CELL, CELL), Image.BOX)
            cov = [v / 255.0 for v in small.getdata()]
            if dy > 0 and any(cov[CELL * (CELL - 1):]):
                continue  # the last row belongs to the shadow
            blur = sum(c * (1 - c) for c in cov) + 0.02 * (abs(dx) + abs(dy))
            if best is None or blur < best[0]:
                best = (blur, cov)
    return best[1] if best else None


def contrast(c):
    """Sharpens the edges of sampled coverage: thin strokes stay solid, the
    anti-aliased fringe stays one pixel wide."""
    t = clamp((c - 0.10) / 0.62, 0.0, 1.0)
    return t * t * (3 - 2 * t)


def compose_glyph(cov, shading=True):
    """Turns body coverage into RGBA pixels: white body with grey shading
    towards the lower part of each stroke, black shadow right and below."""
    out = [(0, 0, 0, 0)] * (CELL * CELL)
    a = [contrast(c) for c in cov]

    def at(x, y):
        return a[y * CELL + x] if 0 <= x < CELL and 0 <= y < CELL else 0.0

    for y in range(CELL):
        for x in range(CELL):
            ab = at(x, y)
            sh = max(at(x - 1, y), at(x, y - 1), at(x - 1, y - 1)) * 0.95
            if shading and ab > 0:
                # Inside a stroke the lower pixels are a light grey, like
                # light falling from above; the rim stays bright white.
                below = at(x, y + 1)
                above = at(x, y - 1)
                g = 255
                if above >= 0.85 and below > 0.5:
                    g = 232
                elif above >= 0.85:
                    g = 206
            else:
                g = 255
            oa = ab + sh * (1 - ab)
            if oa <= 0.004:
                continue
            # nearly solid pixels keep their shade; fringes darken towards
            # the shadow behind them
            v = g if ab >= 0.9 else (g * ab) / oa
            out[y * CELL + x] = (int(round(v)), int(round(v)), int(round(v)), clamp(int(round(oa * 255))))
    return out


def put_cell(img, n, pixels):
    cx, cy = CELL * (n % 10), CELL * (n // 10)
    px = img.load()
    for i, p in enumerate(pixels):
        if p[3]:
            px[cx + i % CELL, cy + i // CELL] = p


def bracket_pixels(stroke, arm):
    """A square bracket one pixel thin, rows 0-13: the stroke column and the
    column its arms reach to."""
    cov = [0.0] * (CELL * CELL)
    for y in range(CURSOR_ROWS):
        cov[y * CELL + stroke] = 1.0
    for y in (0, CURSOR_ROWS - 1):
        cov[y * CELL + arm] = 1.0
    return compose_glyph(cov, shading=False)


def draw_brackets(img):
    """'[' and ']' drawn by hand. The left stroke of '[' at cell column 2,
    rows 0-13, is the text cursor, so it must be pure white and end at row
    13; ']' mirrors it so the pair matches."""
    put_cell(img, 0x5D - 0x20, bracket_pixels(2, 1))
    n = CURSOR_BYTE - 0x20
    pixels = bracket_pixels(CURSOR_COLUMN, CURSOR_COLUMN + 1)
    # the shadow under the stroke would lengthen the cursor: rows 14-15 of
    # the cursor column stay clear
    for y in range(CURSOR_ROWS, CELL):
        pixels[y * CELL + CURSOR_COLUMN] = (0, 0, 0, 0)
    put_cell(img, n, pixels)


def symbol_canvas():
    return Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))


def disc_symbol(colour, dark, draw_inner):
    """A round controller button, 12 px across in a 13-px advance, with a
    black rim and shadow: its face colour comes from the picture itself."""
    img = symbol_canvas()
    cx, cy, r = 6.0, 7.5, 6.0
    shadow = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - r + 1) * s, (cy - r + 1) * s, (cx + r + 1) * s, (cy + r + 1) * s), fill=255))
    fill_layer(img, (0, 0, 0), shadow)
    rim = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), fill=255))
    fill_layer(img, dark, rim)
    face = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - r + 1) * s, (cy - r + 1) * s, (cx + r - 1) * s, (cy + r - 1) * s), fill=255))
    fill_layer(img, colour, face)
    hl = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 3.5) * s, (cy - 4.5) * s, (cx + 0.5) * s, (cy - 1.5) * s), fill=110))
    fill_layer(img, (255, 255, 255), hl)
    draw_inner(img)
    return img


def letter_on(img, letter, colour, x0=4, y0=5):
    g = PIXEL_GLYPHS[letter]
    px = img.load()
    for r, row in enumerate(g):
        for c, v in enumerate(row):
            if v == "#":
                px[x0 + c, y0 + r] = tuple(colour) + (255,)


def triangle_on(img, direction, colour, cx=6.0, cy=7.5, r=3.3):
    pts = {
        "up": [(0, -1), (-0.95, 0.65), (0.95, 0.65)],
        "down": [(0, 1), (-0.95, -0.65), (0.95, -0.65)],
        "left": [(-1, 0), (0.65, -0.95), (0.65, 0.95)],
        "right": [(1, 0), (-0.65, -0.95), (-0.65, 0.95)],
    }[direction]
    m = aa_mask((CELL, CELL), lambda d, s: d.polygon(
        [((cx + px_ * r) * s, (cy + py * r) * s) for px_, py in pts], fill=255))
    fill_layer(img, colour, m)


def key_symbol(letter):
    """A grey shoulder or trigger key: a rounded slab with its letter."""
    img = symbol_canvas()
    box = (0.5, 3.0, 11.5, 12.5)
    sh = aa_mask((CELL, CELL), lambda d, s: d.rounded_rectangle(
        [(box[0] + 1) * s, (box[1] + 1) * s, (box[2] + 1) * s, (box[3] + 1) * s], radius=3 * s, fill=255))
    fill_layer(img, (0, 0, 0), sh)
    rim = aa_mask((CELL, CELL), lambda d, s: d.rounded_rectangle(
        [box[0] * s, box[1] * s, box[2] * s, box[3] * s], radius=3 * s, fill=255))
    fill_layer(img, (70, 72, 80), rim)
    face = aa_mask((CELL, CELL), lambda d, s: d.rounded_rectangle(
        [(box[0] + 1) * s, (box[1] + 1) * s, (box[2] - 1) * s, (box[3] - 1) * s], radius=2 * s, fill=255))
    fill_layer(img, (170, 172, 182), face)
    top = aa_mask((CELL, CELL), lambda d, s: d.rectangle(
        [(box[0] + 2) * s, (box[1] + 1) * s, (box[2] - 2) * s, (box[1] + 2) * s], fill=120))
    fill_layer(img, (255, 255, 255), top)
    letter_on(img, letter, (30, 30, 40), 4, 5)
    return img


def stick_symbol():
    """The grey control stick seen from above: a round base and a knob."""
    img = symbol_canvas()
    cx, cy = 6.0, 7.5
    sh = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 5.5) * s, (cy - 5.5) * s, (cx + 6.5) * s, (cy + 6.5) * s), fill=255))
    fill_layer(img, (0, 0, 0), sh)
    base = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 6) * s, (cy - 6) * s, (cx + 6) * s, (cy + 6) * s), fill=255))
    fill_layer(img, (60, 62, 70), base)
    ring = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 5) * s, (cy - 5) * s, (cx + 5) * s, (cy + 5) * s), fill=255))
    fill_layer(img, (120, 122, 132), ring)
    knob = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 3) * s, (cy - 3.5) * s, (cx + 3) * s, (cy + 2.5) * s), fill=255))
    fill_layer(img, (200, 202, 210), knob)
    hl = aa_mask((CELL, CELL), lambda d, s: d.ellipse(
        ((cx - 2) * s, (cy - 3) * s, (cx) * s, (cy - 1.5) * s), fill=200))
    fill_layer(img, (255, 255, 255), hl)
    return img


def down_triangle_symbol():
    """The green 'more' triangle, pointing down."""
    img = symbol_canvas()
    pts = [(0.5, 4.0), (11.5, 4.0), (6.0, 12.5)]
    sh = aa_mask((CELL, CELL), lambda d, s: d.polygon([((x + 1) * s, (y + 1) * s) for x, y in pts], fill=255))
    fill_layer(img, (0, 0, 0), sh)
    rim = aa_mask((CELL, CELL), lambda d, s: d.polygon([(x * s, y * s) for x, y in pts], fill=255))
    fill_layer(img, (10, 90, 20), rim)
    inner = [(2.3, 5.0), (9.7, 5.0), (6.0, 10.7)]
    face = aa_mask((CELL, CELL), lambda d, s: d.polygon([(x * s, y * s) for x, y in inner], fill=255))
    fill_layer(img, (70, 220, 60), face)
    return img


def face_symbol():
    """A small round face under a pointed green cap, with fair hair."""
    img = symbol_canvas()
    skin, hair = (250, 208, 160), (240, 200, 70)
    cap, cap_dark = (40, 170, 50), (15, 90, 25)
    sh = aa_mask((CELL, CELL), lambda d, s: d.ellipse((4 * s, 6 * s, 14 * s, 16 * s), fill=255))
    fill_layer(img, (0, 0, 0), sh)
    face = aa_mask((CELL, CELL), lambda d, s: d.ellipse((3 * s, 5 * s, 13 * s, 15 * s), fill=255))
    fill_layer(img, skin, face)
    fringe = aa_mask((CELL, CELL), lambda d, s: d.polygon(
        [(3 * s, 8 * s), (13 * s, 8 * s), (12 * s, 10 * s), (10 * s, 9 * s), (8 * s, 10.5 * s),
         (6 * s, 9 * s), (4 * s, 10.5 * s)], fill=255))
    fill_layer(img, hair, fringe)
    capm = aa_mask((CELL, CELL), lambda d, s: d.polygon(
        [(2.5 * s, 8.5 * s), (4 * s, 4 * s), (8 * s, 1.5 * s), (12 * s, 2 * s), (15.5 * s, 0.5 * s),
         (14 * s, 4 * s), (13.5 * s, 8.5 * s)], fill=255))
    fill_layer(img, cap_dark, capm)
    capf = aa_mask((CELL, CELL), lambda d, s: d.polygon(
        [(3.5 * s, 7.5 * s), (5 * s, 4.2 * s), (8 * s, 2.5 * s), (11.5 * s, 3 * s), (13.5 * s, 2 * s),
         (12.8 * s, 4.5 * s), (12.5 * s, 7.5 * s)], fill=255))
    fill_layer(img, cap, capf)
    px = img.load()
    for (x, y) in ((6, 11), (10, 11)):
        px[x, y] = (30, 40, 90, 255)
    px[7, 13] = (190, 100, 90, 255)
    px[8, 13] = (190, 100, 90, 255)
    return img


def controller_symbols():
    yellow, ydark = (250, 210, 40), (140, 100, 0)
    syms = {
        0xB0: disc_symbol((60, 110, 250), (10, 30, 120), lambda im: letter_on(im, "A", (255, 255, 255), 5, 5)),
        0xB1: disc_symbol((50, 190, 70), (10, 80, 20), lambda im: letter_on(im, "B", (255, 255, 255), 5, 5)),
        0xB2: disc_symbol(yellow, ydark, lambda im: letter_on(im, "C", (90, 60, 0), 5, 5)),
        0xB3: key_symbol("L"),
        0xB4: key_symbol("R"),
        0xB5: key_symbol("Z"),
        0xB6: disc_symbol(yellow, ydark, lambda im: triangle_on(im, "up", (90, 60, 0))),
        0xB7: disc_symbol(yellow, ydark, lambda im: triangle_on(im, "down", (90, 60, 0))),
        0xB8: disc_symbol(yellow, ydark, lambda im: triangle_on(im, "left", (90, 60, 0))),
        0xB9: disc_symbol(yellow, ydark, lambda im: triangle_on(im, "right", (90, 60, 0))),
        0xBA: down_triangle_symbol(),
        0xBB: stick_symbol(),
    }
    return syms


def make_font():
    img = Image.new("RGBA", (FONT_W, FONT_H), (0, 0, 0, 0))
    font = load_font("DejaVuSansCondensed-Bold.ttf", SRC_EM)
    for b in range(0x20, 0xB0):
        n = b - 0x20
        if b in (CURSOR_BYTE, 0x5D):
            continue
        w = WIDTHS[n]
        body = w - 1          # the last column of the advance is the shadow's
        ch = FONT_CHARS[b]
        if ch == " ":
            continue
        cov = glyph_coverage(font, ch, body)
        if cov is None:
            continue
        put_cell(img, n, compose_glyph(cov))
    draw_brackets(img)
    for b, sym in controller_symbols().items():
        n = b - 0x20
        img.alpha_composite(sym, (CELL * (n % 10), CELL * (n // 10)))
    img.alpha_composite(face_symbol(), (CELL * (FACE_CELL % 10), CELL * (FACE_CELL // 10)))
    return img


# ---------------------------------------------------------------------------
# [SECTION] Main background
# ---------------------------------------------------------------------------
# 400 x 340 RGB. Rows 0-21 and 260-339 black; between them the harbour of
# Brindle at night: a lighthouse on the rocks, boats at their moorings, the
# town's lit windows on the hill and on the water. The window's buttons are
# painted over their hit regions.

BG_W, BG_H = 400, 340
SCENE_TOP, SCENE_BOTTOM = 22, 260   # first scene row, first black row after

# Buttons: hit region (x0, y0, x1, y1) inclusive, face colour, label lines.
BUTTONS = [
    ("quit", (211, 24, 239, 52), (60, 190, 70), ["QUIT"]),
    ("collapse", (248, 40, 276, 68), (70, 120, 235), ["COL-", "LAPSE"]),
    ("search", (288, 24, 312, 48), (245, 200, 40), ["SEARCH"]),
    ("text", (320, 50, 344, 74), (245, 200, 40), ["TEXT"]),
    ("box", (344, 26, 368, 50), (245, 200, 40), ["BOX"]),
]
ARROW_BUTTONS = [
    ("previous", (14, 205, 38, 231), "left"),
    ("next", (367, 205, 391, 231), "right"),
]


def night_sky(size, seed, stops, star_count):
    w, h = size
    sky = vgradient(size, stops).convert("RGB")
    rng = random.Random(seed)
    px = sky.load()
    for _ in range(star_count):
        x, y = rng.randrange(w), rng.randrange(h)
        b = rng.random()
        base = px[x, y]
        tint = rng.choice([(255, 255, 255), (255, 240, 200), (200, 220, 255)])
        v = 0.35 + 0.65 * b * b
        px[x, y] = mix(base, tint, v)
        if b > 0.93:  # the brightest get a small cross of light
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                X, Y = x + dx, y + dy
                if 0 <= X < w and 0 <= Y < h:
                    px[X, Y] = mix(px[X, Y], tint, 0.4)
    return sky


def paint_clouds(img):
    """Long thin clouds, lit from below by the town's lights."""
    rng = random.Random(17)
    for cx, cy, length in ((150, 62, 120), (320, 96, 150), (30, 100, 90), (250, 34, 70)):
        m = Image.new("L", img.size, 0)
        d = ImageDraw.Draw(m)
        for _ in range(7):
            ox = rng.uniform(-length / 2, length / 2)
            w = rng.uniform(length * 0.25, length * 0.5)
            h = rng.uniform(4, 8)
            d.ellipse((cx + ox - w / 2, cy - h / 2 + rng.uniform(-2, 2), cx + ox + w / 2, cy + h / 2), fill=255)
        m = m.filter(ImageFilter.GaussianBlur(4)).point(lambda v: v * 60 // 255)
        fill_layer(img, (130, 120, 180), m)
        # the lower edge catches the warm light of the harbour
        low = m.transform(m.size, Image.AFFINE, (1, 0, 0, 0, 1, -2)).point(lambda v: v // 3)
        lit = Image.composite(Image.new("L", m.size, 0), low, m.point(lambda v: 255 if v > 45 else 0))
        fill_layer(img, (240, 190, 150), lit)


def hill_polygon(w, base_y, amp, freq, phase, seed):
    rng = random.Random(seed)
    pts = [(0, SCENE_BOTTOM)]
    bumps = [(rng.random() * 0.6 + 0.7, rng.random() * 6.28) for _ in range(3)]
    for x in range(0, w + 1, 2):
        y = base_y
        for i, (a, p) in enumerate(bumps):
            y -= amp * a / (i + 1) * math.sin(x * freq * (i + 1) + phase + p)
        pts.append((x, y))
    pts.append((w, SCENE_BOTTOM))
    return pts


# The harbour's places, in window rows and columns. The sea meets the sky at
# HORIZON; the quay's top edge is QUAY_Y. The lighthouse stands on the rocks
# at the left, its lamp at LAMP; the town climbs the hill at the right, up
# and away from the buttons.
HORIZON = 134
QUAY_Y = 160
LAMP = (58, 70)
WARM_LIGHTS = [(255, 210, 110), (250, 180, 80), (255, 230, 150)]


def paint_sea(img):
    """Dark water from the horizon down, with faint ripples of sky light."""
    water = vgradient((BG_W, SCENE_BOTTOM - HORIZON), [(0, (40, 38, 88)), (0.25, (22, 24, 60)), (1, (8, 9, 26))])
    img.paste(water, (0, HORIZON))
    d = ImageDraw.Draw(img)
    rng = random.Random(23)
    for _ in range(170):
        y = rng.randrange(HORIZON + 2, SCENE_BOTTOM)
        t = (y - HORIZON) / float(SCENE_BOTTOM - HORIZON)
        x = rng.randrange(-10, BG_W)
        length = int(4 + t * 16 * rng.random())
        d.line((x, y, x + length, y), fill=mix(img.getpixel((clamp(x, 0, BG_W - 1), y)), (90, 96, 160), 0.35 - 0.2 * t))


def paint_reflection(img, x, y0, colour, width=3, length=40, strength=0.55, seed=0):
    """A light's broken streak on the water below it: short dashes that
    waver sideways and fade with the distance from the light."""
    d = ImageDraw.Draw(img)
    rng = random.Random(seed)
    for y in range(int(y0), min(SCENE_BOTTOM, int(y0 + length)), 2):
        fade = 1.0 - (y - y0) / float(length)
        if rng.random() > 0.35 + 0.6 * fade:
            continue
        off = rng.uniform(-1.5, 1.5) * (1 + (y - y0) / 20.0)
        half = width / 2.0 + rng.uniform(0, 1.5)
        x0, x1 = int(round(x + off - half)), int(round(x + off + half))
        for xx in range(max(0, x0), min(BG_W, x1 + 1)):
            d.point((xx, y), fill=mix(img.getpixel((xx, y)), colour, strength * fade))


def paint_beam(img):
    """The lighthouse's light: two soft wedges from the lamp, brightest near
    it, fading out over the sky."""
    lx, ly = LAMP
    for tip, spread, reach in (((300, 96), 16, 250), ((-40, 40), 10, 110)):
        m = Image.new("L", img.size, 0)
        dx, dy = tip[0] - lx, tip[1] - ly
        n = math.hypot(dx, dy)
        px_, py = -dy / n * spread, dx / n * spread
        ImageDraw.Draw(m).polygon([(lx, ly - 1), (lx, ly + 1), (tip[0] + px_, tip[1] + py), (tip[0] - px_, tip[1] - py)], fill=255)
        m = m.filter(ImageFilter.GaussianBlur(3))
        mp = m.load()
        for y in range(m.size[1]):
            for x in range(m.size[0]):
                v = mp[x, y]
                if v:
                    dist = math.hypot(x - lx, y - ly)
                    mp[x, y] = int(v * 0.30 * clamp(1.0 - dist / reach, 0.0, 1.0))
        fill_layer(img, (255, 240, 190), m)


def paint_headland(img):
    """The rocks at the left, the lighthouse on them and the keeper's house."""
    d = ImageDraw.Draw(img)
    rock = [(0, 124), (18, 122), (40, 130), (70, 138), (96, 136), (118, 142), (132, 150), (140, 158),
            (126, 162), (100, 160), (60, 166), (0, 170)]
    d.polygon(rock, fill=(22, 20, 38))
    d.line(rock[:10], fill=(46, 42, 74), width=1)   # the rim against the sky
    # the keeper's house, one lit window
    d.rectangle((86, 124, 110, 138), fill=(40, 34, 58))
    d.polygon([(83, 125), (98, 114), (113, 125)], fill=(24, 18, 36))
    d.rectangle((92, 128, 96, 133), fill=(255, 214, 120))
    d.rectangle((101, 128, 105, 133), fill=(250, 186, 84))
    # the tower: tapered, with broad bands of dark red
    lx, ly = LAMP
    top, base = ly + 9, 134
    for y in range(top, base + 1):
        t = (y - top) / float(base - top)
        half = lerp(6, 10, t)
        band = int((y - top) / 12) % 2 == 1
        col = (126, 44, 56) if band else (168, 166, 190)
        for x in range(int(round(lx - half)), int(round(lx + half)) + 1):
            # lit from the town at the right, in shadow at the left
            f = 0.55 + 0.45 * clamp((x - (lx - half)) / (2 * half), 0.0, 1.0)
            d.point((x, y), fill=shade(col, f))
    d.rectangle((lx - 2, 104, lx + 2, 110), fill=(255, 214, 120))   # a lit window on the stair
    d.rectangle((lx - 10, ly + 7, lx + 10, ly + 9), fill=(30, 26, 44))   # the gallery
    for x in range(lx - 9, lx + 10, 3):
        d.line((x, ly + 3, x, ly + 7), fill=(30, 26, 44))
    d.line((lx - 10, ly + 3, lx + 10, ly + 3), fill=(30, 26, 44))
    glow = Image.new("L", img.size, 0)
    ImageDraw.Draw(glow).ellipse((lx - 22, ly - 20, lx + 22, ly + 20), fill=140)
    fill_layer(img, (255, 226, 150), glow.filter(ImageFilter.GaussianBlur(8)))
    d.rectangle((lx - 6, ly - 4, lx + 6, ly + 3), fill=(255, 236, 170))   # the lamp room
    d.rectangle((lx - 2, ly - 3, lx + 2, ly + 2), fill=(255, 252, 235))
    d.line((lx - 6, ly - 4, lx - 6, ly + 3), fill=(40, 34, 50))
    d.line((lx + 6, ly - 4, lx + 6, ly + 3), fill=(40, 34, 50))
    d.polygon([(lx - 8, ly - 4), (lx, ly - 12), (lx + 8, ly - 4)], fill=(30, 26, 44))   # the cap
    d.line((lx, ly - 16, lx, ly - 12), fill=(30, 26, 44))


def paint_house(d, rng, x, base, hw, hh, windows, lights):
    """One house of the town: wall, pitched roof, maybe a chimney, windows
    of which some are lit; lit ones are added to lights for reflections."""
    top = base - hh
    wall = (36 + rng.randint(0, 10), 30 + rng.randint(0, 8), 54 + rng.randint(0, 12))
    d.rectangle((x, top, x + hw, base), fill=wall)
    d.line((x + hw, top, x + hw, base), fill=shade(wall, 1.15))
    roof = (20, 16, 34)
    peak = top - rng.randint(7, 13)
    d.polygon([(x - 3, top + 1), (x + hw / 2, peak), (x + hw + 3, top + 1)], fill=roof)
    if rng.random() < 0.5:
        cx = x + hw * 0.7
        d.rectangle((cx, peak + 1, cx + 3, top - 1), fill=roof)
    for wy in range(top + 4, base - 5, 9):
        for wx in range(x + 3, x + hw - 4, 7):
            if rng.random() < windows:
                lit = rng.choice(WARM_LIGHTS)
                d.rectangle((wx, wy, wx + 3, wy + 4), fill=lit)
                d.line((wx, wy + 2, wx + 3, wy + 2), fill=shade(lit, 0.7))
                lights.append((wx + 1.5, lit))
            else:
                d.rectangle((wx, wy, wx + 3, wy + 4), fill=shade(wall, 0.7))


def paint_town(img):
    """The town of Brindle on its hill at the right: rows of houses stepping
    up from the quay, every row behind and above the one in front."""
    d = ImageDraw.Draw(img)
    rng = random.Random(11)
    hill = [(196, QUAY_Y), (230, 140), (270, 118), (330, 100), (BG_W, 92), (BG_W, QUAY_Y)]
    d.polygon(hill, fill=(20, 18, 40))
    lights = []
    # (first x, base row, windows lit) from the back row to the front one
    for x, base, lit in ((310, 110, 0.35), (262, 128, 0.4), (228, 146, 0.45), (206, QUAY_Y, 0.5)):
        while x < BG_W + 10:
            hw = rng.randint(16, 28)
            paint_house(d, rng, x, base, hw, rng.randint(14, 24), lit, lights if base == QUAY_Y else [])
            x += hw + rng.randint(2, 7)
    return lights


def paint_quay(img, lights):
    """The quay's stone face below the front houses, its lamps, and the
    lights of the town broken on the water."""
    d = ImageDraw.Draw(img)
    d.polygon([(200, QUAY_Y), (BG_W, QUAY_Y), (BG_W, QUAY_Y + 10), (194, QUAY_Y + 10)], fill=(34, 30, 48))
    d.line((200, QUAY_Y, BG_W, QUAY_Y), fill=(70, 62, 84))
    for x in range(206, BG_W, 12):
        d.line((x, QUAY_Y + 1, x, QUAY_Y + 10), fill=(26, 23, 38))
    for x, colour in lights:
        paint_reflection(img, x, QUAY_Y + 12, colour, width=2, length=34, strength=0.45, seed=int(x))
    for lx in (230, 296, 360):
        glow = Image.new("L", img.size, 0)
        ImageDraw.Draw(glow).ellipse((lx - 22, QUAY_Y - 26, lx + 22, QUAY_Y + 8), fill=110)
        fill_layer(img, (255, 190, 90), glow.filter(ImageFilter.GaussianBlur(7)))
        d.line((lx, QUAY_Y - 18, lx, QUAY_Y), fill=(12, 10, 18), width=2)
        lamp = aa_mask(img.size, lambda dr, s: dr.ellipse(((lx - 2.5) * s, (QUAY_Y - 22) * s, (lx + 2.5) * s, (QUAY_Y - 17) * s), fill=255))
        fill_layer(img, (255, 230, 160), lamp)
        paint_reflection(img, lx, QUAY_Y + 12, (255, 210, 130), width=4, length=70, strength=0.6, seed=lx)


def paint_boat(img, x, water, length, mast, lantern):
    """A small moored boat: dark hull, a cabin, a mast with its sail furled
    on the boom, and maybe a lantern hung on the mast."""
    d = ImageDraw.Draw(img)
    hull = [(x - length / 2, water - 5), (x + length / 2 + 3, water - 6), (x + length / 2 - 2, water + 1), (x - length / 2 + 3, water + 1)]
    d.polygon(hull, fill=(52, 30, 24))
    d.line((x - length / 2, water - 5, x + length / 2 + 3, water - 6), fill=(120, 80, 54))
    d.rectangle((x - length / 5, water - 10, x + length / 6, water - 5), fill=(60, 40, 34))
    d.line((x, water - 6, x, water - mast), fill=(30, 22, 24))
    d.line((x - length * 0.4, water - 12, x, water - 13), fill=(30, 22, 24))   # the boom
    d.line((x - length * 0.38, water - 13, x - 1, water - 14), fill=(150, 140, 130), width=2)   # the sail
    d.line((x, water - mast, x - length / 2, water - 6), fill=(40, 34, 52))   # a stay
    d.line((x, water - mast, x + length / 2 + 2, water - 6), fill=(40, 34, 52))
    if lantern:
        glow = Image.new("L", img.size, 0)
        ly = water - mast * 0.55
        ImageDraw.Draw(glow).ellipse((x - 10, ly - 10, x + 10, ly + 10), fill=120)
        fill_layer(img, (255, 200, 110), glow.filter(ImageFilter.GaussianBlur(4)))
        d.rectangle((x + 1, ly - 1, x + 3, ly + 1), fill=(255, 236, 170))
        paint_reflection(img, x + 2, water + 2, (255, 210, 130), width=2, length=28, strength=0.55, seed=x)
    # the hull's dark shadow on the water
    d.line((x - length / 2 + 3, water + 2, x + length / 2 - 2, water + 2), fill=(6, 7, 18))


def paint_round_button(img, box, colour, label_lines=None, arrow=None):
    """A domed round button filling the hit region box (inclusive bounds)."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0 + 1, y1 - y0 + 1
    pad = 3
    size = (w + 2 * pad, h + 2 * pad)
    ox, oy = x0 - pad, y0 - pad
    # soft dark halo so the button stands off the sky
    halo = aa_mask(size, lambda d, s: d.ellipse(((pad - 1.5) * s, (pad - 0.5) * s, (pad + w + 1.5) * s, (pad + h + 2) * s), fill=150))
    halo = halo.filter(ImageFilter.GaussianBlur(1.2))
    fill_layer(img, (0, 0, 0), halo, (ox, oy))
    rim = aa_mask(size, lambda d, s: d.ellipse((pad * s, pad * s, (pad + w) * s, (pad + h) * s), fill=255))
    fill_layer(img, shade(colour, 0.35), rim, (ox, oy))
    # the face: lighter at the top left, darker at the bottom right
    face_m = aa_mask(size, lambda d, s: d.ellipse(((pad + 1.5) * s, (pad + 1.5) * s, (pad + w - 1.5) * s, (pad + h - 1.5) * s), fill=255))
    grad = Image.new("RGB", size)
    gp = grad.load()
    for yy in range(size[1]):
        for xx in range(size[0]):
            t = clamp(((xx - pad) / w * 0.4 + (yy - pad) / h * 0.6), 0.0, 1.0)
            gp[xx, yy] = mix(shade(colour, 1.25), shade(colour, 0.78), t)
    img.paste(grad, (ox, oy), face_m)
    shine = aa_mask(size, lambda d, s: d.ellipse(((pad + w * 0.22) * s, (pad + h * 0.1) * s, (pad + w * 0.62) * s, (pad + h * 0.3) * s), fill=130))
    fill_layer(img, (255, 255, 255), shine, (ox, oy))
    cx, cy = x0 + w / 2.0, y0 + h / 2.0
    if arrow:
        r = min(w, h) * 0.28
        pts = [(1, 0), (-0.6, -0.95), (-0.6, 0.95)] if arrow == "right" else [(-1, 0), (0.6, -0.95), (0.6, 0.95)]
        sh = aa_mask(img.size, lambda d, s: d.polygon([((cx + px_ * r + 0.8) * s, (cy + py * r + 0.8) * s) for px_, py in pts], fill=200))
        fill_layer(img, (10, 20, 60), sh)
        tri = aa_mask(img.size, lambda d, s: d.polygon([((cx + px_ * r) * s, (cy + py * r) * s) for px_, py in pts], fill=255))
        fill_layer(img, (255, 255, 255), tri)
    if label_lines:
        dark_label = sum(colour) > 450
        ink = (70, 40, 0) if dark_label else (255, 255, 255)
        edge = shade(colour, 1.35) if dark_label else shade(colour, 0.55)
        n = len(label_lines)
        total = n * 5 + (n - 1) * 2
        ty = int(round(cy - total / 2.0))
        for line in label_lines:
            tw = pixel_text_width(line)
            tx = int(round(cx - tw / 2.0))
            if tw <= w - 6:  # a drop shadow only where the label has room
                pixel_text(img, tx + 1, ty + 1, line, edge)
            pixel_text(img, tx, ty, line, ink)
            ty += 7


def make_main_background():
    img = Image.new("RGB", (BG_W, BG_H), (0, 0, 0))
    scene_h = SCENE_BOTTOM - SCENE_TOP
    scene = night_sky((BG_W, scene_h), 3,
                      [(0, (8, 10, 34)), (0.45, (28, 30, 78)), (0.75, (64, 48, 104)), (1, (96, 62, 110))], 260)
    paint_clouds(scene)
    # the harbour's coordinates are window rows; draw it on a window-sized canvas
    full = Image.new("RGB", (BG_W, SCENE_BOTTOM), (0, 0, 0))
    full.paste(scene, (0, SCENE_TOP))
    paint_beam(full)
    ImageDraw.Draw(full).polygon(hill_polygon(BG_W, HORIZON - 2, 4, 0.02, 1.3, 1), fill=(34, 36, 76))
    paint_sea(full)
    lights = paint_town(full)
    paint_quay(full, lights)
    paint_headland(full)
    paint_boat(full, 142, 154, 22, 38, False)
    paint_boat(full, 178, 162, 28, 50, True)
    paint_boat(full, 228, 186, 34, 60, True)
    img.paste(full.crop((0, SCENE_TOP, BG_W, SCENE_BOTTOM)), (0, SCENE_TOP))
    for _, box, colour, label in BUTTONS:
        paint_round_button(img, box, colour, label)
    for _, box, direction in ARROW_BUTTONS:
        paint_round_button(img, box, (60, 140, 220), arrow=direction)
    # keep the black bands plain whatever a halo spilled on them
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, BG_W - 1, SCENE_TOP - 1), fill=(0, 0, 0))
    d.rectangle((0, SCENE_BOTTOM, BG_W - 1, BG_H - 1), fill=(0, 0, 0))
    return img


# ---------------------------------------------------------------------------
# [SECTION] Box backgrounds
# ---------------------------------------------------------------------------
# 3200 x 300 RGBA: eight tiles of 400 x 300. A tile is blitted at the window's
# corner, so the box lies where the text goes: inside rows 168-265 and
# columns 34-368 of the tile, transparent everywhere else.

TILE_W, TILE_H = 400, 300
BOX_X0, BOX_Y0, BOX_X1, BOX_Y1 = 34, 168, 368, 265   # inclusive limits
BOX_W, BOX_H = BOX_X1 - BOX_X0 + 1, BOX_Y1 - BOX_Y0 + 1


# The boxes keep clear of the message arrow buttons (x 14-38 and 367-391).
BOX_INSET_X = 6


def rounded_box(colour, alpha, radius=12, inset=2, border=None):
    img = Image.new("RGBA", (BOX_W, BOX_H), (0, 0, 0, 0))
    ix = max(inset, BOX_INSET_X)
    m = aa_mask((BOX_W, BOX_H), lambda d, s: d.rounded_rectangle(
        (ix * s, inset * s, (BOX_W - ix) * s, (BOX_H - inset) * s), radius=radius * s, fill=alpha))
    layer = Image.new("RGBA", (BOX_W, BOX_H), tuple(colour) + (0,))
    layer.putalpha(m)
    img.alpha_composite(layer)
    if border:
        col, a, width = border
        ring = aa_mask((BOX_W, BOX_H), lambda d, s: d.rounded_rectangle(
            ((ix + 1) * s, (inset + 1) * s, (BOX_W - ix - 1) * s, (BOX_H - inset - 1) * s),
            radius=(radius - 1) * s, outline=a, width=int(width * s)))
        lay = Image.new("RGBA", (BOX_W, BOX_H), tuple(col) + (0,))
        lay.putalpha(ring)
        img.alpha_composite(lay)
    return img


def blurred_box(colour, alpha):
    m = Image.new("L", (BOX_W, BOX_H), 0)
    ImageDraw.Draw(m).rounded_rectangle((17, 10, BOX_W - 18, BOX_H - 11), radius=16, fill=alpha)
    m = m.filter(ImageFilter.GaussianBlur(5))
    img = Image.new("RGBA", (BOX_W, BOX_H), tuple(colour) + (0,))
    img.putalpha(m)
    return img


def wooden_sign():
    img = Image.new("RGBA", (BOX_W, BOX_H), (0, 0, 0, 0))
    rng = random.Random(21)
    x0, y0, x1, y1 = 6, 4, BOX_W - 7, BOX_H - 5
    wood = Image.new("RGB", (BOX_W, BOX_H))
    wp = wood.load()
    planks = 4
    ph = (y1 - y0 + 1) / planks
    waves = [(rng.random() * 6.28, 0.02 + rng.random() * 0.03) for _ in range(planks)]
    for y in range(BOX_H):
        p = clamp(int((y - y0) / ph), 0, planks - 1)
        ph0, fq = waves[p]
        for x in range(BOX_W):
            g = math.sin(x * fq + ph0 + math.sin(x * 0.011 + y * 0.3) * 2.0 + y * 0.9)
            t = 0.5 + 0.5 * g
            base = mix((120, 72, 34), (150, 96, 48), t)
            wp[x, y] = shade(base, 0.92 + 0.08 * ((x * 7 + y * 13) % 5) / 4)
    d = ImageDraw.Draw(wood)
    for p in range(1, planks):
        yy = int(y0 + p * ph)
        d.line((x0, yy, x1, yy), fill=(62, 34, 14))
        d.line((x0, yy + 1, x1, yy + 1), fill=(170, 116, 62))
    frame = Image.new("L", (BOX_W, BOX_H), 0)
    ImageDraw.Draw(frame).rounded_rectangle((x0, y0, x1, y1), radius=5, fill=255)
    img.paste(wood, (0, 0), frame)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((x0, y0, x1, y1), radius=5, outline=(58, 30, 12, 255), width=3)
    d.rounded_rectangle((x0 + 3, y0 + 3, x1 - 3, y1 - 3), radius=3, outline=(176, 122, 66, 255), width=1)
    for nx, ny in ((x0 + 9, y0 + 9), (x1 - 9, y0 + 9), (x0 + 9, y1 - 9), (x1 - 9, y1 - 9)):
        d.ellipse((nx - 3, ny - 3, nx + 3, ny + 3), fill=(70, 70, 76, 255))
        d.ellipse((nx - 2, ny - 2, nx + 1, ny + 1), fill=(170, 170, 180, 255))
    return img


# The treble clef as a pen path: (x, y, pen radius) in staff spaces, y down,
# origin on the G line, which the spiral winds around.
CLEF_PATH = [
    (0.15, 0.05, 0.10), (0.45, -0.25, 0.12), (0.25, -0.62, 0.13), (-0.25, -0.62, 0.15),
    (-0.62, -0.15, 0.19), (-0.55, 0.45, 0.20), (0.0, 0.78, 0.17), (0.55, 0.55, 0.13),
    (0.72, 0.0, 0.10), (0.52, -0.7, 0.10), (0.1, -1.4, 0.12), (-0.2, -2.1, 0.13),
    (-0.1, -2.8, 0.11), (0.28, -3.3, 0.08), (0.45, -2.9, 0.10), (0.3, -2.2, 0.13),
    (0.0, -1.5, 0.12), (0.05, 0.0, 0.11), (0.22, 1.4, 0.11), (0.25, 2.1, 0.10),
    (0.05, 2.55, 0.09), (-0.3, 2.6, 0.09), (-0.5, 2.35, 0.10),
]


def catmull_rom(points, steps=12):
    out = []
    pts = [points[0]] + list(points) + [points[-1]]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for k in range(steps):
            t = k / float(steps)
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3)
                             for a, b, c, d in zip(p0, p1, p2, p3)))
    out.append(points[-1])
    return out


def treble_clef(draw, x, y, s, colour):
    """Stamps round pen tips along the clef path: x, y is the G line under
    the spiral, s one staff space (all in the canvas's pixels)."""
    for px_, py, pr in catmull_rom(CLEF_PATH):
        r = pr * s
        cx, cy = x + px_ * s, y + py * s
        draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=colour)
    # the tail ends in a round blob
    bx, by, _ = CLEF_PATH[-1]
    r = 0.28 * s
    draw.ellipse((x + bx * s - r, y + (by - 0.15) * s - r, x + bx * s + r, y + (by - 0.15) * s + r), fill=colour)


def staff_box():
    img = rounded_box((0, 0, 0), 175, radius=10)
    big = Image.new("L", (BOX_W * SS, BOX_H * SS), 0)
    d = ImageDraw.Draw(big)
    spacing = 9
    top = 26
    for i in range(5):
        y = (top + i * spacing) * SS
        d.line((20 * SS, y, (BOX_W - 20) * SS, y), fill=255, width=SS)
    treble_clef(d, 36 * SS, (top + 3 * spacing) * SS, spacing * SS, 255)
    m = big.resize((BOX_W, BOX_H), Image.BOX)
    lay = Image.new("RGBA", (BOX_W, BOX_H), (150, 20, 26, 0))
    lay.putalpha(m.point(lambda v: v * 235 // 255))
    img.alpha_composite(lay)
    return img


def parchment():
    """A sheet of pale parchment between two rolled ends, like a scroll."""
    img = Image.new("RGBA", (BOX_W, BOX_H), (0, 0, 0, 0))
    rng = random.Random(33)
    roll_w = 10
    rx0, rx1 = BOX_INSET_X, BOX_W - BOX_INSET_X - roll_w   # left edges of the rolls
    x0, y0, x1, y1 = rx0 + roll_w - 2, 8, rx1 + 2, BOX_H - 9
    # the sheet, its long edges gently wavy
    pts = []
    for x in range(x0, x1 + 1, 5):
        pts.append((x, y0 + 1.2 * math.sin(x * 0.07) + rng.uniform(-0.6, 0.6)))
    for x in range(x1, x0 - 1, -5):
        pts.append((x, y1 + 1.2 * math.sin(x * 0.05 + 1) + rng.uniform(-0.6, 0.6)))
    m = aa_mask((BOX_W, BOX_H), lambda d, s: d.polygon([(px_ * s, py * s) for px_, py in pts], fill=255))
    paper = Image.new("RGB", (BOX_W, BOX_H))
    pp = paper.load()
    cx, cy = BOX_W / 2.0, BOX_H / 2.0
    for y in range(BOX_H):
        for x in range(BOX_W):
            ex = abs(x - cx) / (cx - x0)
            ey = abs(y - cy) / (cy - y0)
            t = clamp((max(ex * 1.0, ey) - 0.55) / 0.45, 0.0, 1.0) ** 1.6
            n = ((x * 31 + y * 17) ^ (x * y)) % 9 / 8.0
            base = mix((252, 244, 204), (226, 196, 130), t * 0.85)
            pp[x, y] = shade(base, 0.975 + 0.025 * n)
    d = ImageDraw.Draw(paper)
    for _ in range(70):   # fibres
        fx, fy = rng.uniform(x0 + 4, x1 - 24), rng.uniform(y0 + 4, y1 - 4)
        ln = rng.uniform(6, 20)
        d.line((fx, fy, fx + ln, fy + rng.uniform(-1.5, 1.5)), fill=(236, 220, 170))
    for _ in range(5):    # faint age spots
        sx, sy, sr = rng.uniform(x0 + 20, x1 - 20), rng.uniform(y0 + 10, y1 - 10), rng.uniform(3, 7)
        spot = Image.new("L", (BOX_W, BOX_H), 0)
        ImageDraw.Draw(spot).ellipse((sx - sr, sy - sr * 0.7, sx + sr, sy + sr * 0.7), fill=28)
        paper.paste((200, 160, 90), (0, 0), spot.filter(ImageFilter.GaussianBlur(2)))
    img.paste(paper, (0, 0), m)
    edge = m.filter(ImageFilter.FIND_EDGES).point(lambda v: min(255, v * 2))
    lay = Image.new("RGBA", (BOX_W, BOX_H), (160, 118, 56, 0))
    lay.putalpha(Image.composite(edge, Image.new("L", edge.size, 0), m))
    img.alpha_composite(lay)
    # the rolls: cylinders lit from the left, with curled ends
    for rx in (rx0, rx1):
        ry0, ry1 = 3, BOX_H - 4
        roll = Image.new("RGBA", (BOX_W, BOX_H), (0, 0, 0, 0))
        rp = roll.load()
        for x in range(rx, rx + roll_w):
            u = (x - rx + 0.5) / roll_w
            light = math.sin(u * math.pi) ** 0.6 * (1.08 - 0.3 * u)
            col = shade((214, 180, 112), clamp(0.55 + 0.55 * light, 0.0, 1.2))
            for y in range(ry0 + 2, ry1 - 1):
                rp[x, y] = col + (255,)
        img.alpha_composite(roll)
        d = ImageDraw.Draw(img)
        for ey in (ry0, ry1 - 4):
            d.ellipse((rx, ey, rx + roll_w - 1, ey + 4), fill=(236, 212, 150, 255), outline=(130, 92, 40, 255))
            d.ellipse((rx + 3, ey + 1, rx + roll_w - 4, ey + 3), fill=(170, 130, 70, 255))
        d.line((rx, ry0 + 3, rx, ry1 - 2), fill=(130, 92, 40, 255))
        d.line((rx + roll_w - 1, ry0 + 3, rx + roll_w - 1, ry1 - 2), fill=(110, 76, 30, 255))
    return img


def make_box_backgrounds():
    strip = Image.new("RGBA", (TILE_W * 8, TILE_H), (0, 0, 0, 0))
    tiles = [
        rounded_box((0, 0, 0), 170),
        wooden_sign(),
        blurred_box((6, 10, 40), 200),
        staff_box(),
        rounded_box((150, 16, 20), 175, border=((255, 150, 140), 90, 1)),
        rounded_box((255, 255, 255), 255, border=((200, 200, 210), 255, 1)),
        parchment(),
        rounded_box((32, 20, 92), 185, border=((140, 120, 230), 90, 1)),
    ]
    for k, t in enumerate(tiles):
        strip.paste(t, (TILE_W * k + BOX_X0, BOX_Y0))
    return strip


# ---------------------------------------------------------------------------
# [SECTION] Icon strip
# ---------------------------------------------------------------------------
# 5160 x 40 RGBA, 129 cells of 40 x 40. Cell k shows a pictogram of our own
# and the icon numbers that lead to it, so a user can tell them apart.

ICON_MAP_ROWS = """
-  119 120 121 122 123 121 124 90  91  74  74  75  76  125 126
74 127 74  74  6   6   6   6   6   8   7   86  87  88  1   1
1  1   83  84  85  2   3   4   9   9   9   -   -   -   -   -
-  -   81  82  12  10  13  77  78  79  80  16  5   11  17  39
12 15  14  13  92  -   -   -   -   -   -   -   0   -   -   -
97 -   89  -   -   93  94  95  96  19  18  19  20  21  22  23
24 25  26  27  28  29  30  31  32  33  34  35  -   -   36  37
38 -   -   -   -   -   -   -   50  51  52  53  54  55  56  57
58 59  60  61  62  63  64  65  66  67  68  69  70  71  72  73
-  37  24  34  38  36  40  41  42  43  44  -   -   -   -   -
45 46  -   -   -   -   -   -   -   -   47  48  -   -   -   -
-  -   -   49  49  49  49  49  49  49  -   -   -   -   -   -
-  -   -   -   -   -   -   -   -   -   -   -   -   -   -   -
-  -   -   -   -   -   -   -   -   -   -   -   98  99  100 101
102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117
118 -  -   -   -   -   -   -   -   -   -   -   -   -   -   -
"""
# icon number -> icon-strip cell (255: no picture), the table the editor uses
ICON_MAP = [255 if v == "-" else int(v) for v in ICON_MAP_ROWS.split()]
assert len(ICON_MAP) == 256 and ICON_MAP[0xDD] == 99 and ICON_MAP[0xF0] == 118
assert set(ICON_MAP) - {255} == set(range(128))

ICON_CELLS = 129
ICON = 40


def icon_label_lines(k, max_width=38):
    """The icon numbers of cell k as hex, runs joined with '-', wrapped into
    lines of the pixel font that fit the cell."""
    nums = [i for i in range(256) if ICON_MAP[i] == k]
    parts = []
    i = 0
    while i < len(nums):
        j = i
        while j + 1 < len(nums) and nums[j + 1] == nums[j] + 1:
            j += 1
        if j - i >= 2:
            parts.append("%02X-%02X" % (nums[i], nums[j]))
        else:
            parts.extend("%02X" % v for v in nums[i:j + 1])
        i = j + 1
    lines, cur = [], ""
    for p in parts:
        cand = p if not cur else cur + " " + p
        if pixel_text_width(cand) <= max_width:
            cur = cand
        else:
            lines.append(cur)
            cur = p
    if cur:
        lines.append(cur)
    return lines[:2]


PALETTE = [
    (235, 70, 60), (250, 170, 40), (245, 225, 70), (90, 200, 80),
    (60, 200, 210), (80, 130, 245), (170, 100, 240), (240, 120, 190),
]


def pictogram(kind, colour, size=ICON, box=(4, 1, 36, 29)):
    """One simple picture, drawn anti-aliased into a transparent cell."""
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    x0, y0, x1, y1 = box
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    r = min(x1 - x0, y1 - y0) / 2.0
    dark = shade(colour, 0.35)
    light = shade(colour, 1.45)

    def shape(fn, col, offset=(0, 0)):
        m = aa_mask((size, size), lambda d, s: fn(d, s, offset))
        fill_layer(img, col, m)

    def P(pts, s, o):
        return [((x + o[0]) * s, (y + o[1]) * s) for x, y in pts]

    def E(bx, s, o):
        return [(bx[0] + o[0]) * s, (bx[1] + o[1]) * s, (bx[2] + o[0]) * s, (bx[3] + o[1]) * s]

    def layered(fn_outline, fn_fill):
        shape(fn_outline, (0, 0, 0), (1, 1))
        shape(fn_outline, dark)
        shape(fn_fill, colour)

    if kind == "gem":
        pts = [(cx, cy - r), (cx + r * 0.62, cy - r * 0.3), (cx + r * 0.62, cy + r * 0.3), (cx, cy + r),
               (cx - r * 0.62, cy + r * 0.3), (cx - r * 0.62, cy - r * 0.3)]
        inner = [(x + (cx - x) * 0.18, y + (cy - y) * 0.18) for x, y in pts]
        layered(lambda d, s, o: d.polygon(P(pts, s, o), fill=255), lambda d, s, o: d.polygon(P(inner, s, o), fill=255))
        shape(lambda d, s, o: d.polygon(P([(cx, cy - r * 0.7), (cx + r * 0.35, cy - r * 0.2), (cx, cy + r * 0.1),
                                           (cx - r * 0.35, cy - r * 0.2)], s, o), fill=255), light)
    elif kind == "heart":
        def heart(scale):
            pts = []
            for i in range(64):
                t = i / 64.0 * 2 * math.pi
                hx = 16 * math.sin(t) ** 3
                hy = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
                pts.append((cx + hx * r / 17 * scale, cy + hy * r / 17 * scale + 1))
            return pts
        layered(lambda d, s, o: d.polygon(P(heart(1.0), s, o), fill=255), lambda d, s, o: d.polygon(P(heart(0.82), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.55, cy - r * 0.5, cx - r * 0.2, cy - r * 0.2), s, o), fill=200), light)
    elif kind == "orb":
        layered(lambda d, s, o: d.ellipse(E((cx - r, cy - r, cx + r, cy + r), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.55, cy - r * 0.6, cx - r * 0.05, cy - r * 0.2), s, o), fill=220), light)
    elif kind == "bottle":
        body = (cx - r * 0.6, cy - r * 0.15, cx + r * 0.6, cy + r)
        neck = (cx - r * 0.22, cy - r * 0.8, cx + r * 0.22, cy)
        shape(lambda d, s, o: (d.ellipse(E(body, s, (o[0] + 1, o[1] + 1)), fill=255), d.rectangle(E(neck, s, (o[0] + 1, o[1] + 1)), fill=255)), (0, 0, 0))
        shape(lambda d, s, o: (d.ellipse(E(body, s, o), fill=255), d.rectangle(E(neck, s, o), fill=255)), (200, 220, 235))
        shape(lambda d, s, o: d.chord(E((body[0] + 2, body[1] + 2, body[2] - 2, body[3] - 2), s, o), 0, 180, fill=255), colour)
        shape(lambda d, s, o: d.rectangle(E((cx - r * 0.3, cy - r, cx + r * 0.3, cy - r * 0.75), s, o), fill=255), (150, 100, 50))
    elif kind == "sword":
        shape(lambda d, s, o: d.line(P([(cx + r * 0.85, cy - r * 0.85), (cx - r * 0.25, cy + r * 0.25)], s, (o[0] + 1, o[1] + 1)), fill=255, width=int(5 * s)), (0, 0, 0))
        shape(lambda d, s, o: d.line(P([(cx + r * 0.85, cy - r * 0.85), (cx - r * 0.25, cy + r * 0.25)], s, o), fill=255, width=int(4 * s)), (225, 230, 240))
        shape(lambda d, s, o: d.line(P([(cx - r * 0.55, cy - r * 0.05), (cx - r * 0.05, cy + r * 0.45)], s, o), fill=255, width=int(3 * s)), colour)
        shape(lambda d, s, o: d.line(P([(cx - r * 0.3, cy + r * 0.3), (cx - r * 0.8, cy + r * 0.8)], s, o), fill=255, width=int(3 * s)), dark)
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.95, cy + r * 0.65, cx - r * 0.65, cy + r * 0.95), s, o), fill=255), colour)
    elif kind == "shield":
        pts = [(cx - r * 0.8, cy - r * 0.85), (cx + r * 0.8, cy - r * 0.85), (cx + r * 0.8, cy + r * 0.1), (cx, cy + r),
               (cx - r * 0.8, cy + r * 0.1)]
        inner = [(x + (cx - x) * 0.2, y + (cy - y) * 0.2) for x, y in pts]
        layered(lambda d, s, o: d.polygon(P(pts, s, o), fill=255), lambda d, s, o: d.polygon(P(inner, s, o), fill=255))
        shape(lambda d, s, o: d.polygon(P([(cx, cy - r * 0.5), (cx + r * 0.3, cy), (cx, cy + r * 0.5), (cx - r * 0.3, cy)], s, o), fill=255), light)
    elif kind == "key":
        shape(lambda d, s, o: (d.ellipse(E((cx - r * 0.9, cy - r * 0.5, cx - r * 0.1, cy + r * 0.3), s, (o[0] + 1, o[1] + 1)), fill=255),
                               d.rectangle(E((cx - r * 0.2, cy - r * 0.2, cx + r * 0.9, cy), s, (o[0] + 1, o[1] + 1)), fill=255)), (0, 0, 0))
        shape(lambda d, s, o: (d.ellipse(E((cx - r * 0.9, cy - r * 0.5, cx - r * 0.1, cy + r * 0.3), s, o), fill=255),
                               d.rectangle(E((cx - r * 0.2, cy - r * 0.2, cx + r * 0.9, cy), s, o), fill=255),
                               d.rectangle(E((cx + r * 0.5, cy, cx + r * 0.65, cy + r * 0.35), s, o), fill=255),
                               d.rectangle(E((cx + r * 0.75, cy, cx + r * 0.9, cy + r * 0.25), s, o), fill=255)), colour)
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.65, cy - r * 0.28, cx - r * 0.35, cy + r * 0.05), s, o), fill=255), dark)
    elif kind == "mask":
        face = (cx - r * 0.8, cy - r * 0.95, cx + r * 0.8, cy + r * 0.95)
        layered(lambda d, s, o: d.ellipse(E(face, s, o), fill=255),
                lambda d, s, o: d.ellipse(E((face[0] + 2, face[1] + 2, face[2] - 2, face[3] - 2), s, o), fill=255))
        for ex in (-0.35, 0.35):
            shape(lambda d, s, o, ex=ex: d.ellipse(E((cx + r * ex - r * 0.2, cy - r * 0.35, cx + r * ex + r * 0.2, cy + r * 0.05), s, o), fill=255), (20, 10, 20))
        shape(lambda d, s, o: d.arc(E((cx - r * 0.4, cy, cx + r * 0.4, cy + r * 0.6), s, o), 20, 160, fill=255, width=int(2 * s)), dark)
    elif kind == "note":
        shape(lambda d, s, o: (d.ellipse(E((cx - r * 0.75, cy + r * 0.35, cx - r * 0.15, cy + r * 0.85), s, o), fill=255),
                               d.ellipse(E((cx + r * 0.25, cy + r * 0.2, cx + r * 0.85, cy + r * 0.7), s, o), fill=255),
                               d.line(P([(cx - r * 0.2, cy + r * 0.6), (cx - r * 0.2, cy - r * 0.8), (cx + r * 0.8, cy - r * 0.95), (cx + r * 0.8, cy + r * 0.45)], s, o), fill=255, width=int(3 * s)),
                               d.line(P([(cx - r * 0.2, cy - r * 0.5), (cx + r * 0.8, cy - r * 0.65)], s, o), fill=255, width=int(3 * s))), colour)
    elif kind == "bomb":
        layered(lambda d, s, o: d.ellipse(E((cx - r * 0.8, cy - r * 0.55, cx + r * 0.8, cy + r), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r * 0.8 + 2, cy - r * 0.55 + 2, cx + r * 0.8 - 2, cy + r - 2), s, o), fill=255))
        shape(lambda d, s, o: d.rectangle(E((cx - r * 0.2, cy - r * 0.75, cx + r * 0.2, cy - r * 0.45), s, o), fill=255), (120, 120, 130))
        shape(lambda d, s, o: d.line(P([(cx, cy - r * 0.75), (cx + r * 0.3, cy - r * 1.0), (cx + r * 0.6, cy - r * 0.9)], s, o), fill=255, width=int(2 * s)), (230, 200, 150))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.45, cy - r * 0.25, cx - r * 0.1, cy + r * 0.05), s, o), fill=200), light)
    elif kind == "star":
        def star(scale):
            pts = []
            for i in range(10):
                a = -math.pi / 2 + i * math.pi / 5
                rr = r * scale * (1.0 if i % 2 == 0 else 0.45)
                pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr + 1))
            return pts
        layered(lambda d, s, o: d.polygon(P(star(1.0), s, o), fill=255), lambda d, s, o: d.polygon(P(star(0.78), s, o), fill=255))
    elif kind == "moon":
        shape(lambda d, s, o: d.ellipse(E((cx - r + 1, cy - r + 1, cx + r + 1, cy + r + 1), s, o), fill=255), (0, 0, 0))
        shape(lambda d, s, o: d.ellipse(E((cx - r, cy - r, cx + r, cy + r), s, o), fill=255), colour)
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.3, cy - r * 1.05, cx + r * 1.3, cy + r * 0.55), s, o), fill=255), (0, 0, 0))
        # cut the bite out again to transparent
        bite = aa_mask((size, size), lambda d, s: d.ellipse(((cx - r * 0.3) * s, (cy - r * 1.05) * s, (cx + r * 1.3) * s, (cy + r * 0.55) * s), fill=255))
        a = img.getchannel("A")
        a = Image.composite(Image.new("L", a.size, 0), a, bite)
        img.putalpha(a)
    elif kind == "flame":
        outer = [(cx, cy - r), (cx + r * 0.7, cy + r * 0.2), (cx + r * 0.55, cy + r * 0.8), (cx, cy + r),
                 (cx - r * 0.55, cy + r * 0.8), (cx - r * 0.7, cy + r * 0.2), (cx - r * 0.2, cy - r * 0.2)]
        inner = [(cx + r * 0.05, cy - r * 0.3), (cx + r * 0.35, cy + r * 0.4), (cx, cy + r * 0.8), (cx - r * 0.35, cy + r * 0.4)]
        layered(lambda d, s, o: d.polygon(P(outer, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.15, y + (cy - y) * 0.15) for x, y in outer], s, o), fill=255))
        shape(lambda d, s, o: d.polygon(P(inner, s, o), fill=255), light)
    elif kind == "ring":
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.8 + 1, cy - r * 0.6 + 1, cx + r * 0.8 + 1, cy + r + 1), s, o), outline=255, width=int(4 * s)), (0, 0, 0))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.8, cy - r * 0.6, cx + r * 0.8, cy + r), s, o), outline=255, width=int(4 * s)), (240, 200, 80))
        pts = [(cx, cy - r), (cx + r * 0.35, cy - r * 0.65), (cx, cy - r * 0.3), (cx - r * 0.35, cy - r * 0.65)]
        shape(lambda d, s, o: d.polygon(P(pts, s, o), fill=255), colour)
    elif kind == "bag":
        body = [(cx - r * 0.45, cy - r * 0.5), (cx + r * 0.45, cy - r * 0.5), (cx + r * 0.9, cy + r * 0.5), (cx + r * 0.6, cy + r),
                (cx - r * 0.6, cy + r), (cx - r * 0.9, cy + r * 0.5)]
        layered(lambda d, s, o: d.polygon(P(body, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.12, y + (cy + r * 0.25 - y) * 0.12) for x, y in body], s, o), fill=255))
        shape(lambda d, s, o: d.polygon(P([(cx - r * 0.45, cy - r * 0.5), (cx - r * 0.6, cy - r * 0.95), (cx + r * 0.6, cy - r * 0.95), (cx + r * 0.45, cy - r * 0.5)], s, o), fill=255), dark)
        shape(lambda d, s, o: d.line(P([(cx - r * 0.5, cy - r * 0.45), (cx + r * 0.5, cy - r * 0.45)], s, o), fill=255, width=int(2 * s)), (240, 210, 120))
    elif kind == "leaf":
        pts = []
        for i in range(40):
            t = i / 39.0 * math.pi
            pts.append((cx - r + 2 * r * i / 39.0, cy - math.sin(t) * r * 0.55))
        for i in range(40):
            t = i / 39.0 * math.pi
            pts.append((cx + r - 2 * r * i / 39.0, cy + math.sin(t) * r * 0.55))
        rot = [(cx + (x - cx) * 0.7 - (y - cy) * 0.7, cy + (x - cx) * 0.7 + (y - cy) * 0.7) for x, y in pts]
        layered(lambda d, s, o: d.polygon(P(rot, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.15, y + (cy - y) * 0.15) for x, y in rot], s, o), fill=255))
        shape(lambda d, s, o: d.line(P([(cx - r * 0.6, cy - r * 0.6), (cx + r * 0.7, cy + r * 0.7)], s, o), fill=255, width=int(1.5 * s)), dark)
    elif kind == "bow":
        shape(lambda d, s, o: d.arc(E((cx - r * 1.6, cy - r * 0.95, cx + r * 0.4, cy + r * 0.95), s, (o[0] + 1, o[1] + 1)), -70, 70, fill=255, width=int(4 * s)), (0, 0, 0))
        shape(lambda d, s, o: d.arc(E((cx - r * 1.6, cy - r * 0.95, cx + r * 0.4, cy + r * 0.95), s, o), -70, 70, fill=255, width=int(3.5 * s)), colour)
        shape(lambda d, s, o: d.line(P([(cx - r * 0.25, cy - r * 0.9), (cx - r * 0.25, cy + r * 0.9)], s, o), fill=255, width=int(1 * s)), (235, 235, 220))
        shape(lambda d, s, o: d.line(P([(cx - r * 0.9, cy), (cx + r * 0.7, cy)], s, o), fill=255, width=int(2 * s)), (200, 170, 120))
        shape(lambda d, s, o: d.polygon(P([(cx + r, cy), (cx + r * 0.6, cy - r * 0.22), (cx + r * 0.6, cy + r * 0.22)], s, o), fill=255), (220, 225, 235))
    elif kind == "ocarina":
        body = (cx - r * 0.95, cy - r * 0.55, cx + r * 0.75, cy + r * 0.65)
        layered(lambda d, s, o: (d.ellipse(E(body, s, o), fill=255), d.rectangle(E((cx + r * 0.4, cy - r * 0.85, cx + r * 0.75, cy - r * 0.2), s, o), fill=255)),
                lambda d, s, o: (d.ellipse(E((body[0] + 2, body[1] + 2, body[2] - 2, body[3] - 2), s, o), fill=255),
                                 d.rectangle(E((cx + r * 0.47, cy - r * 0.78, cx + r * 0.68, cy - r * 0.2), s, o), fill=255)))
        for hx in (-0.5, -0.15, 0.2):
            shape(lambda d, s, o, hx=hx: d.ellipse(E((cx + r * hx - 1.6, cy - 1.6, cx + r * hx + 1.6, cy + 1.6), s, o), fill=255), dark)
    elif kind == "scroll":
        layered(lambda d, s, o: d.rectangle(E((cx - r * 0.75, cy - r * 0.8, cx + r * 0.75, cy + r * 0.8), s, o), fill=255),
                lambda d, s, o: d.rectangle(E((cx - r * 0.75 + 2, cy - r * 0.8 + 2, cx + r * 0.75 - 2, cy + r * 0.8 - 2), s, o), fill=255))
        for ey in (-0.85, 0.85):
            shape(lambda d, s, o, ey=ey: d.rounded_rectangle(E((cx - r * 0.95, cy + r * ey - 3, cx + r * 0.95, cy + r * ey + 3), s, o), radius=3 * s, fill=255), dark)
        for ly in (-0.35, 0.0, 0.35):
            shape(lambda d, s, o, ly=ly: d.line(P([(cx - r * 0.45, cy + r * ly), (cx + r * 0.45, cy + r * ly)], s, o), fill=255, width=int(1.2 * s)), dark)
    elif kind == "compass":
        layered(lambda d, s, o: d.ellipse(E((cx - r, cy - r, cx + r, cy + r), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r + 2.5, cy - r + 2.5, cx + r - 2.5, cy + r - 2.5), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7), s, o), fill=255), (240, 236, 220))
        shape(lambda d, s, o: d.polygon(P([(cx, cy - r * 0.65), (cx + r * 0.18, cy), (cx - r * 0.18, cy)], s, o), fill=255), (220, 40, 40))
        shape(lambda d, s, o: d.polygon(P([(cx, cy + r * 0.65), (cx + r * 0.18, cy), (cx - r * 0.18, cy)], s, o), fill=255), (60, 60, 80))
    elif kind == "mushroom":
        shape(lambda d, s, o: d.rounded_rectangle(E((cx - r * 0.3, cy - r * 0.1, cx + r * 0.3, cy + r * 0.95), s, o), radius=2 * s, fill=255), (0, 0, 0), )
        shape(lambda d, s, o: d.rounded_rectangle(E((cx - r * 0.25, cy - r * 0.1, cx + r * 0.25, cy + r * 0.9), s, o), radius=2 * s, fill=255), (240, 230, 200))
        layered(lambda d, s, o: d.chord(E((cx - r, cy - r * 0.9, cx + r, cy + r * 0.5), s, o), 180, 360, fill=255),
                lambda d, s, o: d.chord(E((cx - r + 2, cy - r * 0.9 + 2, cx + r - 2, cy + r * 0.5 - 2), s, o), 180, 360, fill=255))
        for sx, sy in ((-0.45, -0.45), (0.1, -0.65), (0.5, -0.35)):
            shape(lambda d, s, o, sx=sx, sy=sy: d.ellipse(E((cx + r * sx - 2.2, cy + r * sy - 2, cx + r * sx + 2.2, cy + r * sy + 2), s, o), fill=255), (250, 250, 240))
    elif kind == "fish":
        layered(lambda d, s, o: (d.ellipse(E((cx - r * 0.9, cy - r * 0.5, cx + r * 0.5, cy + r * 0.5), s, o), fill=255),
                                 d.polygon(P([(cx + r * 0.3, cy), (cx + r, cy - r * 0.5), (cx + r, cy + r * 0.5)], s, o), fill=255)),
                lambda d, s, o: (d.ellipse(E((cx - r * 0.9 + 2, cy - r * 0.5 + 2, cx + r * 0.5 - 2, cy + r * 0.5 - 2), s, o), fill=255),
                                 d.polygon(P([(cx + r * 0.4, cy), (cx + r * 0.9, cy - r * 0.35), (cx + r * 0.9, cy + r * 0.35)], s, o), fill=255)))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.6 - 1.5, cy - r * 0.12 - 1.5, cx - r * 0.6 + 1.5, cy - r * 0.12 + 1.5), s, o), fill=255), (20, 20, 30))
    elif kind == "bug":
        for lx in (-0.35, 0.0, 0.35):
            shape(lambda d, s, o, lx=lx: d.line(P([(cx - r * 0.9, cy + r * lx - r * 0.2), (cx + r * 0.9, cy + r * lx + r * 0.2)], s, o), fill=255, width=int(1.5 * s)), (30, 30, 30))
        layered(lambda d, s, o: d.ellipse(E((cx - r * 0.5, cy - r * 0.6, cx + r * 0.5, cy + r * 0.95), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r * 0.5 + 2, cy - r * 0.6 + 2, cx + r * 0.5 - 2, cy + r * 0.95 - 2), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.3, cy - r, cx + r * 0.3, cy - r * 0.5), s, o), fill=255), (30, 30, 40))
        shape(lambda d, s, o: d.line(P([(cx, cy - r * 0.55), (cx, cy + r * 0.9)], s, o), fill=255, width=int(1 * s)), dark)
    elif kind == "sun":
        for i in range(8):
            a = i * math.pi / 4
            shape(lambda d, s, o, a=a: d.polygon(P([(cx + math.cos(a) * r, cy + math.sin(a) * r),
                                                    (cx + math.cos(a + 0.35) * r * 0.55, cy + math.sin(a + 0.35) * r * 0.55),
                                                    (cx + math.cos(a - 0.35) * r * 0.55, cy + math.sin(a - 0.35) * r * 0.55)], s, o), fill=255), dark)
        layered(lambda d, s, o: d.ellipse(E((cx - r * 0.6, cy - r * 0.6, cx + r * 0.6, cy + r * 0.6), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r * 0.6 + 2, cy - r * 0.6 + 2, cx + r * 0.6 - 2, cy + r * 0.6 - 2), s, o), fill=255))
    elif kind == "hat":
        pts = [(cx - r * 0.7, cy + r * 0.55), (cx - r * 0.3, cy - r * 0.5), (cx + r * 0.3, cy - r * 0.9), (cx + r, cy - r * 0.95),
               (cx + r * 0.55, cy - r * 0.4), (cx + r * 0.7, cy + r * 0.55)]
        layered(lambda d, s, o: d.polygon(P(pts, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.15, y + (cy - y) * 0.15) for x, y in pts], s, o), fill=255))
        shape(lambda d, s, o: d.rounded_rectangle(E((cx - r * 0.95, cy + r * 0.45, cx + r * 0.95, cy + r * 0.8), s, o), radius=2 * s, fill=255), dark)
    elif kind == "clock":
        layered(lambda d, s, o: d.ellipse(E((cx - r, cy - r, cx + r, cy + r), s, o), fill=255),
                lambda d, s, o: d.ellipse(E((cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.72, cy - r * 0.72, cx + r * 0.72, cy + r * 0.72), s, o), fill=255), (250, 244, 225))
        shape(lambda d, s, o: d.line(P([(cx, cy - r * 0.55), (cx, cy), (cx + r * 0.4, cy + r * 0.2)], s, o), fill=255, width=int(1.6 * s)), (40, 30, 30))
    elif kind == "book":
        layered(lambda d, s, o: d.rectangle(E((cx - r * 0.7, cy - r * 0.9, cx + r * 0.7, cy + r * 0.9), s, o), fill=255),
                lambda d, s, o: d.rectangle(E((cx - r * 0.7 + 2, cy - r * 0.9 + 2, cx + r * 0.7 - 2, cy + r * 0.9 - 2), s, o), fill=255))
        shape(lambda d, s, o: d.rectangle(E((cx - r * 0.7, cy - r * 0.9, cx - r * 0.45, cy + r * 0.9), s, o), fill=255), dark)
        shape(lambda d, s, o: d.rectangle(E((cx - r * 0.15, cy - r * 0.45, cx + r * 0.45, cy - r * 0.15), s, o), fill=255), light)
    elif kind == "hammer":
        shape(lambda d, s, o: d.line(P([(cx - r * 0.8, cy + r * 0.8), (cx + r * 0.2, cy - r * 0.2)], s, (o[0] + 1, o[1] + 1)), fill=255, width=int(4 * s)), (0, 0, 0))
        shape(lambda d, s, o: d.line(P([(cx - r * 0.8, cy + r * 0.8), (cx + r * 0.2, cy - r * 0.2)], s, o), fill=255, width=int(3 * s)), (160, 110, 60))
        head = [(cx - r * 0.15, cy - r * 0.75), (cx + r * 0.35, cy - r * 1.0), (cx + r * 1.0, cy - r * 0.35), (cx + r * 0.75, cy + r * 0.15)]
        layered(lambda d, s, o: d.polygon(P(head, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx + r * 0.4 - x) * 0.2, y + (cy - r * 0.45 - y) * 0.2) for x, y in head], s, o), fill=255))
    elif kind == "flower":
        for i in range(5):
            a = -math.pi / 2 + i * 2 * math.pi / 5
            px_, py = cx + math.cos(a) * r * 0.55, cy + math.sin(a) * r * 0.55
            layered(lambda d, s, o, px_=px_, py=py: d.ellipse(E((px_ - r * 0.42, py - r * 0.42, px_ + r * 0.42, py + r * 0.42), s, o), fill=255),
                    lambda d, s, o, px_=px_, py=py: d.ellipse(E((px_ - r * 0.42 + 1.5, py - r * 0.42 + 1.5, px_ + r * 0.42 - 1.5, py + r * 0.42 - 1.5), s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3), s, o), fill=255), (250, 220, 60))
    elif kind == "letter":
        layered(lambda d, s, o: d.rectangle(E((cx - r, cy - r * 0.65, cx + r, cy + r * 0.65), s, o), fill=255),
                lambda d, s, o: d.rectangle(E((cx - r + 2, cy - r * 0.65 + 2, cx + r - 2, cy + r * 0.65 - 2), s, o), fill=255))
        shape(lambda d, s, o: d.line(P([(cx - r + 1, cy - r * 0.6), (cx, cy + r * 0.1), (cx + r - 1, cy - r * 0.6)], s, o), fill=255, width=int(2 * s)), dark)
        shape(lambda d, s, o: d.ellipse(E((cx - 2.5, cy - 0.5, cx + 2.5, cy + 4.5), s, o), fill=255), (200, 30, 30))
    elif kind == "crown":
        pts = [(cx - r, cy - r * 0.55), (cx - r * 0.5, cy - r * 0.05), (cx, cy - r * 0.75), (cx + r * 0.5, cy - r * 0.05),
               (cx + r, cy - r * 0.55), (cx + r * 0.8, cy + r * 0.7), (cx - r * 0.8, cy + r * 0.7)]
        layered(lambda d, s, o: d.polygon(P(pts, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.15, y + (cy + r * 0.1 - y) * 0.15) for x, y in pts], s, o), fill=255))
        for jx in (-0.45, 0.0, 0.45):
            shape(lambda d, s, o, jx=jx: d.ellipse(E((cx + r * jx - 2, cy + r * 0.25 - 2, cx + r * jx + 2, cy + r * 0.25 + 2), s, o), fill=255), (250, 250, 255))
    elif kind == "hourglass":
        for ey in (-0.95, 0.8):
            shape(lambda d, s, o, ey=ey: d.rectangle(E((cx - r * 0.75, cy + r * ey, cx + r * 0.75, cy + r * ey + r * 0.18), s, o), fill=255), dark)
        glass = [(cx - r * 0.55, cy - r * 0.75), (cx + r * 0.55, cy - r * 0.75), (cx + r * 0.08, cy), (cx + r * 0.55, cy + r * 0.78),
                 (cx - r * 0.55, cy + r * 0.78), (cx - r * 0.08, cy)]
        shape(lambda d, s, o: d.polygon(P(glass, s, o), fill=255), (210, 230, 240))
        shape(lambda d, s, o: d.polygon(P([(cx - r * 0.35, cy + r * 0.78), (cx + r * 0.35, cy + r * 0.78), (cx, cy + r * 0.3)], s, o), fill=255), colour)
        shape(lambda d, s, o: d.polygon(P([(cx - r * 0.3, cy - r * 0.5), (cx + r * 0.3, cy - r * 0.5), (cx, cy - r * 0.1)], s, o), fill=255), colour)
    elif kind == "bell":
        pts = [(cx - r * 0.15, cy - r * 0.85), (cx + r * 0.15, cy - r * 0.85), (cx + r * 0.55, cy - r * 0.3), (cx + r * 0.65, cy + r * 0.45),
               (cx + r * 0.95, cy + r * 0.7), (cx - r * 0.95, cy + r * 0.7), (cx - r * 0.65, cy + r * 0.45), (cx - r * 0.55, cy - r * 0.3)]
        layered(lambda d, s, o: d.polygon(P(pts, s, o), fill=255),
                lambda d, s, o: d.polygon(P([(x + (cx - x) * 0.15, y + (cy - y) * 0.15) for x, y in pts], s, o), fill=255))
        shape(lambda d, s, o: d.ellipse(E((cx - r * 0.2, cy + r * 0.65, cx + r * 0.2, cy + r * 1.0), s, o), fill=255), dark)
    else:
        raise ValueError("no pictogram " + kind)
    return img


# 32 kinds in 4 colours each: cell k is kind k mod 32 in colour
# (k div 32 + k) mod 8, so no two cells look alike.
PICTO_KINDS = ["gem", "heart", "orb", "bottle", "sword", "shield", "key", "mask",
               "note", "bomb", "star", "moon", "flame", "ring", "bag", "leaf",
               "bow", "ocarina", "scroll", "compass", "mushroom", "fish", "bug", "sun",
               "hat", "clock", "book", "hammer", "flower", "letter", "crown", "hourglass"]


def make_icon_strip():
    strip = Image.new("RGBA", (ICON * ICON_CELLS, ICON), (0, 0, 0, 0))
    for k in range(ICON_CELLS - 1):
        kind = PICTO_KINDS[k % len(PICTO_KINDS)]
        colour = PALETTE[(k // len(PICTO_KINDS) + k) % len(PALETTE)]
        lines = icon_label_lines(k)
        box = (5, 0, 35, 29) if len(lines) < 2 else (8, 0, 32, 23)
        cell = pictogram(kind, colour, box=box)
        y = ICON - 6 - 7 * (len(lines) - 1)
        for line in lines:
            x = (ICON - pixel_text_width(line)) // 2
            pixel_text(cell, x, y, line, (255, 255, 255, 255), outline=(0, 0, 0, 255))
            y += 7
        strip.alpha_composite(cell, (ICON * k, 0))
    # cell 128: the words No Icon, for "no picture"
    cell = Image.new("RGBA", (ICON, ICON), (0, 0, 0, 0))
    ring = aa_mask((ICON, ICON), lambda d, s: d.ellipse((3 * s, 3 * s, 37 * s, 37 * s), outline=255, width=int(2 * s)))
    fill_layer(cell, (150, 150, 160), ring)
    for text, y in (("NO", 9), ("ICON", 22)):
        x = (ICON - pixel_text_width(text, 2)) // 2
        pixel_text(cell, x, y, text, (235, 235, 240, 255), outline=(0, 0, 0, 255), scale=2)
    strip.alpha_composite(cell, (ICON * 128, 0))
    return strip


# ---------------------------------------------------------------------------
# [SECTION] Small images
# ---------------------------------------------------------------------------

def make_box_arrows():
    img = Image.new("RGBA", (48, 16), (0, 0, 0, 0))
    blue, edge = (40, 150, 255), (0, 40, 120)
    shapes = [
        [(2, 4), (14, 4), (8, 13)],        # down
        [(18, 12), (30, 12), (24, 3)],     # up
    ]
    for pts in shapes:
        m = aa_mask(img.size, lambda d, s, pts=pts: d.polygon([(x * s, y * s) for x, y in pts], fill=255))
        fill_layer(img, edge, m)
        cxp = sum(x for x, _ in pts) / 3.0
        cyp = sum(y for _, y in pts) / 3.0
        inner = [(x + (cxp - x) * 0.25, y + (cyp - y) * 0.25) for x, y in pts]
        m = aa_mask(img.size, lambda d, s, inner=inner: d.polygon([(x * s, y * s) for x, y in inner], fill=255))
        fill_layer(img, blue, m)
    d = ImageDraw.Draw(img)
    d.rectangle((36, 4, 43, 11), fill=edge + (255,))
    d.rectangle((37, 5, 42, 10), fill=blue + (255,))
    d.rectangle((37, 5, 42, 6), fill=(120, 200, 255, 255))
    return img


def make_icon_cursor():
    """Four yellow corner brackets with black edges; alpha only 0 or 255."""
    img = Image.new("RGBA", (ICON, ICON), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    arm, thick = 11, 3
    black, yellow = (0, 0, 0, 255), (255, 220, 40, 255)
    for fx in (0, 1):
        for fy in (0, 1):
            def X(v):
                return v if not fx else ICON - 1 - v

            def Y(v):
                return v if not fy else ICON - 1 - v
            # black edge: the bracket grown by one pixel
            d.rectangle(sorted((X(0), X(arm + 1)))[:1] + [min(Y(0), Y(thick + 1))] + sorted((X(0), X(arm + 1)))[1:] + [max(Y(0), Y(thick + 1))], fill=black)
            d.rectangle([min(X(0), X(thick + 1)), min(Y(0), Y(arm + 1)), max(X(0), X(thick + 1)), max(Y(0), Y(arm + 1))], fill=black)
            d.rectangle([min(X(1), X(arm)), min(Y(1), Y(thick)), max(X(1), X(arm)), max(Y(1), Y(thick))], fill=yellow)
            d.rectangle([min(X(1), X(thick)), min(Y(1), Y(arm)), max(X(1), X(thick)), max(Y(1), Y(arm))], fill=yellow)
            # a lighter top edge on the yellow
            d.point([(X(2), Y(2))], fill=(255, 244, 90, 255))
    return img


def make_panel_background():
    sky = night_sky((BG_W, BG_H), 5, [(0, (6, 8, 28)), (0.6, (16, 20, 56)), (1, (34, 28, 72))], 420)
    # a faint band of milky light across it
    band = Image.new("L", (BG_W, BG_H), 0)
    ImageDraw.Draw(band).polygon([(0, 250), (0, 200), (BG_W, 40), (BG_W, 100)], fill=40)
    band = band.filter(ImageFilter.GaussianBlur(18))
    fill_layer(sky, (150, 140, 220), band)
    rng = random.Random(9)
    px = sky.load()
    for _ in range(500):
        t = rng.random()
        x = int(t * BG_W)
        y = int(lerp(225, 70, t) + rng.gauss(0, 18))
        if 0 <= y < BG_H:
            px[x, y] = mix(px[x, y], (230, 230, 255), 0.3 + rng.random() * 0.5)
    return sky.convert("RGBA")


# The green book: 26 x 32, drawn on a grid of whole pixels, so alpha is only
# 0 or 255 and it stays within 16 colours for the Windows icon.
BOOK_COLOURS = {
    ".": None,
    "k": (10, 30, 14),      # outline
    "d": (22, 96, 40),      # cover, shadow side
    "g": (40, 150, 60),     # cover
    "l": (100, 205, 100),   # cover, lit edge
    "s": (16, 70, 30),      # spine
    "p": (245, 240, 220),   # pages
    "q": (200, 192, 168),   # page edges
    "y": (240, 200, 60),    # gold emblem and band
    "o": (170, 120, 20),    # dark gold
    "r": (200, 40, 40),     # ribbon bookmark
}


def book_rows():
    W, H = 26, 32
    g = [["." for _ in range(W)] for _ in range(H)]

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                g[y][x] = c
    rect(2, 1, 23, 28, "k")        # outline of the whole book
    rect(3, 2, 22, 27, "g")        # front cover
    rect(3, 2, 5, 27, "s")         # spine side
    rect(6, 2, 6, 27, "d")
    rect(7, 2, 21, 2, "l")         # lit top edge
    rect(21, 3, 22, 27, "d")
    rect(3, 26, 22, 27, "d")
    rect(4, 28, 23, 30, "k")       # the page block below the cover
    rect(5, 28, 23, 29, "p")
    rect(5, 29, 23, 29, "q")
    rect(23, 3, 24, 29, "k")
    rect(23, 4, 23, 28, "p")
    rect(3, 4, 5, 5, "y")          # gold bands on the spine
    rect(3, 23, 5, 24, "y")
    rect(3, 6, 5, 6, "o")
    rect(3, 25, 5, 25, "o")
    # the emblem: a gold diamond framed on the cover
    rect(9, 6, 18, 6, "y")
    rect(9, 21, 18, 21, "y")
    rect(9, 6, 9, 21, "y")
    rect(18, 6, 18, 21, "y")
    for i in range(4):
        rect(13 - i, 10 + i, 14 + i, 10 + i, "y")
        rect(13 - i, 17 - i, 14 + i, 17 - i, "y")
    rect(13, 12, 14, 15, "o")
    rect(16, 28, 17, 31, "r")      # ribbon
    return ["".join(r) for r in g]


def make_window_icon():
    img = Image.new("RGBA", (26, 32), (0, 0, 0, 0))
    px = img.load()
    for y, row in enumerate(book_rows()):
        for x, c in enumerate(row):
            col = BOOK_COLOURS[c]
            if col:
                px[x, y] = col + (255,)
    return img


def make_desktop_icon(size):
    """The green book for desktop launchers: the pixel book blown up 8 times
    and shrunk with a box filter to the launcher's height, centred."""
    big = make_window_icon().resize((26 * 8, 32 * 8), Image.NEAREST)
    w = max(1, int(round(size * 26 / 32.0)))
    book = big.resize((w, size), Image.BOX) if size != 256 else big
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    img.alpha_composite(book, ((size - book.size[0]) // 2, 0))
    return img


# ---------------------------------------------------------------------------
# [SECTION] Windows icon
# ---------------------------------------------------------------------------

def write_ico(path, icon):
    """A classic 16-colour icon: 4-bit colour image plus 1-bit mask, rows
    bottom-up, each padded to 32 bits."""
    w, h = icon.size
    px = icon.load()
    palette = [(0, 0, 0)]
    for c in BOOK_COLOURS.values():
        if c and c not in palette:
            palette.append(c)
    assert len(palette) <= 16
    palette += [(0, 0, 0)] * (16 - len(palette))
    xor_stride = ((w * 4 + 31) // 32) * 4
    and_stride = ((w + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(xor_stride)
        mrow = bytearray(and_stride)
        for x in range(w):
            r, g, b, a = px[x, y]
            idx = palette.index((r, g, b)) if a else 0
            row[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            if not a:
                mrow[x // 8] |= 0x80 >> (x % 8)
        xor += row
        mask += mrow
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    image = header + pal + bytes(xor) + bytes(mask)
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 22) + image
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(ico)


RC_TEXT = """// The program's icon for Windows builds: the green book of the window icon.
GREEN_BOOK ICON "green_book.ico"
"""


# ---------------------------------------------------------------------------
# [SECTION] Preview sheet
# ---------------------------------------------------------------------------

def tint(img, colour):
    """The renderer's tint: each colour byte times (256 - channel) mod 256."""
    f = [(256 - ((colour >> sh) & 255)) % 256 for sh in (16, 8, 0)]
    out = img.copy()
    px = out.load()
    for y in range(out.size[1]):
        for x in range(out.size[0]):
            r, g, b, a = px[x, y]
            px[x, y] = ((r * f[0]) % 256, (g * f[1]) % 256, (b * f[2]) % 256, a)
    return out


def render_sample(target, font, x, y, text, colour=0xFFFFFF):
    """Draws text the way the editor does: proportional widths, colour by
    tinting the whole font."""
    f = font if colour == 0xFFFFFF else tint(font, colour)
    for ch in text:
        b = ord(ch) if ord(ch) < 0x80 else next(k for k, v in FONT_CHARS.items() if v == ch)
        n = b - 0x20
        glyph = f.crop((CELL * (n % 10), CELL * (n // 10), CELL * (n % 10) + CELL, CELL * (n // 10) + CELL))
        target.alpha_composite(glyph, (x, y))
        x += WIDTHS[n]
    return x


def checker(size, a=(70, 70, 80), b=(90, 90, 100), step=8):
    img = Image.new("RGBA", size, a + (255,))
    d = ImageDraw.Draw(img)
    for y in range(0, size[1], step):
        for x in range((y // step) % 2 * step, size[0], 2 * step):
            d.rectangle((x, y, x + step - 1, y + step - 1), fill=b + (255,))
    return img


def make_preview(images):
    font = images["font"]
    W, H = 1480, 2150
    sheet = Image.new("RGBA", (W, H), (28, 28, 34, 255))

    def title(x, y, text):
        pixel_text(sheet, x, y, text, (240, 230, 160, 255), scale=2)

    # the font, 3x, each cell labelled with its byte
    Z = 3
    title(16, 12, "FONT  (X3, CELLS BY BYTE)")
    fx, fy = 16, 36
    cw, ch = CELL * Z, CELL * Z + 9
    for n in range(160):
        cx, cy = fx + (n % 10) * (cw + 4), fy + (n // 10) * (ch + 4)
        bg = checker((cw, CELL * Z), (56, 60, 84), (66, 70, 96), 6)
        glyph = font.crop((CELL * (n % 10), CELL * (n // 10), CELL * (n % 10) + CELL, CELL * (n // 10) + CELL))
        bg.alpha_composite(glyph.resize((cw, CELL * Z), Image.NEAREST))
        sheet.alpha_composite(bg, (cx, cy + 9))
        b = n + 0x20 if n < 156 else (0x16 if n == 156 else None)
        label = "%02X" % b if b is not None else "--"
        pixel_text(sheet, cx, cy + 1, label, (200, 200, 210, 255))
        if b is not None and n < 156:
            w = WIDTHS[n] * Z
            d = ImageDraw.Draw(sheet)
            d.line((cx + w, cy + 9, cx + w, cy + 9 + CELL * Z - 1), fill=(255, 80, 80, 160))
    # the main background with a box and sample text
    mx, my = 560, 36
    title(mx, 12, "MAIN BACKGROUND + BOX 0 + SAMPLE TEXT")
    main = images["main_background"].convert("RGBA")
    main.alpha_composite(images["box_backgrounds"].crop((0, 0, 400, 300)), (0, 0))
    icon = images["icon_strip"].crop((40 * 6, 0, 40 * 7, 40))
    main.alpha_composite(icon, (71, 198))
    render_sample(main, font, 121, 186, "Welcome to Brindle harbour!")
    xx = render_sample(main, font, 121, 202, "Press ")
    for b in (0xB0, 0xB1, 0xB2, 0xB3, 0xB6, 0xBB):
        n = b - 0x20
        main.alpha_composite(font.crop((CELL * (n % 10), CELL * (n // 10), CELL * (n % 10) + CELL, CELL * (n // 10) + CELL)), (xx, 202))
        xx += WIDTHS[n]
    xx = render_sample(main, font, xx + 3, 202, "to go ", 0xFFFFFF)
    render_sample(main, font, xx, 202, "north", 0xFF0000)
    xx = render_sample(main, font, 121, 218, "Ça coûte 20 ¥ ¿Sí? ", 0xFFFF00)
    render_sample(main, font, xx, 218, "jumpy gq", 0x00FF00)
    render_sample(main, font, 65, 272, "Message ID: 00A5")
    render_sample(main, font, 16, 292, "Add Box")
    render_sample(main, font, 111, 292, " Saved", 0xFFFF00)
    render_sample(main, font, 16, 312, "Delete Box")
    render_sample(main, font, 280, 290, "Brindle")
    arrows = images["box_arrows"]
    main.alpha_composite(arrows.crop((0, 0, 16, 16)), (192, 250))
    sheet.alpha_composite(main, (mx, my))
    # the panel background beside it
    title(mx + 420, 12, "PANEL BACKGROUND")
    sheet.alpha_composite(images["panel_background"], (mx + 420, my))
    # the box tiles, each over the scene as in the editor
    title(mx, 392, "BOX BACKGROUNDS 0-7")
    scene = images["main_background"].convert("RGBA")
    for k in range(8):
        t = scene.copy()
        t.alpha_composite(images["box_backgrounds"].crop((400 * k, 0, 400 * k + 400, 300)))
        if k in (5, 6):
            render_sample(t, tint(font, 0), 81, 202, "Black text on a light box.")
        else:
            render_sample(t, font, 81, 202, "Tile %d: the quick brown fox." % k)
        crop = t.crop((30, 160, 372, 270))
        x = mx + (k % 2) * 356
        y = 416 + (k // 2) * 120
        sheet.alpha_composite(crop, (x, y))
        pixel_text(sheet, x + 4, y + 2, str(k), (255, 255, 255, 255), outline=(0, 0, 0, 255))
    # the icon strip, 16 cells a row at 2x, cell number above each
    iy = 1030
    title(16, iy, "ICON STRIP  (CELL NUMBER ABOVE, ICON NUMBERS IN THE CELL)  X2")
    strip = images["icon_strip"]
    for k in range(ICON_CELLS):
        x = 16 + (k % 16) * 90
        y = iy + 24 + (k // 16) * 96
        bg = checker((80, 80), (46, 50, 72), (56, 60, 84), 10)
        bg.alpha_composite(strip.crop((40 * k, 0, 40 * k + 40, 40)).resize((80, 80), Image.NEAREST))
        sheet.alpha_composite(bg, (x, y + 8))
        pixel_text(sheet, x, y, str(k), (160, 160, 170, 255))
    # small images at 4x
    sy = iy + 24 + 9 * 96 + 10
    title(16, sy, "BOX ARROWS, ICON CURSOR, WINDOW ICON  X4")
    x = 16
    for name in ("box_arrows", "icon_cursor", "window_icon"):
        im = images[name]
        big = im.resize((im.size[0] * 4, im.size[1] * 4), Image.NEAREST)
        bg = checker(big.size, (60, 64, 90), (70, 74, 100), 8)
        bg.alpha_composite(big)
        sheet.alpha_composite(bg, (x, sy + 24))
        x += big.size[0] + 24
    return sheet


# ---------------------------------------------------------------------------
# [SECTION] Main
# ---------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=here, help="root to write assets/ and docs/ under")
    ap.add_argument("--no-preview", action="store_true", help="skip docs/artwork-preview.png")
    args = ap.parse_args()
    root = args.out
    images = {
        "font": make_font(),
        "main_background": make_main_background(),
        "box_backgrounds": make_box_backgrounds(),
        "icon_strip": make_icon_strip(),
        "box_arrows": make_box_arrows(),
        "icon_cursor": make_icon_cursor(),
        "panel_background": make_panel_background(),
        "window_icon": make_window_icon(),
    }
    for name, img in images.items():
        save_png(img, os.path.join(root, "assets", name + ".png"))
    write_ico(os.path.join(root, "assets", "windows", "green_book.ico"), images["window_icon"])
    with open(os.path.join(root, "assets", "windows", "inkwright.rc"), "w") as f:
        f.write(RC_TEXT)
    for size in (16, 32, 48, 64, 128, 256):
        save_png(make_desktop_icon(size), os.path.join(root, "assets", "desktop", "inkwright-%d.png" % size))
    if not args.no_preview:
        save_png(make_preview(images).convert("RGB"), os.path.join(root, "docs", "artwork-preview.png"))


if __name__ == "__main__":
    main()
