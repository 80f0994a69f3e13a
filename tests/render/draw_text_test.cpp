// draw_text_test.cpp - the renderer, pixel by pixel, on the window surface
// under the dummy video driver with the synthetic font of render_fixture.h.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "format/text_layout.h"
#include "render_fixture.h"

namespace {

using namespace rt;
using Bytes = std::vector<uint8_t>;

constexpr int CellA = 'A' - 0x20, CellB = 'B' - 0x20, CellC = 'C' - 0x20, CellD = 'D' - 0x20;
const Rgb White = rgb(0xFFFFFF), Black = rgb(0), Red = rgb(0xFF0000), Yellow = rgb(0xFFFF00);

// "AB", NewLine, "CD" and a box end: the renderer's first example.
const Bytes FirstExample = {'A', 'B', NewLine, 'C', 'D', 0x12};

std::vector<uint32_t> snapshot() {
    std::vector<uint32_t> px(400 * 340);
    for (int y = 0; y < 340; y++)
        for (int x = 0; x < 400; x++) {
            const Rgb c = pixel(app.screen, x, y);
            px[y * 400 + x] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    return px;
}

std::set<std::pair<int, int>> changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < 400 * 340; i++)
        if (a[i] != b[i]) out.insert({i % 400, i / 400});
    return out;
}

int count_violet() {
    int n = 0;
    for (int y = 0; y < 340; y++)
        for (int x = 0; x < 400; x++) n += pixel(app.screen, x, y) == rgb(Violet);
    return n;
}

// Violet pixels a highlighted glyph leaves: its box, less the opaque pixels
// of the synthetic glyph's column (its set bits and the marker row).
int highlight_area(uint8_t byte) {
    const int cell = byte - 0x20;
    return glyph_width(byte) * 16 - (__builtin_popcount(cell) + 1);
}

//-----------------------------------------------------------------------------
// Glyphs, widths, icon, line placement
//-----------------------------------------------------------------------------

TEST_F(RenderTest, FirstExamplePlacesGlyphsByWidthAndLine) {
    ed.box_type = 0;
    ed.icon = 0xFE;
    set_box(FirstExample);
    draw_box();
    EXPECT_EQ(cell(81, 202), CellA);
    EXPECT_EQ(cell(92, 202), CellB);   // A is 11 wide
    EXPECT_EQ(cell(81, 218), CellC);   // the newline returns to the line start, 16 lower
    EXPECT_EQ(cell(92, 218), CellD);
    EXPECT_EQ(cell(100, 202), NoCell);
    EXPECT_TRUE(Near(glyph_colour(81, 202), White));
}

TEST_F(RenderTest, FontCellOfEveryDrawableByte) {
    // Each byte from 0x20 to 0xBB comes from cell b - 0x20, at the pen; the
    // next glyph starts its own width further on.
    for (int first = 0x20; first <= 0xBB; first += 12) {
        clear();
        Bytes text;
        for (int b = first; b < first + 12 && b <= 0xBB; b++) text.push_back(static_cast<uint8_t>(b));
        draw_program_string(text, 4, 100);
        int x = 4;
        for (uint8_t b : text) {
            EXPECT_EQ(cell(x, 100), b - 0x20) << std::hex << int(b);
            x += glyph_width(b);
        }
    }
}

TEST_F(RenderTest, FaceByteDrawsCell156AndAdvances16) {
    draw_program_string({'A', FaceGlyph, 'i', 'B'}, 10, 40);
    EXPECT_EQ(cell(10, 40), CellA);
    EXPECT_EQ(cell(21, 40), 156);
    EXPECT_EQ(cell(37, 40), 'i' - 0x20);
    EXPECT_EQ(cell(40, 40), CellB);
}

TEST_F(RenderTest, FixedAdvancePlacesEveryGlyph16Apart) {
    draw_program_string({'i', 'W', FaceGlyph, 'l', ' ', '%'}, 10, 60, true);
    const int cells[] = {'i' - 0x20, 'W' - 0x20, 156, 'l' - 0x20, 0, '%' - 0x20};
    for (int i = 0; i < 6; i++) EXPECT_EQ(cell(10 + 16 * i, 60), cells[i]) << i;
}

struct IconCase {
    uint8_t box_type;
    uint8_t icon;
    int icon_x;       // where the picture goes, -1 for none
    int text_x;       // where both lines start
    Rgb text_colour;
};

TEST_F(RenderTest, IconPlaceAndIndentByBoxType) {
    const IconCase cases[] = {
        {0, 0x01, 71, 121, White},   // cell 119 beside the text
        {6, 0x01, 52, 97, Black},    // light boxes: further left, smaller indent, black text
        {13, 0x01, 52, 97, Black},
        {0, 0x00, -1, 121, White},   // a number without a picture still indents
        {6, 0x2B, -1, 97, Black},
        {0, 0xFD, -1, 121, White},   // 0xFD is still an icon number
        {0, 0xFE, -1, 81, White},    // 0xFE and 0xFF: no icon, no indent
        {6, 0xFF, -1, 81, Black},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "box type " << int(c.box_type) << " icon " << int(c.icon));
        clear();
        ed.box_type = c.box_type;
        ed.icon = c.icon;
        set_box(FirstExample);
        draw_box();
        EXPECT_EQ(cell(c.text_x, 202), CellA);
        EXPECT_EQ(cell(c.text_x, 218), CellC);   // every line starts at the indent
        EXPECT_TRUE(Near(glyph_colour(c.text_x, 202), c.text_colour));
        const Rgb icon = {static_cast<uint8_t>(IconMap[c.icon]), 0x5A, 0xA5};
        if (c.icon_x >= 0) {
            EXPECT_TRUE(Near(at(c.icon_x, 198), icon));
            EXPECT_TRUE(Near(at(c.icon_x + 39, 237), icon));
            EXPECT_EQ(at(c.icon_x - 1, 198), rgb(Ground));
            EXPECT_EQ(at(c.icon_x, 197), rgb(Ground));
            EXPECT_EQ(at(c.icon_x, 238), rgb(Ground));
        } else {
            for (int x : {52, 71, 91}) EXPECT_EQ(at(x, 199), rgb(Ground)) << x;
        }
    }
}

TEST_F(RenderTest, EmptyBoxDrawsOnlyTheIconAndTheCursor) {
    ed.icon = 0x01;
    ed.cursor = UndrawnCursor;
    set_box({});
    draw_box();
    const auto without_cursor = snapshot();
    clear();
    ed.cursor = 1;
    draw_box();
    EXPECT_TRUE(changed(without_cursor, snapshot()).empty());
    // Only the 40 x 40 icon differs from the ground.
    clear();
    const auto ground = snapshot();
    draw_box();
    EXPECT_EQ(changed(ground, snapshot()).size(), 40u * 40u);
    // Index 0 is where typing goes: its cursor stands where the line starts,
    // past the icon.
    clear();
    ed.cursor = 0;
    draw_box();
    const auto px = changed(without_cursor, snapshot());
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        EXPECT_EQ(x, 121);
        EXPECT_GE(y, 210);
        EXPECT_LE(y, 223);
    }
}

TEST_F(RenderTest, LinePlacementByNewlineCount) {
    struct Case { Bytes text; int first_y; };
    const std::vector<Case> cases = {
        {{'A', 0x12}, 210},
        {{'A', NewLine, 'B', 0x12}, 202},
        {{'A', NewLine, 'B', NewLine, 'C', 0x12}, 194},
        {{'A', NewLine, NewLine, NewLine, 'D', 0xFF}, 186},
        {{'A', NewLine, NewLine, NewLine, NewLine, 'E', 0x12}, 178},
        {{'A', NewLine, NewLine, NewLine, NewLine, NewLine, 'F', 0x12}, 178},   // five or more: 178
        {{'A', NewLine, 0x12}, 210},                  // a newline right before a box end starts no line
        {{'A', NewLine, 0x10, 0x10}, 210},
        {{'A', NewLine, 0x19}, 210},
        {{'A', NewLine, EndOfMessage}, 202},          // ... but one before the message end does
        {{'A', SoundCode, NewLine, 0x00, 'B', 0x12}, 210},   // a sound id byte is no newline
        {{'A', 0x0C, NewLine, 'B', 0x12}, 210},       // counting stops where drawing stops
        {{'A', 0x00, NewLine, 'B', 0x12}, 202},       // 0x00 is passed over
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        clear();
        ed.icon = 0xFE;
        set_box(cases[i].text);
        draw_box(81, 0);   // the request's y is not used
        EXPECT_EQ(cell(81, cases[i].first_y), CellA);
    }
}

TEST_F(RenderTest, FiveLinesRunFrom178To242) {
    ed.icon = 0xFE;
    set_box({'A', NewLine, 'B', NewLine, 'C', NewLine, 'D', NewLine, 'A', 0x12});
    draw_box();
    for (int line = 0; line < 5; line++) EXPECT_NE(cell(81, 178 + 16 * line), NoCell) << line;
    EXPECT_EQ(cell(81, 242), CellA);
}

//-----------------------------------------------------------------------------
// Cursor
//-----------------------------------------------------------------------------

// Draws the first example with the given cursor and returns the pixels that
// differ from the same drawing with a cursor past the text (never drawn).
std::set<std::pair<int, int>> cursor_pixels(const Bytes& box, uint32_t cursor) {
    ed.icon = 0xFE;
    set_box(box);
    ed.cursor = UndrawnCursor;
    clear();
    draw_box();
    const auto before = snapshot();
    clear();
    ed.cursor = cursor;
    draw_box();
    return changed(before, snapshot());
}

void expect_cursor_line(const std::set<std::pair<int, int>>& px, int x, int y) {
    ASSERT_FALSE(px.empty());
    for (auto [px_x, px_y] : px) {
        EXPECT_EQ(px_x, x);
        EXPECT_GE(px_y, y);
        EXPECT_LE(px_y, y + 13);   // the stroke is rows 80..93 of the font
    }
    // Rows 9..13 of the glyph's column are transparent, so the line shows
    // there even where the next character is drawn over it.
    for (int row = 9; row <= 13; row++) EXPECT_TRUE(px.count({x, y + row})) << row;
}

TEST_F(RenderTest, CursorColumn) {
    expect_cursor_line(cursor_pixels(FirstExample, 0), 81, 202);    // before A, where the pen starts
    expect_cursor_line(cursor_pixels(FirstExample, 2), 100, 202);   // right after B
    expect_cursor_line(cursor_pixels(FirstExample, 3), 81, 218);    // start of the next line
    expect_cursor_line(cursor_pixels(FirstExample, 1), 92, 202);    // between A and B
    EXPECT_TRUE(Near(at(92, 202 + 10), White));
}

TEST_F(RenderTest, CursorsThatAreNotDrawn) {
    EXPECT_TRUE(cursor_pixels(FirstExample, 6).empty());   // past the byte that ends the text
    expect_cursor_line(cursor_pixels(FirstExample, 5), 103, 218);   // after D, on the box end
    // On the argument bytes of three-byte codes; after the code it is drawn.
    const Bytes coded = {'A', 0x1B, 0x00, 0x05, 'B', 0x12};
    EXPECT_TRUE(cursor_pixels(coded, 2).empty());
    EXPECT_TRUE(cursor_pixels(coded, 3).empty());
    expect_cursor_line(cursor_pixels(coded, 4), 92, 210);
    const Bytes sound = {'A', SoundCode, 0x69, 0x03, 'B', 0x12};
    EXPECT_TRUE(cursor_pixels(sound, 2).empty());
    EXPECT_TRUE(cursor_pixels(sound, 3).empty());
    expect_cursor_line(cursor_pixels(sound, 4), 92, 210);
}

// The Up and Down keys choose among the cursor places that text_layout
// works out; each must be where the renderer draws the cursor for that index,
// on lines of different widths with codes in the way. Indices on the
// argument bytes of a three-byte code get no cursor and no place of their own.
TEST_F(RenderTest, CaretPlacesAreWhereTheCursorIsDrawn) {
    struct Case {
        Bytes box;
        int first_line_y;
        std::set<uint32_t> undrawn;
    };
    const Case cases[] = {
        {{'W', 'i', 'd', 'e', NewLine, 'i', 'l', NewLine, 'm', 'm', 'm', 0x10}, 194, {}},
        {{'A', SoundCode, 0x69, 0x03, 'B', NewLine, 0x01, 'C', 'D', 0x00, 'E', 0xBF}, 202, {2, 3}},
        {{'a', 'b', NewLine, FaceGlyph, 'x', 0x1B, 0x00, 0x00, 'y', 0x10}, 202, {6, 7}},
        {{'$', '%', '&', 0x0A, 0xB0, NewLine, NewLine, 0xD3, 'Q', 0x12}, 194, {}},
    };
    for (const Case& c : cases) {
        const uint32_t end = static_cast<uint32_t>(c.box.size()) - 1;   // the byte that ends the text
        for (uint32_t index = 0; index <= end; ++index) {
            SCOPED_TRACE("index " + std::to_string(index) + " of a box of " + std::to_string(c.box.size()));
            const auto px = cursor_pixels(c.box, index);
            const CaretPlace place = caret_place(c.box.data(), static_cast<uint32_t>(c.box.size()), index);
            if (c.undrawn.count(index)) {
                EXPECT_TRUE(px.empty());
                EXPECT_EQ(caret_place(c.box.data(), static_cast<uint32_t>(c.box.size()), index - 1).x, place.x);
                continue;
            }
            expect_cursor_line(px, 81 + place.x, c.first_line_y + 16 * static_cast<int>(place.line));
        }
    }
}

TEST_F(RenderTest, CursorTakesTheTextColour) {
    const auto px = cursor_pixels({'A', 0x01, 'B', 0x12}, 2);   // right after the colour code
    expect_cursor_line(px, 92, 210);
    EXPECT_TRUE(Near(at(92, 210 + 11), Red));
    // At index 0, before a colour code: the colour the box's text starts with.
    expect_cursor_line(cursor_pixels({0x01, 'B', 0x12}, 0), 81, 210);
    EXPECT_TRUE(Near(at(81, 210 + 11), White));
}

//-----------------------------------------------------------------------------
// Hit test and highlight
//-----------------------------------------------------------------------------

void press_at(int x, int y, MouseMode mode = MousePressed) {
    app.mouse.x = x;
    app.mouse.y = y;
    app.mouse.mouse_mode = mode;
}

TEST_F(RenderTest, PressOnACharacterStartsADrag) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    ed.cursor = 5;
    press_at(95, 210);   // inside B only
    draw_box();
    EXPECT_EQ(app.mouse.mouse_mode, MouseDragging);
    EXPECT_EQ(ed.cursor, 1u);
    EXPECT_EQ(app.mouse.selection_start, 1u);
    EXPECT_EQ(app.mouse.selection_end, 1u);
    EXPECT_EQ(count_violet(), 0);   // an empty selection shows nothing
}

TEST_F(RenderTest, SharedColumnPressTakesFirstAndEndsOnSecond) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    press_at(92, 210);   // A spans 81..92 and B 92..100, both ends included
    draw_box();
    EXPECT_EQ(app.mouse.mouse_mode, MouseDragging);
    EXPECT_EQ(ed.cursor, 0u);
    EXPECT_EQ(app.mouse.selection_start, 0u);
    EXPECT_EQ(app.mouse.selection_end, 1u);
    // In this same pass only B is highlighted: A was passed before the drag began.
    EXPECT_EQ(at(93, 212), rgb(Violet));
    EXPECT_EQ(at(99, 217), rgb(Violet));
    EXPECT_EQ(at(100, 212), rgb(Ground));
    EXPECT_EQ(at(85, 212), rgb(Ground));
    EXPECT_EQ(count_violet(), highlight_area('B'));
}

TEST_F(RenderTest, HitBoxEdgesAreIncluded) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    struct Case { int x, y; bool hit; uint32_t index; };
    const Case cases[] = {
        {81, 202, true, 0},  {85, 218, true, 0},   // y 218 is A's bottom edge and C's top
        {80, 210, false, 0}, {85, 201, false, 0},
        {100, 210, true, 1}, {101, 210, false, 0},
        {92, 234, true, 3},  {103, 234, true, 4},  // C and D are 11 wide; x 92 is C's first
        {104, 234, false, 0}, {85, 235, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ed.cursor = app.mouse.selection_start = app.mouse.selection_end = 9;
        press_at(c.x, c.y);
        draw_box();
        EXPECT_EQ(app.mouse.mouse_mode, c.hit ? MouseDragging : MousePressed);
        if (c.hit) {
            EXPECT_EQ(ed.cursor, c.index);
        } else {
            EXPECT_EQ(ed.cursor, 9u);
            EXPECT_EQ(app.mouse.selection_start, 9u);
            EXPECT_EQ(app.mouse.selection_end, 9u);
        }
    }
}

TEST_F(RenderTest, DragMovesOnlyTheSelectionEnd) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    ed.cursor = app.mouse.selection_start = app.mouse.selection_end = 0;
    press_at(96, 222, MouseDragging);   // over D
    draw_box();
    EXPECT_EQ(app.mouse.selection_end, 4u);
    EXPECT_EQ(ed.cursor, 0u);
    EXPECT_EQ(app.mouse.selection_start, 0u);
    EXPECT_EQ(app.mouse.mouse_mode, MouseDragging);
    press_at(300, 300, MouseDragging);  // over nothing: the end stays
    draw_box();
    EXPECT_EQ(app.mouse.selection_end, 4u);
    // Released or idle: the pointer moves nothing.
    for (MouseMode mode : {MouseIdle, MouseReleased, MouseSearchTyping}) {
        press_at(82, 210, mode);
        draw_box();
        EXPECT_EQ(app.mouse.selection_end, 4u);
        EXPECT_EQ(app.mouse.mouse_mode, mode);
    }
}

TEST_F(RenderTest, HighlightCoversSelectedCharactersInEitherOrder) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{4, 1}, {1, 4}}) {
        clear();
        app.mouse.mouse_mode = MouseReleased;
        app.mouse.selection_start = from;
        app.mouse.selection_end = to;
        draw_box();
        // B (8 wide), C (8) and D (8): 16 high, minus the glyph's own column.
        EXPECT_EQ(count_violet(), highlight_area('B') + highlight_area('C') + highlight_area('D'));
        EXPECT_EQ(at(93, 211), rgb(Violet));
        EXPECT_EQ(at(99, 217), rgb(Violet));
        EXPECT_EQ(at(82, 227), rgb(Violet));
        EXPECT_EQ(at(99, 233), rgb(Violet));
        EXPECT_EQ(at(85, 211), rgb(Ground));   // A is not selected
        EXPECT_EQ(cell(92, 202), CellB);        // the character is drawn over its highlight
    }
    // Dragging and typing into the search field show it too; pressed does not.
    for (MouseMode mode : {MouseDragging, MouseSearchTyping, MousePressed, MouseIdle}) {
        clear();
        app.mouse.mouse_mode = mode;
        app.mouse.x = app.mouse.y = -1;
        app.mouse.selection_start = 0;
        app.mouse.selection_end = 1;
        draw_box();
        EXPECT_EQ(count_violet() > 0, mode > MousePressed) << int(mode);
    }
}

TEST_F(RenderTest, HighlightRawPixelOnTheWindow) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    app.mouse.mouse_mode = MouseReleased;
    app.mouse.selection_start = 0;
    app.mouse.selection_end = 1;
    draw_box();
    SDL_LockSurface(app.screen);
    const Uint32 raw = *reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(app.screen->pixels) +
                                                         212 * app.screen->pitch + 85 * 4);
    SDL_UnlockSurface(app.screen);
    EXPECT_EQ(raw & 0xFFFFFF, 0xD3AFFFu);
}

TEST_F(RenderTest, HighlightCoversTheCursor) {
    ed.icon = 0xFE;
    set_box(FirstExample);
    ed.cursor = 1;
    app.mouse.mouse_mode = MouseReleased;
    app.mouse.selection_start = 1;
    app.mouse.selection_end = 4;
    draw_box();
    EXPECT_EQ(at(92, 212), rgb(Violet));   // the cursor line at x 92 lies under B's highlight
}

TEST_F(RenderTest, HiddenBytesAreSelectableAndThreeByteCodesLandOnTheCode) {
    ed.icon = 0xFE;
    // A, then a hidden three-byte code before the line ends: its 7-pixel
    // box at x 92..99 is the only thing there.
    set_box({'A', 0x1B, 0x00, 0x05, NewLine, 'B', 0x12});
    press_at(96, 205);
    draw_box();
    EXPECT_EQ(app.mouse.mouse_mode, MouseDragging);
    EXPECT_EQ(ed.cursor, 1u);
    EXPECT_EQ(app.mouse.selection_start, 1u);
    EXPECT_EQ(app.mouse.selection_end, 1u);
    // Followed by a character, the code takes the press and the character,
    // sharing its place, becomes the end; no index lands inside the code.
    for (uint8_t code : {0x1B, 0x1C, 0x1D, 0x1F}) {
        SCOPED_TRACE(int(code));
        set_box({'A', code, 0x00, 0x05, 'B', 0x12});
        press_at(96, 212);
        draw_box();
        EXPECT_EQ(ed.cursor, 1u);
        EXPECT_EQ(app.mouse.selection_start, 1u);
        EXPECT_EQ(app.mouse.selection_end, 4u);
        press_at(95, 215, MouseDragging);
        app.mouse.selection_end = 0;
        set_box({'A', code, 0x00, 0x05, NewLine, 'B', 0x12});
        draw_box();
        EXPECT_EQ(app.mouse.selection_end, 1u);
    }
    // A sound code cannot be pointed at at all.
    set_box({'A', SoundCode, 0x69, 0x03, NewLine, 'B', 0x12});
    press_at(95, 205);
    draw_box();
    EXPECT_EQ(app.mouse.mouse_mode, MousePressed);
}

TEST_F(RenderTest, HiddenByteHighlightAndFaceHitBox) {
    ed.icon = 0xFE;
    set_box({'A', 0x0A, NewLine, 'B', 0x12});
    app.mouse.mouse_mode = MouseReleased;
    app.mouse.selection_start = 0;
    app.mouse.selection_end = 1;
    draw_box();
    // A's box and the hidden byte's 7-pixel box at the pen after A.
    EXPECT_EQ(at(98, 212), rgb(Violet));
    EXPECT_EQ(at(99, 212), rgb(Ground));

    // The face advances 16 but is pointed at over 7 pixels only.
    set_box({'A', FaceGlyph, NewLine, 'B', 0x12});
    app.mouse.mouse_mode = MouseIdle;
    press_at(103, 205);
    draw_box();
    EXPECT_EQ(app.mouse.mouse_mode, MousePressed);
    press_at(99, 205);
    draw_box();
    EXPECT_EQ(ed.cursor, 1u);
}

//-----------------------------------------------------------------------------
// Colours
//-----------------------------------------------------------------------------

TEST_F(RenderTest, TextColoursByCodeAndBoxType) {
    struct Case { uint8_t box_type; Rgb a, b, c; };
    const Case cases[] = {
        {0, White, Red, White},
        {6, Black, Red, Black},
        {13, Black, Red, Black},
        {9, White, Red, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.box_type));
        clear();
        ed.box_type = c.box_type;
        ed.icon = 0xFE;
        set_box({'A', 0x01, 'B', 0x00, 'C', 0x12});
        draw_box();
        EXPECT_TRUE(Near(glyph_colour(81, 210), c.a));
        EXPECT_TRUE(Near(glyph_colour(92, 210), c.b));
        EXPECT_TRUE(Near(glyph_colour(100, 210), c.c));
    }
}

TEST_F(RenderTest, EveryColourCode) {
    ed.icon = 0xFE;
    Bytes box;
    for (uint8_t code = 1; code <= 8; code++) {
        box.push_back(code);
        box.push_back('A');
    }
    box.push_back(0x12);
    set_box(box);
    draw_box();
    for (int i = 0; i < 8; i++) EXPECT_TRUE(Near(glyph_colour(81 + 11 * i, 210), rgb(ColourTable[i + 1]))) << i;
}

TEST_F(RenderTest, ProgramStringColours) {
    struct Case { uint8_t box_type; bool option_list; Rgb after; };
    const Case cases[] = {
        {0, false, White}, {13, false, Black}, {6, false, Black}, {13, true, White}, {6, true, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.box_type) << " " << c.option_list);
        clear();
        ed.box_type = c.box_type;
        draw_program_string({'Y', 0x04, ' ', 'S', 'a', 'v', 'e', 'd', HighlightEnd, 'X'}, 20, 20, false, c.option_list);
        EXPECT_TRUE(Near(glyph_colour(20, 20), White));   // program strings start white in every box type
        int x = 20 + glyph_width('Y');
        for (char ch : std::string(" Saved")) {
            EXPECT_TRUE(Near(glyph_colour(x, 20), Yellow)) << ch;
            x += glyph_width(static_cast<uint8_t>(ch));
        }
        EXPECT_EQ(cell(x, 20), 'X' - 0x20);
        EXPECT_TRUE(Near(glyph_colour(x, 20), c.after));
    }
}

// The cache must give the very pixels of a fresh decode and tint, with the
// real font as well as the synthetic one.
TEST_F(RenderTest, CachedFontDrawsTheSamePixelsAsFreshDecoding) {
    const Bytes box = {'A', 0x07, 'g', 0x08, 'W', NewLine, 0x00, 'm', 0x03, FaceGlyph, 0x01, 0xB0, 0x12};
    for (const SDL_Surface* source : {static_cast<const SDL_Surface*>(font), static_cast<const SDL_Surface*>(nullptr)}) {
        set_font_source(source);
        for (uint8_t type : {0, 6}) {
            std::vector<uint32_t> shots[2];
            for (bool cached : {true, false}) {
                font_cache_enabled = cached;
                clear();
                ed.box_type = type;
                ed.icon = 0xFE;
                ed.cursor = 3;
                set_box(box);
                draw_box();
                draw_program_string({'O', 0x06, 'k', HighlightEnd, 'x'}, 20, 20);
                shots[cached] = snapshot();
            }
            EXPECT_EQ(shots[0], shots[1]) << "box type " << int(type) << (source ? " synthetic" : " real");
        }
        release_font_cache();
    }
    font_cache_enabled = true;
}

//-----------------------------------------------------------------------------
// Bytes that end the text or draw nothing
//-----------------------------------------------------------------------------

TEST_F(RenderTest, BytesThatDrawNothingLeaveThePen) {
    Bytes silent = {0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x14, 0x17, 0x18, 0x1A, 0xBC, 0xBD, 0xBE};
    for (int b = 0xC0; b <= 0xFE; b++)
        if (b != 0xD3) silent.push_back(static_cast<uint8_t>(b));
    ed.icon = 0xFE;
    set_box({'A', 'B', 0x12});
    draw_box();
    const auto box_plain = snapshot();
    clear();
    draw_program_string({'A', 'B'}, 20, 20);
    const auto string_plain = snapshot();
    for (uint8_t b : silent) {
        SCOPED_TRACE(int(b));
        clear();
        set_box({'A', b, 'B', 0x12});
        draw_box();
        EXPECT_EQ(snapshot(), box_plain);
        clear();
        draw_program_string({'A', b, 'B'}, 20, 20);
        EXPECT_EQ(snapshot(), string_plain);
    }
    // 0xD3 is hidden in the box, and a colour reset (white here) in a string.
    clear();
    set_box({'A', HighlightEnd, 'B', 0x12});
    draw_box();
    EXPECT_EQ(snapshot(), box_plain);
    clear();
    draw_program_string({'A', HighlightEnd, 'B'}, 20, 20);
    EXPECT_EQ(snapshot(), string_plain);
}

TEST_F(RenderTest, BytesThatEndTheText) {
    ed.icon = 0xFE;
    for (uint8_t end : {0x0C, 0x10, 0x12, 0x13, 0x15, 0x19, 0xBF, 0xFF}) {
        SCOPED_TRACE(int(end));
        clear();
        set_box({'A', end, 'B', 0x12});
        draw_box();
        EXPECT_EQ(cell(81, 210), CellA);
        EXPECT_EQ(cell(92, 210), NoCell);
        clear();
        draw_program_string({'A', end, 'B'}, 20, 20);
        EXPECT_EQ(cell(31, 20), NoCell);
    }
    // 0x00 ends a program string but is a colour reset in the box.
    clear();
    draw_program_string({'A', 0x00, 'B'}, 20, 20);
    EXPECT_EQ(cell(31, 20), NoCell);
    clear();
    set_box({'A', 0x00, 'B', 0x12});
    draw_box();
    EXPECT_EQ(cell(92, 210), CellB);
}

TEST_F(RenderTest, ThreeByteCodesSkipTheirArgumentsAndDrawNothing) {
    ed.icon = 0xFE;
    for (uint8_t code : {0x1B, 0x1C, 0x1D, 0x1E, 0x1F}) {
        SCOPED_TRACE(int(code));
        clear();
        // Argument bytes that would otherwise draw, end or break the line.
        set_box({'A', code, 'W', 0x12, 'B', 0x12});
        draw_box();
        EXPECT_EQ(cell(92, 210), CellB);
        clear();
        draw_program_string({'A', code, 'W', 0x11, 'B'}, 20, 20);
        EXPECT_EQ(cell(31, 20), CellB);
    }
    // A program string cut inside a code ends there.
    clear();
    draw_program_string({'A', 0x1E, 'W'}, 20, 20);
    EXPECT_EQ(cell(20, 20), CellA);
    EXPECT_EQ(cell(31, 20), NoCell);
}

// A box whose last bytes are a three-byte code cut by the buffer's end (a
// stored sound code whose id holds 0xFF is loaded up to that byte) ends at
// the 0xFF: what an earlier, longer box left behind it is not drawn, and no
// sound is found in it.
TEST_F(RenderTest, CodeCutByTheBufferEndDrawsNothingBehindIt) {
    ed.icon = 0xFE;
    for (const Bytes& box : {Bytes{'A', 0x1F, 'B'}, Bytes{'A', SoundCode, 0x28}, Bytes{'A', 0x1C}}) {
        SCOPED_TRACE(int(box[1]));
        clear();
        set_box(box);
        ed.EditBuffer[box.size() + 1] = 'C';   // stale bytes behind the 0xFF
        ed.EditBuffer[box.size() + 2] = 'D';
        ed.EditBuffer[box.size() + 3] = SoundCode;
        ed.EditBuffer[box.size() + 4] = 0x28;
        ed.EditBuffer[box.size() + 5] = 0xD8;
        draw_box();
        EXPECT_EQ(cell(81, 210), CellA);
        EXPECT_EQ(cell(92, 210), NoCell);
        EXPECT_EQ(app.box_sound, SoundCount);
    }
}

//-----------------------------------------------------------------------------
// Sound look-up
//-----------------------------------------------------------------------------

TEST_F(RenderTest, SoundIndexFromTheBox) {
    struct Case { Bytes box; uint32_t index; };
    const std::vector<Case> cases = {
        {{'A', SoundCode, 0x69, 0x03, 'B', 0x12}, 18},
        {{SoundCode, 0x12, 0x34, 0x12}, SoundCount},
        {{SoundCode, 0x28, 0xD8, 0x12}, 0},
        {{SoundCode, 0x69, 0x80, 0x12}, 50},
        {{SoundCode, 0x28, 0xD8, 'A', SoundCode, 0x69, 0x03, 0x12}, 18},     // the last one decides
        {{SoundCode, 0x69, 0x03, 'A', SoundCode, 0x12, 0x34, 0x12}, SoundCount},
        {{'A', 'B', 0x12}, SoundCount},
        {{SoundCode, 0x12, 0x34, SoundCode, 0x38, 0x80, 0x12}, 1},  // an id byte may look like a box end
        {{'A', 0x12, SoundCode, 0x69, 0x03, 0xFF}, SoundCount},      // past the end: not read
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        app.box_sound = 7;   // a value left from another box
        set_box(cases[i].box);
        draw_box();
        EXPECT_EQ(app.box_sound, cases[i].index);
    }
}

TEST_F(RenderTest, EditBufferFullToItsEndStaysInside) {
    // A buffer whose last bytes open a sound code: the walk stops at its end.
    std::memset(ed.EditBuffer, 'i', EditBufferSize);
    ed.EditBuffer[EditBufferSize - 2] = SoundCode;
    ed.EditBuffer[EditBufferSize - 1] = 0x69;
    ed.icon = 0xFE;
    draw_box();
    EXPECT_EQ(cell(81, 210), 'i' - 0x20);
    ed.EditBuffer[0] = EndOfBuffer;
}

TEST_F(RenderTest, LongLinesDoNotWrapOntoTheWindow) {
    // 4000 wide glyphs run far past the 16-bit pen range; nothing of them
    // may come back at the left (where the overflow mark, left out here,
    // would stand).
    Bytes line(4000, 'W');
    line.push_back(0x12);
    ed.icon = 0xFE;
    set_box({});
    draw_box(81, 202, false);
    const auto empty = snapshot();
    clear();
    set_box(line);
    draw_box(81, 202, false);
    const auto px = changed(empty, snapshot());
    for (auto [x, y] : px) EXPECT_GE(x, 81) << y;
    ed.EditBuffer[0] = EndOfBuffer;
}

}  // namespace
