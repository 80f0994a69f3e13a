// text_layout.h - where the renderer puts the box text, worked out without
// drawing: how far each unit moves the pen, where the text cursor stands for
// each index, and which index lies on the line above or below. Plain code on
// the store's walker and the font's widths, no SDL, so the Up and Down keys
// and their tests use exactly the widths that draw_text draws with.
#pragma once

#include <cstdint>
#include <vector>

#include "store/store.h"
#include "tables.h"

// Bytes at which drawing stops: the draw stop code, a box end, the message's
// end and the buffer's end. A program string also ends at its 0.
constexpr bool ends_drawn_text(uint8_t b) { return b == DrawStopCode || is_terminator(b); }

// How far drawing the unit that starts with `b` moves the pen in the box: a
// glyph by its width, the face picture by a whole cell, everything else (codes,
// hidden bytes) not at all. A newline is not an advance: it starts a line.
constexpr int FaceGlyphAdvance = 16;
inline int pen_advance(uint8_t b) {
    if (b == FaceGlyph) return FaceGlyphAdvance;
    return glyph_width(b);
}

// The text cursor's place for an index of the box text: its line (0 the
// first) and its x in pixels from the line's start. The renderer draws the
// cursor for index c once byte c - 1 is done, so every index that starts a
// unit, and the index of the byte that ends the drawing, has a place; an
// index inside a three-byte code, or past the end, takes the place of the
// last index before it that has one.
struct CaretPlace {
    uint32_t line = 0;
    int x = 0;
};
// `text` is read up to `length` bytes (the EditBuffer up to its 0xFF).
CaretPlace caret_place(const uint8_t* text, uint32_t length, uint32_t cursor);

// Up and Down: the index on the line above (direction -1) or below (+1)
// whose place lies nearest to the cursor's x; of two equally near, the one
// further left in the text. `cursor` itself when there is no such line.
uint32_t caret_on_adjacent_line(const uint8_t* text, uint32_t length, uint32_t cursor, int direction);

// Where a box line stops fitting, the one rule for the overflow mark and for
// every warning about it: the box picture spans x 40 to 362 of the window
// with corners rounded over its last 10 pixels, so a line fits while the pen
// after its last glyph stands at most at x 352. The box shows four lines: a
// fifth would run over the lower box arrow.
constexpr int BoxLineLeft = 81;          // x where every box line starts without an icon
constexpr int BoxInnerRight = 352;
constexpr uint32_t BoxLinesShown = 4;
constexpr bool pen_fits_box(int pen_x) { return pen_x <= BoxInnerRight; }
// How far the icon moves the lines right: 40 pixels, 16 in the light box
// types (their icon sits further left), none above icon 0xFD.
constexpr uint8_t LastIconShown = 0xFD;  // 0xFE and 0xFF mean no icon at all
constexpr int BoxIconIndent = 40;
constexpr int BoxIconIndentLight = 16;
int box_icon_indent(uint8_t box_type, uint8_t icon);
// The pixels a line of such a box may advance and still fit, at the window's place.
inline int box_line_room(uint8_t box_type, uint8_t icon) {
    return BoxInnerRight - BoxLineLeft - box_icon_indent(box_type, icon);
}
// The width of every line the drawing reaches in a box text (read up to
// `length`), in order: a line counts once the drawing walks any unit on it,
// its newline included, so a line left empty behind the last newline does
// not count.
std::vector<int> drawn_line_widths(const uint8_t* text, uint32_t length);
