// text_options.cpp - the Text Options panel: the game's extra characters,
// which the keyboard cannot type, and the colour swatches that wrap the
// selected text in a colour code.
//
// Both actions go through the edit buffer's insertion, which sets dirty; the
// result is committed like typed text.
//
// Index
//   [SECTION] Fixed places
//   [SECTION] Drawing
//   [SECTION] Press handling
//   [SECTION] colour_selection
#include <algorithm>

#include "../editor/app.h"
#include "../render/render.h"
#include "panels.h"

//-----------------------------------------------------------------------------
// [SECTION] Fixed places
//-----------------------------------------------------------------------------

namespace {

// Four rows broken by NewLine, drawn with a fixed 16-pixel advance so that a
// press maps to a column by arithmetic. 0x5C (drawn as the yen sign) stands
// where 0x9E would be, and the face glyph 0x16 ends the last row.
constexpr char SpecialGrid[] =
    "\x7f\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x11"
    "\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\\\x11"
    "\x9f\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\x11"
    "\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\x16";
static_assert(sizeof SpecialGrid == 66);

constexpr int GridX = 546;
constexpr int GridY = 50;
constexpr int GridAdvance = 16;
constexpr int GridColumns = 16;
// The column counts from x 416 in steps of 16, less the eight steps before
// the grid: column k spans 544 + 16k to 559 + 16k (column 0 starts at 546).
constexpr int ColumnOriginX = 416;
constexpr int ColumnsBeforeGrid = 8;

struct GridRow {
    int y0, y1;
    uint8_t first;   // byte of column 0; each further column adds one
};
constexpr GridRow GridRows[] = {
    {50, 66, 0x7F},
    {67, 82, 0x8F},
    {83, 98, 0x9F},
    {99, 106, 0xAF},
};
// Exceptions to "first + column".
constexpr int Row2 = 1, Row4 = 3;
constexpr uint8_t Row2LastByte = 0x5C;      // column 15: no 0x9E on offer
constexpr int Row4LastX = 770;              // row 4 ends here...
constexpr int Row4FaceFromColumn = 13;      // ...and its last cells give the face
constexpr int WindowRightX = WideWidth - 1;

constexpr int SwatchX = 620, SwatchY = 125, SwatchSize = 16, SwatchStep = 20;

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

void draw_text_options() {
    draw_string(app.screen, 450, 16, "Text Options");
    draw_string(app.screen, 416, 50, "Special Characters:");
    draw_string(app.screen, GridX, GridY, SpecialGrid, true);
    // The line breaks put the words two lines lower, behind the blanks.
    draw_string(app.screen, 396, 95, "\x11\x11           Selected Text Color:");
    for (int i = 0; i < ColourCount; ++i) {
        const uint32_t c = ColourTable[i];
        SDL_Rect r{static_cast<Sint16>(SwatchX + SwatchStep * i), SwatchY, SwatchSize, SwatchSize};
        SDL_FillRect(app.screen, &r,
                     SDL_MapRGB(app.screen->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                                static_cast<Uint8>(c)));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Press handling
//-----------------------------------------------------------------------------

namespace {

// The grid byte under a press, or -1 when the press is off the grid.
int grid_byte_at(int x, int y) {
    if (x < GridX || x > WindowRightX) return -1;
    const int column = (x - ColumnOriginX) / GridAdvance - ColumnsBeforeGrid;
    for (int row = 0; row < static_cast<int>(std::size(GridRows)); ++row) {
        const GridRow& r = GridRows[row];
        if (y < r.y0 || y > r.y1) continue;
        if (row == Row4) {
            if (x > Row4LastX) return -1;
            if (column >= Row4FaceFromColumn) return FaceGlyph;
        }
        if (row == Row2 && column == GridColumns - 1) return Row2LastByte;
        return r.first + column;
    }
    return -1;
}

void press_special_character(int x, int y) {
    const int byte = grid_byte_at(x, y);
    if (byte < 0) return;
    edit_insert(ed.cursor, static_cast<uint8_t>(byte));
    // Behind the new character, even where the insertion did nothing (a
    // cursor left past the end of a shorter box).
    ed.cursor += 1;
}

void press_swatches(int x, int y) {
    if (y < SwatchY || y > SwatchY + SwatchSize) return;
    for (int i = 0; i < ColourCount; ++i) {
        const int x0 = SwatchX + SwatchStep * i;
        if (x >= x0 && x <= x0 + SwatchSize) colour_selection(static_cast<uint8_t>(i));
    }
}

}  // namespace

void text_options_press(int x, int y) {
    press_special_character(x, y);
    press_swatches(x, y);
}

//-----------------------------------------------------------------------------
// [SECTION] colour_selection
//-----------------------------------------------------------------------------

namespace {

// Index of the byte that ends the box's text (a box-end code or the 0xBF),
// sound codes passed over whole, or the buffer's length when none does.
uint32_t box_text_end() {
    uint32_t i = 0;
    while (i < MaxBoxTextLength && ed.EditBuffer[i] != EndOfBuffer) {
        const uint8_t b = ed.EditBuffer[i];
        if (is_box_end_code(b) || b == EndOfMessage) return i;
        uint32_t n = 1;   // a sound code with its id; never past the 0xFF
        while (b == SoundCode && n < 3 && i + n < MaxBoxTextLength && ed.EditBuffer[i + n] != EndOfBuffer) ++n;
        i += n;
    }
    return std::min<uint32_t>(i, MaxBoxTextLength);
}

}  // namespace

// Wraps the characters between the two selection ends, both included, in the
// colour code and a return to the default colour. The ends are used as they
// stand, in either order and whether or not anything is highlighted; the
// cursor is left where it was. A selection left behind by a longer box can
// reach past this box's text: its codes would then land behind the box's
// end, after the message's 0xBF on the last box, so such a selection colours
// nothing (the press still counts as an edit, as the insertions would have).
void colour_selection(uint8_t colour) {
    const uint32_t lo = std::min(ed.selection_start, ed.selection_end);
    const uint32_t hi = std::max(ed.selection_start, ed.selection_end);
    if (hi >= box_text_end()) {
        ed.dirty = DirtyEdited;
        return;
    }
    edit_insert(lo, colour);
    // The selection moved up by one: hi + 2 is just behind its last character.
    edit_insert(hi + 2, ColourCodeDefault);
}
