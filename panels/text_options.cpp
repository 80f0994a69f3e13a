// text_options.cpp - the Text Options panel: the game's extra characters,
// which the keyboard cannot type, and the colour swatches that wrap the
// selected text in a colour code.
//
// Both are store actions on the EditBuffer (insert_special_character,
// colour_text), which set dirty; the result is committed like typed text.
//
// Index
//   [SECTION] Layout
//   [SECTION] Drawing
//   [SECTION] Press handling
//   [SECTION] colour_selection
#include <algorithm>
#include <iterator>

#include "panels.h"
#include "render/render.h"

//-----------------------------------------------------------------------------
// [SECTION] Layout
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

constexpr int GridAdvance = 16;
constexpr int GridColumns = 16;
constexpr int WindowRightX = WideWidth - 1;

// One rectangle per control, drawn at its x and y and hit with both bounds
// included.
namespace layout {
constexpr SDL_Rect Title = layout_place(450, 16);
constexpr SDL_Rect GridTitle = layout_place(416, 50);
constexpr SDL_Rect Grid = layout_place(546, 50);
constexpr SDL_Rect SwatchTitle = layout_place(396, 95);
// Swatch i is this square moved 20 pixels right for each i.
constexpr SDL_Rect FirstSwatch = layout_rect(620, 125, 16, 16);
constexpr int SwatchStep = 20;
}  // namespace layout

// The rows of the grid take presses from the grid's left edge to the
// window's right edge, except the last row, which ends at x 770. The column
// counts from x 416 in steps of 16, less the eight steps before the grid:
// column k spans 544 + 16k to 559 + 16k (column 0 starts at 546).
constexpr int ColumnOriginX = 416;
constexpr int ColumnsBeforeGrid = 8;

struct GridRow {
    SDL_Rect region;
    uint8_t first;   // byte of column 0; each further column adds one
};
constexpr int GridRowWidth = WindowRightX - layout::Grid.x;
constexpr GridRow GridRows[] = {
    {layout_rect(layout::Grid.x, 50, GridRowWidth, 16), 0x7F},
    {layout_rect(layout::Grid.x, 67, GridRowWidth, 15), 0x8F},
    {layout_rect(layout::Grid.x, 83, GridRowWidth, 15), 0x9F},
    {layout_rect(layout::Grid.x, 99, 770 - layout::Grid.x, 7), 0xAF},
};
// Exceptions to "first + column".
constexpr int Row2 = 1, Row4 = 3;
constexpr uint8_t Row2LastByte = 0x5C;      // column 15: no 0x9E on offer
constexpr int Row4FaceFromColumn = 13;      // the last cells of row 4 give the face

// The controls by name, for the scripts that press them (layout_dump). The
// face's cells run from its first column to the end of row 4.
constexpr int FaceCellsX = ColumnOriginX + GridAdvance * (ColumnsBeforeGrid + Row4FaceFromColumn);
constexpr SDL_Rect Row4Region = GridRows[Row4].region;
constexpr NamedRect NamedRects[] = {
    {"text_options.Grid", layout::Grid},
    {"text_options.FaceCells", layout_rect(FaceCellsX, Row4Region.y, Row4Region.x + Row4Region.w - FaceCellsX,
                                           Row4Region.h)},
    {"text_options.FirstSwatch", layout::FirstSwatch},
    {"text_options.Swatch1", shifted(layout::FirstSwatch, layout::SwatchStep * 1, 0)},
    {"text_options.Swatch2", shifted(layout::FirstSwatch, layout::SwatchStep * 2, 0)},
};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

void draw_text_options(const PanelContext& c) {
    using namespace layout;
    draw_string(c.screen, Title, "Text Options");
    draw_string(c.screen, GridTitle, "Special Characters:");
    draw_string(c.screen, Grid, SpecialGrid, true);
    // The line breaks put the words two lines lower, behind the blanks.
    draw_string(c.screen, SwatchTitle, "\x11\x11           Selected Text Color:");
    for (int i = 0; i < ColourCount; ++i) {
        const uint32_t colour = ColourTable[i];
        SDL_Rect r = shifted(FirstSwatch, SwatchStep * i, 0);
        SDL_FillRect(c.screen, &r,
                     SDL_MapRGB(c.screen->format, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                                static_cast<Uint8>(colour)));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Press handling
//-----------------------------------------------------------------------------

namespace {

// The grid byte under a press, or -1 when the press is off the grid.
int grid_byte_at(int x, int y) {
    const int column = (x - ColumnOriginX) / GridAdvance - ColumnsBeforeGrid;
    for (int row = 0; row < static_cast<int>(std::size(GridRows)); ++row) {
        if (!hits(GridRows[row].region, x, y)) continue;
        if (row == Row4 && column >= Row4FaceFromColumn) return FaceGlyph;
        if (row == Row2 && column == GridColumns - 1) return Row2LastByte;
        return GridRows[row].first + column;
    }
    return -1;
}

void press_special_character(int x, int y) {
    const int byte = grid_byte_at(x, y);
    if (byte >= 0) insert_special_character(static_cast<uint8_t>(byte));
}

void press_swatches(const PanelContext& c, int x, int y) {
    for (int i = 0; i < ColourCount; ++i)
        if (hits(shifted(layout::FirstSwatch, layout::SwatchStep * i, 0), x, y))
            colour_selection(c, static_cast<uint8_t>(i));
}

}  // namespace

void text_options_press(const PanelContext& c, int x, int y) {
    press_special_character(x, y);
    press_swatches(c, x, y);
}

std::span<const NamedRect> text_options_layout() { return NamedRects; }

//-----------------------------------------------------------------------------
// [SECTION] colour_selection
//-----------------------------------------------------------------------------

// The selection is the window's pointer's, made by the renderer's hit test;
// the store wraps it.
void colour_selection(const PanelContext& c, uint8_t colour) {
    if (!c.pointer) return;
    colour_text(c.pointer->selection_start, c.pointer->selection_end, colour);
}
