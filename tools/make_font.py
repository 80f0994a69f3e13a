#!/usr/bin/env python3
"""make_font.py - the game's bitmap font (assets/font.png) as a TrueType
font, for translation platforms that measure a translation's lines in
pixels (inktool font writes it; the build embeds it in inktool).

    make_font.py SOURCE_DIR OUT.ttf

Every number comes from where the programs keep it, read from their
sources, so the font can never disagree with the fit rule:
  - the advance widths: CharWidth in format/tables.cpp (each includes the
    blank column that ends every glyph), FaceGlyphAdvance in
    format/text_layout.h for the face picture;
  - the characters: printable ASCII for its own bytes, FontCharacters in
    format/notation.cpp for the font's other letters and signs, and
    PictureCodePointBase + byte (format/notation.h) in the Private Use Area
    for the controller pictures and the face, which have no character;
  - the cells: 16 x 16, ten a row, cell = byte - 0x20, the face at
    FaceGlyphCell (render/draw_text.cpp).

Each pixel of a cell whose alpha is at least half is a square of the
outline (one font unit grid of 64 per pixel, 1024 the em: one pixel at 16
pixels per em); runs of pixels on a row are one rectangle. The baseline is
the edge below cell row 12, as the font image is drawn. Only fontTools and
the standard library are used (the PNG is read with zlib), and the file is
the same byte for byte at every build (fixed dates).
"""
import os
import re
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Inkwright"
STYLE = "Regular"
VERSION = "Version 1.000"
CELL = 16                 # pixels of a glyph cell, the em
UNITS = 64                # font units per pixel
EM = CELL * UNITS
BASELINE_ROW = 13         # the first cell row below the baseline
LIT_ALPHA = 128           # a pixel at least this opaque is lit
FIRST_GLYPH_BYTE = 0x20
FIXED_TIME = 0            # head.created and modified: the build is reproducible

COPYRIGHT = ("Copyright 2026 The Inkwright developers. Glyphs drawn by tools/gen_art.py from "
             "the DejaVu fonts (Bitstream Vera design: copyright 2003 Bitstream, Inc.; DejaVu "
             "changes in the public domain).")
LICENCE = ("The pixels of Inkwright's own bitmap font (assets/font.png), each a square. "
           "Free to use, copy and change under the GNU General Public License version 3 or "
           "later, and the Bitstream Vera font licence for the design it is sampled from; "
           "the font bears neither the name Bitstream nor Vera.")
LICENCE_URL = "https://www.gnu.org/licenses/gpl-3.0.html"


def fail(what):
    sys.exit("make_font.py: " + what)


def read_source(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def constant(text, name, path):
    m = re.search(r"\b%s\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;" % name, text)
    if not m:
        fail("no %s in %s" % (name, path))
    return int(m.group(1), 0)


def initializer(text, opening, path):
    start = text.find(opening)
    if start < 0:
        fail("no %s in %s" % (opening, path))
    end = text.find("};", start)
    body = text[start + len(opening):end]
    return re.sub(r"/\*.*?\*/|//[^\n]*", "", body, flags=re.S)


def read_tables(root):
    tables = read_source(root, "format/tables.cpp")
    widths = [int(v) for v in re.findall(r"\d+", initializer(tables, "CharWidth[LastGlyphByte - FirstGlyphByte + 1] = {",
                                                                "format/tables.cpp"))]
    tables_h = read_source(root, "format/tables.h")
    last = constant(tables_h, "LastGlyphByte", "format/tables.h")
    if constant(tables_h, "FirstGlyphByte", "format/tables.h") != FIRST_GLYPH_BYTE or \
            len(widths) != last - FIRST_GLYPH_BYTE + 1:
        fail("the width table does not cover the glyph bytes")
    notation = read_source(root, "format/notation.cpp")
    pairs = re.findall(r"\{(0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+)\}",
                       initializer(notation, "FontCharacters[] = {", "format/notation.cpp"))
    letters = {int(b, 16): int(c, 16) for b, c in pairs}
    if not letters:
        fail("no font characters in format/notation.cpp")
    base = constant(read_source(root, "format/notation.h"), "PictureCodePointBase", "format/notation.h")
    face = constant(read_source(root, "format/message_format.h"), "FaceGlyph", "format/message_format.h")
    face_advance = constant(read_source(root, "format/text_layout.h"), "FaceGlyphAdvance", "format/text_layout.h")
    face_cell = constant(read_source(root, "render/draw_text.cpp"), "FaceGlyphCell", "render/draw_text.cpp")
    return widths, letters, base, face, face_advance, face_cell


def read_png_alpha(path):
    """The alpha of every pixel of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour != 6 or interlace != 0:
                fail(path + " is not 8-bit RGBA without interlace")
        elif kind == b"IDAT":
            idat += chunk
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line[3::4]))
        prev = line
    return width, rows


def cell_outline(rows, width, cell):
    """A glyph of the lit pixels of a cell: one rectangle per run on a row."""
    columns = width // CELL
    x0, y0 = CELL * (cell % columns), CELL * (cell // columns)
    pen = TTGlyphPen(None)
    for r in range(CELL):
        row = rows[y0 + r]
        top, bottom = (BASELINE_ROW - r) * UNITS, (BASELINE_ROW - r - 1) * UNITS
        c = 0
        while c < CELL:
            if row[x0 + c] < LIT_ALPHA:
                c += 1
                continue
            start = c
            while c < CELL and row[x0 + c] >= LIT_ALPHA:
                c += 1
            # Clockwise, as TrueType's filled contours run.
            pen.moveTo((start * UNITS, bottom))
            pen.lineTo((start * UNITS, top))
            pen.lineTo((c * UNITS, top))
            pen.lineTo((c * UNITS, bottom))
            pen.closePath()
    return pen.glyph()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_font.py SOURCE_DIR OUT.ttf")
    root, out = sys.argv[1], sys.argv[2]
    widths, letters, base, face, face_advance, face_cell = read_tables(root)
    width, rows = read_png_alpha(os.path.join(root, "assets/font.png"))

    order, glyphs, advances, cmap = [".notdef"], {}, {".notdef": (0, 0)}, {}
    glyphs[".notdef"] = TTGlyphPen(None).glyph()
    # (byte, cell, advance in pixels, code point)
    entries = []
    for n, w in enumerate(widths):
        b = FIRST_GLYPH_BYTE + n
        if b in letters:
            cp = letters[b]
        elif 0x20 <= b < 0x7F:
            cp = b
        else:
            cp = base + b
        entries.append((b, n, w, cp))
    entries.append((face, face_cell, face_advance, base + face))
    for b, cell, advance, cp in entries:
        name = "uni%04X" % cp
        order.append(name)
        glyphs[name] = cell_outline(rows, width, cell)
        advances[name] = (advance * UNITS, 0)
        cmap[cp] = name

    ascent, descent = BASELINE_ROW * UNITS, (BASELINE_ROW - CELL) * UNITS
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({g: (advances[g][0], glyf[g].xMin if hasattr(glyf[g], "xMin") else 0)
                               for g in order})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent, lineGap=0)
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": FAMILY,
        "styleName": STYLE,
        "uniqueFontIdentifier": FAMILY + "-" + STYLE + " " + VERSION,
        "fullName": FAMILY,
        "version": VERSION,
        "psName": FAMILY + "-" + STYLE,
        "manufacturer": "The Inkwright developers",
        "description": "The message font of Inkwright's game texts; advance widths at 16 pixels per em "
                       "are the widths the message box's fit is measured with.",
        "licenseDescription": LICENCE,
        "licenseInfoURL": LICENCE_URL,
    })
    fb.setupOS2(version=4, sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=-descent, fsType=0, achVendID="NONE",
                fsSelection=0x40 | 0x80, usWeightClass=400)
    fb.setupPost(isFixedPitch=0)
    fb.setupHead(unitsPerEm=EM, created=FIXED_TIME, modified=FIXED_TIME, fontRevision=1.0)
    fb.setupMaxp()
    fb.font["head"].flags |= 1 << 3   # integer ppem: pixels stay on the grid
    fb.font.recalcTimestamp = False
    tmp = out + ".tmp"
    fb.save(tmp)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
