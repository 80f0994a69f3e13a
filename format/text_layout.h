// text_layout.h - where the renderer puts the box text, worked out without
// drawing: how far each unit moves the pen, where the text cursor stands for
// each index, and which index lies on the line above or below. Plain code on
// the format's walker and the font's widths, no SDL, so the Up and Down keys
// and their tests use exactly the widths that draw_text draws with.
#pragma once

#include <cstdint>
#include <vector>

#include "message_format.h"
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

// Where a box's text stops fitting the box, the one rule for the editor's
// overflow marks and the console tools' warnings. Every line of a box starts
// at x 81, moved right past the message's icon (40 pixels; 16 in the light
// boxes, whose icon sits further left; none for icon numbers above 0xFD).
// Every box picture ends its flat right side at x 362, and the paper box's
// frame begins at x 353: a line fits while the pen, after its last
// character and the blank column that ends every glyph, stands at or left of
// x 352, so no letter touches a frame. The box shows four lines; anything
// the drawing reaches on a fifth, a code or a newline included, is hidden.
constexpr int BoxTextLeft = 81;
constexpr int BoxTextRight = 352;
constexpr uint32_t BoxLinesShown = 4;
constexpr int IconIndent = 40;
constexpr int IconIndentLightBox = 16;
constexpr uint8_t LastIconShown = 0xFD;   // 0xFE and 0xFF mean no icon at all

// How far the icon moves every line right: 0, 16 or 40 pixels.
int line_indent(uint8_t box_type, uint8_t icon);
// Pixels a line of a message with this box type and icon may take.
inline int box_line_room(uint8_t box_type, uint8_t icon) { return BoxTextRight - BoxTextLeft - line_indent(box_type, icon); }

// A line that does not fit: wider than the room, or on a line the box does
// not show. Lines count from 0; `first` is the line's first byte.
struct LineFault {
    uint32_t line = 0;
    uint32_t first = 0;
    int width = 0;          // pixels the line takes
    bool hidden = false;    // past the last line the box shows
};
// Every line of one box's text that does not fit, walked as the renderer
// draws it (from its first byte up to where the drawing stops). A hidden
// line is one whatever its width.
std::vector<LineFault> box_fit_faults(const uint8_t* text, uint32_t length, int room);
