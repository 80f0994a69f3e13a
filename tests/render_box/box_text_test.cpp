// box_text_test.cpp - the renderer, pixel by pixel, drawing a box and the
// program strings: glyphs, widths, the icon, line places, the cursor,
// colours and the bytes that draw nothing, with the synthetic font of
// pixels.h and nothing of the window.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "box_fixture.h"
#include "format/text_layout.h"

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
            const Rgb c = pixel(screen, x, y);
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

//-----------------------------------------------------------------------------
// Glyphs, widths, icon, line placement
//-----------------------------------------------------------------------------

TEST_F(BoxTest, FirstExamplePlacesGlyphsByWidthAndLine) {
    box.box_type = 0;
    box.icon = 0xFE;
    set_box(FirstExample);
    draw_box();
    EXPECT_EQ(cell(81, 202), CellA);
    EXPECT_EQ(cell(92, 202), CellB);   // A is 11 wide
    EXPECT_EQ(cell(81, 218), CellC);   // the newline returns to the line start, 16 lower
    EXPECT_EQ(cell(92, 218), CellD);
    EXPECT_EQ(cell(100, 202), NoCell);
    EXPECT_TRUE(Near(glyph_colour(81, 202), White));
}

TEST_F(BoxTest, FontCellOfEveryDrawableByte) {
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

TEST_F(BoxTest, FaceByteDrawsCell156AndAdvances16) {
    draw_program_string({'A', FaceGlyph, 'i', 'B'}, 10, 40);
    EXPECT_EQ(cell(10, 40), CellA);
    EXPECT_EQ(cell(21, 40), 156);
    EXPECT_EQ(cell(37, 40), 'i' - 0x20);
    EXPECT_EQ(cell(40, 40), CellB);
}

TEST_F(BoxTest, FixedAdvancePlacesEveryGlyph16Apart) {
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

TEST_F(BoxTest, IconPlaceAndIndentByBoxType) {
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
        box.box_type = c.box_type;
        box.icon = c.icon;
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

TEST_F(BoxTest, EmptyBoxDrawsOnlyTheIconAndTheCursor) {
    box.icon = 0x01;
    box.cursor = UndrawnCursor;
    set_box({});
    draw_box();
    const auto without_cursor = snapshot();
    clear();
    box.cursor = 1;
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
    box.cursor = 0;
    draw_box();
    const auto px = changed(without_cursor, snapshot());
    ASSERT_FALSE(px.empty());
    for (auto [x, y] : px) {
        EXPECT_EQ(x, 121);
        EXPECT_GE(y, 210);
        EXPECT_LE(y, 223);
    }
}

TEST_F(BoxTest, LinePlacementByNewlineCount) {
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
        box.icon = 0xFE;
        set_box(cases[i].text);
        draw_box(81, 0);   // the request's y is not used
        EXPECT_EQ(cell(81, cases[i].first_y), CellA);
    }
}

TEST_F(BoxTest, FiveLinesRunFrom178To242) {
    box.icon = 0xFE;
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
std::set<std::pair<int, int>> cursor_pixels(const Bytes& text, uint32_t cursor) {
    box.icon = 0xFE;
    set_box(text);
    box.cursor = UndrawnCursor;
    clear();
    draw_box();
    const auto before = snapshot();
    clear();
    box.cursor = cursor;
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

TEST_F(BoxTest, CursorColumn) {
    expect_cursor_line(cursor_pixels(FirstExample, 0), 81, 202);    // before A, where the pen starts
    expect_cursor_line(cursor_pixels(FirstExample, 2), 100, 202);   // right after B
    expect_cursor_line(cursor_pixels(FirstExample, 3), 81, 218);    // start of the next line
    expect_cursor_line(cursor_pixels(FirstExample, 1), 92, 202);    // between A and B
    EXPECT_TRUE(Near(at(92, 202 + 10), White));
}

TEST_F(BoxTest, CursorsThatAreNotDrawn) {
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
TEST_F(BoxTest, CaretPlacesAreWhereTheCursorIsDrawn) {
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

TEST_F(BoxTest, CursorTakesTheTextColour) {
    const auto px = cursor_pixels({'A', 0x01, 'B', 0x12}, 2);   // right after the colour code
    expect_cursor_line(px, 92, 210);
    EXPECT_TRUE(Near(at(92, 210 + 11), Red));
    // At index 0, before a colour code: the colour the box's text starts with.
    expect_cursor_line(cursor_pixels({0x01, 'B', 0x12}, 0), 81, 210);
    EXPECT_TRUE(Near(at(81, 210 + 11), White));
}

//-----------------------------------------------------------------------------
// Colours
//-----------------------------------------------------------------------------

TEST_F(BoxTest, TextColoursByCodeAndBoxType) {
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
        box.box_type = c.box_type;
        box.icon = 0xFE;
        set_box({'A', 0x01, 'B', 0x00, 'C', 0x12});
        draw_box();
        EXPECT_TRUE(Near(glyph_colour(81, 210), c.a));
        EXPECT_TRUE(Near(glyph_colour(92, 210), c.b));
        EXPECT_TRUE(Near(glyph_colour(100, 210), c.c));
    }
}

TEST_F(BoxTest, EveryColourCode) {
    box.icon = 0xFE;
    Bytes text;
    for (uint8_t code = 1; code <= 8; code++) {
        text.push_back(code);
        text.push_back('A');
    }
    text.push_back(0x12);
    set_box(text);
    draw_box();
    for (int i = 0; i < 8; i++) EXPECT_TRUE(Near(glyph_colour(81 + 11 * i, 210), rgb(ColourTable[i + 1]))) << i;
}

TEST_F(BoxTest, ProgramStringColours) {
    struct Case { uint8_t box_type; bool option_list; Rgb after; };
    const Case cases[] = {
        {0, false, White}, {13, false, Black}, {6, false, Black}, {13, true, White}, {6, true, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.box_type) << " " << c.option_list);
        clear();
        box.box_type = c.box_type;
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
TEST_F(BoxTest, CachedFontDrawsTheSamePixelsAsFreshDecoding) {
    const Bytes text = {'A', 0x07, 'g', 0x08, 'W', NewLine, 0x00, 'm', 0x03, FaceGlyph, 0x01, 0xB0, 0x12};
    for (const SDL_Surface* source : {static_cast<const SDL_Surface*>(font), static_cast<const SDL_Surface*>(nullptr)}) {
        set_font_source(source);
        for (uint8_t type : {0, 6}) {
            std::vector<uint32_t> shots[2];
            for (bool cached : {true, false}) {
                font_cache_enabled = cached;
                clear();
                box.box_type = type;
                box.icon = 0xFE;
                box.cursor = 3;
                set_box(text);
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

TEST_F(BoxTest, BytesThatDrawNothingLeaveThePen) {
    Bytes silent = {0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x14, 0x17, 0x18, 0x1A, 0xBC, 0xBD, 0xBE};
    for (int b = 0xC0; b <= 0xFE; b++)
        if (b != 0xD3) silent.push_back(static_cast<uint8_t>(b));
    box.icon = 0xFE;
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

TEST_F(BoxTest, BytesThatEndTheText) {
    box.icon = 0xFE;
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

TEST_F(BoxTest, ThreeByteCodesSkipTheirArgumentsAndDrawNothing) {
    box.icon = 0xFE;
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

TEST_F(BoxTest, EditBufferFullToItsEndStaysInside) {
    // A buffer whose last bytes open a sound code: the walk stops at its end.
    std::memset(box.text, 'i', TestBoxSize);
    box.text[TestBoxSize - 2] = SoundCode;
    box.text[TestBoxSize - 1] = 0x69;
    box.icon = 0xFE;
    draw_box();
    EXPECT_EQ(cell(81, 210), 'i' - 0x20);
    box.text[0] = EndOfBuffer;
}

TEST_F(BoxTest, LongLinesDoNotWrapOntoTheWindow) {
    // 4000 wide glyphs run far past the 16-bit pen range; nothing of them
    // may come back at the left (where the overflow mark, left out here,
    // would stand).
    Bytes line(4000, 'W');
    line.push_back(0x12);
    box.icon = 0xFE;
    set_box({});
    draw_box(81, 202, false);
    const auto empty = snapshot();
    clear();
    set_box(line);
    draw_box(81, 202, false);
    const auto px = changed(empty, snapshot());
    for (auto [x, y] : px) EXPECT_GE(x, 81) << y;
    box.text[0] = EndOfBuffer;
}

}  // namespace
