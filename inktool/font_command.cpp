// font_command.cpp - inktool font: writes the game's font as a TrueType
// font. The font is made at build time from the font image and the width
// table (tools/make_font.py) and embedded here; the command only writes
// its bytes, so every copy of inktool writes the same file.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "inktool.h"
#include "xliff_commands.h"

extern const unsigned char font_ttf[];
extern const size_t font_ttf_size;

static const char FontUsage[] =
    "usage: inktool font -o FILE.ttf\n"
    "Writes the game's font as a TrueType font to FILE (replaced only once it\n"
    "is written whole; - for standard output). Its family is \"Inkwright\"; at\n"
    "16 pixels per em its advance widths are the widths, in pixels, that a\n"
    "line's fit in its box is measured with, each lit pixel of a glyph a\n"
    "square. ASCII and the font's own letters (é, ñ, ¿ ...) are at their\n"
    "characters, the controller and face pictures at U+E000 plus their byte.\n"
    "Upload it to a translation platform for its size check of xliff-export's\n"
    "units.\n";

int command_font(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesOutput, FontUsage, 0, "font takes no file name (use -o FILE)", a);
    if (done != GoOn) return done;
    // A font on a terminal is no use to anyone: the file is named.
    if (a.output.empty()) return usage_error("font needs -o FILE", FontUsage);
    const std::string_view bytes(reinterpret_cast<const char*>(font_ttf), font_ttf_size);
    if (!write_output(a.output, {nullptr, bytes})) return ExitFiles;
    if (a.output != "-") std::fprintf(stderr, "inktool: wrote %s (%zu bytes)\n", a.output.c_str(), font_ttf_size);
    return ExitOk;
}
