// fit_width - the fit rule's widths for the platform proofs (platform_test.py),
// from the very code inktool's checks run: `fit_width glyphs` prints
// "BYTE WIDTH CODEPOINT" for every glyph the font draws (the width of a
// line of that glyph alone, the character a font made of the font image
// draws it with); `fit_width lines` reads lines in the script notation on
// standard input and prints the width in pixels of each as drawn.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "format/notation.h"
#include "format/tables.h"
#include "format/text_layout.h"
#include "store/script.h"

namespace {

// The width of the first drawn line of `text`: every line is a fault for a
// room below zero, so the rule reports it with its width.
int first_line_width(const std::vector<uint8_t>& text) {
    const std::vector<LineFault> faults = box_fit_faults(text.data(), static_cast<uint32_t>(text.size()), -1);
    return faults.empty() || faults[0].line != 0 ? 0 : faults[0].width;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "glyphs") {
        std::vector<uint8_t> bytes;
        for (uint32_t b = FirstGlyphByte; b <= LastGlyphByte; ++b) bytes.push_back(static_cast<uint8_t>(b));
        bytes.push_back(FaceGlyph);
        for (uint8_t b : bytes)
            std::printf("%02X %d %04X\n", b, first_line_width({b}), drawn_code_point(b));
        return 0;
    }
    if (mode == "lines") {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::vector<uint8_t> text;
            ErrorList errors;
            if (!parse_text_notation(line, text, errors)) {
                std::fprintf(stderr, "fit_width: not a line of the notation: %s\n", line.c_str());
                return 1;
            }
            std::printf("%d\n", first_line_width(text));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: fit_width glyphs | fit_width lines < LINES\n");
    return 64;
}
