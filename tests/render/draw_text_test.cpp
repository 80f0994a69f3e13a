// draw_text_test.cpp - the window's box under the pointer, pixel by pixel:
// the editor hands the renderer its pointer, applies the hit test's findings
// (the cursor, the selection) and keeps the box's sound. The box drawn on
// its own is render_box/'s.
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

}  // namespace
