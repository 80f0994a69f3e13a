// text_fit.cpp - boxes, drawn line widths and code counts of one text.
//
// Index
//   [SECTION] The box area
//   [SECTION] Boxes
//   [SECTION] Lines
//   [SECTION] Codes
#include "text_fit.h"

#include <algorithm>

#include "format/tables.h"
#include "script.h"

//-----------------------------------------------------------------------------
// [SECTION] The box area
//-----------------------------------------------------------------------------

uint32_t line_room(const uint8_t header[MessageHeaderSize]) {
    return static_cast<uint32_t>(box_line_room(header_box_type(header), header_icon(header)));
}

//-----------------------------------------------------------------------------
// [SECTION] Boxes
//-----------------------------------------------------------------------------
// The box-end rule walks the stored message, whose 0xBF follows the text:
// here position `n` (the text's length) stands for that byte.

std::vector<TextBox> split_boxes(const std::vector<uint8_t>& text) {
    const size_t n = text.size();
    const auto at = [&](uint64_t k) -> int { return k < n ? text[k] : EndOfMessage; };
    std::vector<TextBox> boxes;
    TextBox box;
    for (uint64_t j = 0; j < n;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::MessageEnd) break;
        if (step.kind == BoxStepKind::Boundary) {
            box.end = static_cast<uint32_t>(j);
            boxes.push_back(box);
            box.begin = static_cast<uint32_t>(step.next);
        }
        j = step.next;
    }
    box.end = static_cast<uint32_t>(n);
    boxes.push_back(box);
    return boxes;
}

//-----------------------------------------------------------------------------
// [SECTION] Lines
//-----------------------------------------------------------------------------

// Each box is walked from its first byte to the text's end, as the editor
// draws it: the drawing, not the box scan, decides where the box's text
// stops (a hidden code whose argument is a box end is drawn past it).

std::vector<WideLine> find_wide_lines(const std::vector<uint8_t>& text, uint32_t room) {
    std::vector<WideLine> unfit;
    const std::vector<TextBox> boxes = split_boxes(text);
    const int room_pixels = room > INT32_MAX ? INT32_MAX : static_cast<int>(room);
    for (size_t b = 0; b < boxes.size(); ++b) {
        const uint32_t begin = boxes[b].begin;
        for (const LineFault& f : box_fit_faults(text.data() + begin, static_cast<uint32_t>(text.size() - begin), room_pixels))
            unfit.push_back({static_cast<uint32_t>(b), f.line, begin + f.first, static_cast<uint32_t>(f.width), f.hidden});
    }
    return unfit;
}

std::vector<WideLine> find_unfit_lines(const std::vector<uint8_t>& text, const uint8_t header[MessageHeaderSize]) {
    return find_wide_lines(text, line_room(header));
}

std::string unfit_line_text(const WideLine& line, uint32_t room) {
    const std::string which = "line " + std::to_string(line.line + 1) + " of box " + std::to_string(line.box + 1);
    if (line.hidden) return which + " is past the " + std::to_string(BoxLinesShown) + " lines the box shows";
    return which + " is " + std::to_string(line.width) + " pixels wide; the box shows " + std::to_string(room);
}

// The notation breaks a line at every NewLine and after a box-end run that
// more text follows; the bytes before `at` show every break before it but
// the one after a run that ends right at `at`.
uint32_t notation_line_of(const std::vector<uint8_t>& text, uint32_t at) {
    if (at > text.size()) at = static_cast<uint32_t>(text.size());
    std::string before;
    append_text_notation(before, text.data(), at);
    uint32_t line = static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n'));
    if (at > 0 && at < text.size() && is_box_end_code(text[at - 1])) line += 1;
    return line;
}

std::vector<OpenColour> find_open_colours(const std::vector<uint8_t>& text) {
    std::vector<OpenColour> open;
    const std::vector<TextBox> boxes = split_boxes(text);
    for (size_t b = 0; b < boxes.size(); ++b) {
        OpenColour last{static_cast<uint32_t>(b), 0, ColourCodeDefault};
        for (TextWalker units{text.data(), boxes[b].begin, boxes[b].end, Units::Drawing}; units.more(); units.next())
            if (units.byte() <= ColourCodeLast) last = {static_cast<uint32_t>(b), static_cast<uint32_t>(units.at), units.byte()};
        if (last.colour != ColourCodeDefault) open.push_back(last);
    }
    return open;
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
