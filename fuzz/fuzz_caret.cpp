// fuzz_caret.cpp - libFuzzer target for the cursor places of the box text
// (format/text_layout): Up and Down on any text with any cursor.
//
// Input layout:
//   bytes 0, 1  the cursor (big-endian, modulo 4200: past the text too)
//   byte 2      bit 0: the direction (clear: up, set: down)
//   then        the box text, at most 4095 bytes; the 0xFF of the
//               EditBuffer follows it
//
// Every place is worked out again here, plainly, as a list, and the answer
// is checked against it: it lies within the text, on a place (never on a
// code's argument bytes), on the line above or below when there is one and
// nearest to the cursor's x there, first of the equally near; or it is the
// cursor itself when there is no such line.
//
// The render_tests replay the seed corpus and random inputs through
// run_caret_input(), so the same checks run in every CI build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "format/text_layout.h"
#include "store/store.h"

namespace fuzz_caret {

constexpr uint32_t CursorRange = 4200;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "cursor place broken: %s\n", what);
    std::abort();
}

struct Place {
    uint32_t index;
    uint32_t line;
    int x;
};

// Index 0 at the first line's start, then the index behind every unit the
// drawing reaches; a unit is three bytes for the three-byte codes, cut short
// by the text's end.
inline std::vector<Place> all_places(const std::vector<uint8_t>& text) {
    std::vector<Place> places = {{0, 0, 0}};
    uint32_t line = 0;
    int x = 0;
    for (uint32_t i = 0; i < text.size();) {
        const uint8_t b = text[i];
        if (b == DrawStopCode || is_terminator(b)) break;
        if (b == NewLine) {
            line += 1;
            x = 0;
        } else {
            x += pen_advance(b);
        }
        const uint32_t step = is_three_byte_unit(b, Units::Drawing) ? 3 : 1;
        i = i + step < text.size() ? i + step : static_cast<uint32_t>(text.size());
        places.push_back({i, line, x});
    }
    return places;
}

inline void run_caret_input(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint32_t cursor = (static_cast<uint32_t>(data[0]) << 8 | data[1]) % CursorRange;
    const int direction = data[2] & 1 ? +1 : -1;
    std::vector<uint8_t> text(data + 3, data + (size - 3 > MaxBoxTextLength ? 3 + MaxBoxTextLength : size));
    // The walk must stop at the length, not at a 0xFF it happens to meet.
    std::vector<uint8_t> buffer = text;
    buffer.push_back(EndOfBuffer);

    const uint32_t length = static_cast<uint32_t>(text.size());
    const uint32_t got = caret_on_adjacent_line(buffer.data(), length, cursor, direction);
    const std::vector<Place> places = all_places(text);

    // The cursor stands at the last place at or before it.
    Place from = places.front();
    for (const Place& p : places)
        if (p.index <= cursor) from = p;
    const CaretPlace said = caret_place(buffer.data(), length, cursor);
    if (said.line != from.line || said.x != from.x) fail("the cursor's place");

    const bool line_exists = direction < 0 ? from.line > 0 : places.back().line > from.line;
    if (!line_exists) {
        if (got != cursor) fail("moved without a line to move to");
        return;
    }
    const uint32_t target = direction < 0 ? from.line - 1 : from.line + 1;
    const Place* best = nullptr;
    for (const Place& p : places) {
        if (p.line != target) continue;
        if (!best || std::abs(p.x - from.x) < std::abs(best->x - from.x)) best = &p;
    }
    if (!best) fail("no place on a line that exists");
    if (got != best->index) fail("not the nearest place, or not the first of the nearest");
}

}  // namespace fuzz_caret

#ifndef FUZZ_CARET_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_caret::run_caret_input(data, size);
    return 0;
}
#endif
