#!/usr/bin/env python3
"""platform_test.py - inktool's XLIFF and font judged by the tools that
translation platforms use, all from Debian:

  - translate-toolkit (python3-translate) reads xliff-export's file of the
    full sample set: every unit, its maxwidth, size-unit and flags; a round
    trip through it (targets set to the sources, saved by the toolkit)
    imports back to byte-identical files;
  - Pango with Cairo (python3-gi, the renderer of Weblate's size check)
    draws every glyph and 20 lines of the sample set in the font that
    `inktool font` writes, at its 16 pixels, and measures exactly the widths
    the fit rule computes (fit_width runs that rule's own code); a line one
    pixel too wide is caught by both;
  - fontTools (python3-fonttools) reads the font and checks its tables.

Run by CTest with INKTOOL_PATH, GEN_SAMPLE_PATH and FIT_WIDTH_PATH; with -v
it prints the table of widths (glyph, fit rule, Pango).
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

WORK = tempfile.mkdtemp(prefix="inkwright-platform-")
# Pango finds fonts through fontconfig: a configuration of this folder
# alone, so the font measured is inktool's and no other.
with open(os.path.join(WORK, "fonts.conf"), "w") as f:
    f.write('<?xml version="1.0"?>\n<fontconfig><dir>%s/fonts</dir><cachedir>%s/cache</cachedir></fontconfig>\n'
            % (WORK, WORK))
os.environ["FONTCONFIG_FILE"] = os.path.join(WORK, "fonts.conf")

import cairo  # noqa: E402
import gi  # noqa: E402
gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402
from translate.storage import xliff  # noqa: E402

INKTOOL = os.environ["INKTOOL_PATH"]
GEN_SAMPLE = os.environ["GEN_SAMPLE_PATH"]
FIT_WIDTH = os.environ["FIT_WIDTH_PATH"]
FAMILY, PIXELS, UNITS_PER_PIXEL = "Inkwright", 16, 64
ROOMS = {"271", "255", "231"}
SAMPLE_LINES = 20


def run(args, **kw):
    return subprocess.run(args, cwd=WORK, capture_output=True, text=True, **kw)


def must(args):
    r = run(args)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
    return r


def setUpModule():
    must([GEN_SAMPLE, "--out", "set", "--quiet"])
    must([INKTOOL, "xliff-export", "--dir", "set", "-o", "set.xlf"])
    os.makedirs(os.path.join(WORK, "fonts"))
    must([INKTOOL, "font", "-o", "fonts/Inkwright.ttf"])


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def parse_flags(text):
    """Weblate's flag syntax: comma-separated, ':' before each argument,
    arguments in quotes with backslash escapes. {name: [arguments]}"""
    flags, i = {}, 0
    while i < len(text):
        while i < len(text) and text[i] in " ,":
            i += 1
        parts, value = [], ""
        while i < len(text) and text[i] != ",":
            c = text[i]
            if c == '"':
                i += 1
                while text[i] != '"':
                    if text[i] == "\\":
                        i += 1
                    value += text[i]
                    i += 1
                i += 1
                continue
            if c == ":":
                parts.append(value)
                value = ""
            else:
                value += c
            i += 1
        parts.append(value.strip())
        if parts[0]:
            flags[parts[0]] = parts[1:]
    return flags


def tags_of(source):
    return list(dict.fromkeys(re.findall(r"\{[^{}]*\}", source.replace("{{", "").replace("}}", ""))))


def replaced(text, flags):
    """The text as the size check measures it, after the replacements."""
    r = flags.get("replacements", [])
    for old, new in zip(r[0::2], r[1::2]):
        text = text.replace(old, new)
    return text


def units_of(store):
    return [u for u in store.units if not u.isheader()]


def fit_widths(lines):
    r = subprocess.run([FIT_WIDTH, "lines"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                       check=True)
    return [int(w) for w in r.stdout.split()]


def glyph_table():
    out = subprocess.run([FIT_WIDTH, "glyphs"], capture_output=True, text=True, check=True).stdout
    return [(int(b, 16), int(w), int(cp, 16)) for b, w, cp in (line.split() for line in out.splitlines())]


class Pango16:
    """A Pango layout on a Cairo surface with the font at 16 pixels."""

    def __init__(self):
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 8, 8)
        self.context = cairo.Context(self.surface)
        self.layout = PangoCairo.create_layout(self.context)
        self.desc = Pango.FontDescription.from_string(FAMILY)
        self.desc.set_absolute_size(PIXELS * Pango.SCALE)
        self.layout.set_font_description(self.desc)

    def family(self):
        font = PangoCairo.FontMap.get_default().load_font(self.layout.get_context(), self.desc)
        return font.describe().get_family()

    def width(self, text):
        self.layout.set_text(text, -1)
        return self.layout.get_pixel_extents()[1].width


class TranslateToolkit(unittest.TestCase):
    def test_reads_every_unit_with_its_room_and_flags(self):
        store = xliff.xlifffile.parsefile(os.path.join(WORK, "set.xlf"))
        units = units_of(store)
        with open(os.path.join(WORK, "set.xlf"), encoding="utf-8") as f:
            self.assertEqual(len(units), f.read().count("<trans-unit "))
        self.assertGreater(len(units), 4000)
        for u in units:
            e = u.xmlelement
            self.assertEqual(e.get("id"), e.get("resname"))
            self.assertRegex(e.get("id"), r"^[0-9A-F]{4}( \[\d+\])?$")
            self.assertIn(e.get("maxwidth"), ROOMS)
            self.assertEqual(e.get("size-unit"), "pixel")
            flags = parse_flags(e.get("weblate-flags"))
            self.assertEqual(flags["max-size"], [e.get("maxwidth"), "4"])
            self.assertEqual(flags["font-family"], [FAMILY])
            self.assertEqual(flags["font-size"], [str(PIXELS)])
            self.assertEqual(flags.get("placeholders", []), tags_of(u.source))
            self.assertEqual(flags.get("replacements", [])[0::2], tags_of(u.source))
            self.assertTrue(u.source)

    def test_round_trip_imports_back_byte_identical(self):
        store = xliff.xlifffile.parsefile(os.path.join(WORK, "set.xlf"))
        for u in units_of(store):
            u.target = u.source
            u.markapproved(True)
        with open(os.path.join(WORK, "toolkit.xlf"), "wb") as f:
            f.write(bytes(store))
        # Each unit's base note, which xliff-import reads, comes back as
        # xliff-export wrote it, and a translator's note leaves it alone.
        exported = [u.getnotes("inkwright-base") for u in units_of(store)]
        for base in exported:
            self.assertRegex(base, r"^[0-9A-F]{8}$")
        again = xliff.xlifffile.parsefile(os.path.join(WORK, "toolkit.xlf"))
        unit = units_of(again)[0]
        unit.addnote("checked", origin="translator")
        unit.removenotes(origin="translator")
        self.assertEqual([u.getnotes("inkwright-base") for u in units_of(again)], exported)
        shutil.copytree(os.path.join(WORK, "set"), os.path.join(WORK, "back"))
        r = must([INKTOOL, "xliff-import", "toolkit.xlf", "--dir", "back"])
        self.assertIn("the files are unchanged", r.stdout)
        for name in ("mm_table", "mm_message_data_static"):
            with open(os.path.join(WORK, "set", name), "rb") as a, open(os.path.join(WORK, "back", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        shutil.rmtree(os.path.join(WORK, "back"))


class PangoMeasures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pango = Pango16()

    def test_the_font_is_inktools(self):
        self.assertEqual(self.pango.family(), FAMILY)

    def test_every_glyph_as_the_fit_rule(self):
        rows = []
        for byte, width, cp in glyph_table():
            measured = self.pango.width(chr(cp))
            rows.append((byte, chr(cp) if cp < 0xE000 else "U+%04X" % cp, width, measured))
            self.assertEqual(measured, width, "byte %02X (U+%04X)" % (byte, cp))
        if "-v" in sys.argv:
            print("\nbyte glyph fit-rule pango")
            for byte, shown, width, measured in rows:
                print("%02X   %-6s %3d %3d" % (byte, shown, width, measured))

    def test_twenty_sample_lines_as_the_fit_rule(self):
        store = xliff.xlifffile.parsefile(os.path.join(WORK, "set.xlf"))
        candidates, seen = [], set()
        for u in units_of(store):
            flags = parse_flags(u.xmlelement.get("weblate-flags"))
            for line in u.source.split("\n"):
                if line and line not in seen and (any(ord(c) > 0x7F for c in line) or "{" in line):
                    seen.add(line)
                    candidates.append((line, flags))
        step = max(1, len(candidates) // SAMPLE_LINES)
        sample = candidates[::step][:SAMPLE_LINES]
        self.assertEqual(len(sample), SAMPLE_LINES)
        widths = fit_widths([line for line, _ in sample])
        for (line, flags), width in zip(sample, widths):
            self.assertGreater(width, 0, line)
            self.assertEqual(self.pango.width(replaced(line, flags)), width, line)
            if "-v" in sys.argv:
                print("%3d %s" % (width, line))

    def test_one_pixel_too_wide_is_caught_by_both(self):
        glyphs = {cp: w for _, w, cp in glyph_table()}
        room = 271
        # 'e' as often as it goes, then one glyph of the width left over.
        e = glyphs[ord("e")]
        for n in range(room // e, 0, -1):
            rest = room + 1 - n * e
            fill = [cp for cp, w in glyphs.items() if w == rest and 0x20 < cp < 0x7F and chr(cp) not in "{}"]
            if fill:
                break
        wide = "e" * n + chr(fill[0])
        fitting = wide[1:] + chr(next(cp for cp, w in glyphs.items() if w == e - 1 and 0x20 < cp < 0x7F
                                      and chr(cp) not in "{}"))
        self.assertEqual(fit_widths([wide, fitting]), [room + 1, room])
        self.assertEqual(self.pango.width(wide), room + 1)
        self.assertEqual(self.pango.width(fitting), room)

        store = xliff.xlifffile.parsefile(os.path.join(WORK, "set.xlf"))
        unit = next(u for u in units_of(store) if u.xmlelement.get("maxwidth") == str(room))
        for target, caught in ((wide, True), (fitting, False)):
            unit.target = target
            unit.markapproved(True)
            with open(os.path.join(WORK, "one.xlf"), "wb") as f:
                f.write(bytes(store))
            shutil.copytree(os.path.join(WORK, "set"), os.path.join(WORK, "one"))
            r = run([INKTOOL, "xliff-import", "one.xlf", "--dir", "one", "--strict"])
            shutil.rmtree(os.path.join(WORK, "one"))
            # Weblate's check: the rendered width against maxwidth.
            self.assertEqual(self.pango.width(target) > int(unit.xmlelement.get("maxwidth")), caught)
            if caught:
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("is %d pixels wide; the box shows %d" % (room + 1, room), r.stderr)
            else:
                self.assertEqual(r.returncode, 0, r.stderr)


class FontToolsChecks(unittest.TestCase):
    def test_tables(self):
        path = os.path.join(WORK, "fonts", "Inkwright.ttf")
        with open(path, "rb") as f:
            data = f.read()
        font = TTFont(io.BytesIO(data))
        # Every table's checksum as its directory entry says.
        from fontTools.ttLib.sfnt import calcChecksum
        for tag, entry in font.reader.tables.items():
            table = font.reader[tag]
            if tag == "head":
                table = table[:8] + b"\0\0\0\0" + table[12:]
            self.assertEqual(calcChecksum(table), entry.checkSum, tag)
        for tag in ("head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "glyf", "loca", "name", "post"):
            font[tag]   # decompiles it, or raises
        self.assertEqual(font["head"].unitsPerEm, PIXELS * UNITS_PER_PIXEL)
        self.assertEqual(font["maxp"].numGlyphs, len(font.getGlyphOrder()))
        names = font["name"]
        self.assertEqual(names.getDebugName(1), FAMILY)
        self.assertIn("GNU General Public License", names.getDebugName(13))
        self.assertIn("Bitstream", names.getDebugName(0))
        cmap = font.getBestCmap()
        for byte, width, cp in glyph_table():
            self.assertIn(cp, cmap, "U+%04X" % cp)
            self.assertEqual(font["hmtx"][cmap[cp]][0], width * UNITS_PER_PIXEL, "byte %02X" % byte)
        # Round trip through fontTools: every table compiles again.
        out = io.BytesIO()
        font.save(out)
        self.assertEqual(TTFont(io.BytesIO(out.getvalue())).getGlyphOrder(), font.getGlyphOrder())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + [a for a in sys.argv[1:] if a != "-v"], verbosity=2)
