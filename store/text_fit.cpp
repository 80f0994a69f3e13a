// text_fit.cpp - boxes, drawn line widths and code counts of one text.
//
// Index
//   [SECTION] The box area
//   [SECTION] Boxes
//   [SECTION] Lines
//   [SECTION] Codes
#include "text_fit.h"

#include "render/tables.h"

//-----------------------------------------------------------------------------
// [SECTION] The box area
//-----------------------------------------------------------------------------

// The two light box types draw their icon further left and indent less.
static bool is_light_box(uint8_t box_type) { return box_type == 6 || box_type == 13; }

uint32_t line_room(const uint8_t header[MessageHeaderSize]) {
    const uint8_t box_type = header[0] & 0x0F;
    uint32_t left = BoxTextLeft;
    if (header[2] <= LastIconNumber) left += is_light_box(box_type) ? IconIndentLightBox : IconIndent;
    return BoxAreaRight + 1 - left;
}

//-----------------------------------------------------------------------------
// [SECTION] Boxes
//-----------------------------------------------------------------------------
// The box scan walks the stored message, whose 0xBF follows the text: here
// position `n` (the text's length) stands for that byte. Every step moves
// forward, so the walk ends within n + 3 steps of bytes.

std::vector<TextBox> split_boxes(const std::vector<uint8_t>& text) {
    const size_t n = text.size();
    auto at = [&](size_t k) -> int { return k < n ? text[k] : k == n ? EndOfMessage : -1; };
    std::vector<TextBox> boxes;
    TextBox box;
    size_t j = 0;
    while (j < n) {
        const int c = at(j);
        if (is_box_end_code(static_cast<uint8_t>(c))) {
            if (at(j + 1) == EndOfMessage) break;  // a lone code before the end: part of the last box
            size_t k = j;
            while (k + 1 < n && is_box_end_code(text[k + 1])) ++k;
            box.end = static_cast<uint32_t>(j);
            boxes.push_back(box);
            box.begin = static_cast<uint32_t>(k + 1);
            j = k + 1;
            continue;
        }
        if (c == EndOfMessage || at(j + 1) == EndOfMessage) break;
        j += c == SoundCode ? 3 : 1;
    }
    box.end = static_cast<uint32_t>(n);
    boxes.push_back(box);
    return boxes;
}

//-----------------------------------------------------------------------------
// [SECTION] Lines
//-----------------------------------------------------------------------------

constexpr uint32_t FaceGlyphAdvance = 16;

std::vector<WideLine> find_wide_lines(const std::vector<uint8_t>& text, uint32_t room) {
    std::vector<WideLine> wide;
    const std::vector<TextBox> boxes = split_boxes(text);
    for (size_t b = 0; b < boxes.size(); ++b) {
        WideLine line{static_cast<uint32_t>(b), 0, boxes[b].begin, 0};
        auto finish_line = [&] {
            if (line.width > room) wide.push_back(line);
        };
        size_t i = boxes[b].begin;
        const size_t end = boxes[b].end;
        while (i < end) {
            const uint8_t c = text[i];
            if (c == DrawStopCode || is_box_end_code(c) || c == EndOfMessage) break;
            if (c == NewLine) {
                finish_line();
                line.line += 1;
                line.first_byte = static_cast<uint32_t>(i + 1);
                line.width = 0;
                i += 1;
                continue;
            }
            if (c == SoundCode || is_hidden_triple(c)) {
                i += 3;  // drawn as nothing: the renderer passes over the two bytes
                continue;
            }
            line.width += c == FaceGlyph ? FaceGlyphAdvance : glyph_width(c);
            i += 1;
        }
        finish_line();
    }
    return wide;
}

//-----------------------------------------------------------------------------
// [SECTION] Codes
//-----------------------------------------------------------------------------
// The notation hides a hidden code's two bytes in its tag only when neither
// is a byte the store's scans read as structure; otherwise the code is shown
// byte by byte and each of those bytes counts. A sound code always takes its
// two id bytes.

static bool hidden_argument(uint8_t b) { return !is_box_end_code(b) && b != EndOfMessage && b != SoundCode; }

CodeCounts count_codes(const std::vector<uint8_t>& text) {
    CodeCounts counts;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t c = text[i];
        const bool triple = i + 2 < n && (c == SoundCode || (is_hidden_triple(c) && hidden_argument(text[i + 1]) &&
                                                              hidden_argument(text[i + 2])));
        if (triple) {
            i += 3;
            continue;
        }
        if (is_box_end_code(c)) counts.box_ends += 1;
        if (c <= ColourCodeLast) counts.colours += 1;
        i += 1;
    }
    return counts;
}
