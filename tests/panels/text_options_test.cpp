// Text Options panel: the special-character grid and the colour swatches.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

class TextOptions : public PanelTest {};

struct GridCase {
    int x, y;
    int byte;   // -1: nothing inserted
};

TEST_F(TextOptions, GridPressInsertsTheByteUnderItAtTheCursor) {
    const GridCase cases[] = {
        {550, 55, 0x7F},  {546, 50, 0x7F},  {559, 66, 0x7F},  {560, 66, 0x80},  {784, 66, 0x8E},
        {799, 50, 0x8E},  {546, 67, 0x8F},  {774, 82, 0x9D},  {790, 70, 0x5C},  {546, 83, 0x9F},
        {799, 98, 0xAE},  {546, 99, 0xAF},  {751, 106, 0xBB}, {752, 99, 0x16},  {760, 100, 0x16},
        {770, 106, 0x16}, {771, 100, -1},   {780, 100, -1},   {547, 107, -1},   {545, 55, -1},
        {450, 60, -1},    {600, 49, -1},
    };
    for (const GridCase& c : cases) {
        set_edit_buffer(bytes("AB"));
        ed.cursor = 1;
        ed.dirty = DirtyClean;
        text_options_press(panel_context(), c.x, c.y);
        if (c.byte < 0) {
            EXPECT_EQ(edit_buffer(), bytes("AB")) << c.x << "," << c.y;
            EXPECT_EQ(ed.cursor, 1u);
            EXPECT_EQ(ed.dirty, DirtyClean);
        } else {
            EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{'A', static_cast<uint8_t>(c.byte), 'B'}))
                << c.x << "," << c.y;
            EXPECT_EQ(ed.cursor, 2u);
            EXPECT_EQ(ed.dirty, DirtyEdited);
        }
    }
}

// A cursor left behind by a longer box inserts nothing, but still moves on.
TEST_F(TextOptions, GridPressWithTheCursorPastTheEndOnlyMovesTheCursor) {
    set_edit_buffer(bytes("AB"));
    ed.cursor = 5;
    text_options_press(panel_context(), 550, 55);
    EXPECT_EQ(edit_buffer(), bytes("AB"));
    EXPECT_EQ(ed.cursor, 6u);
}

struct SelectionCase {
    const char* name;
    uint32_t start, end;
    int x, y;   // the swatch press
    std::vector<uint8_t> after;
};

TEST_F(TextOptions, SwatchWrapsTheSelectionInColourAndDefault) {
    const SelectionCase cases[] = {
        {"first five, made forwards", 0, 4, 645, 130, {0x01, 'H', 'E', 'L', 'L', 'O', 0x00, ' ', 'W', 'O', 'R', 'L', 'D'}},
        {"first five, made backwards", 4, 0, 656, 141, {0x01, 'H', 'E', 'L', 'L', 'O', 0x00, ' ', 'W', 'O', 'R', 'L', 'D'}},
        {"swatch 0", 0, 4, 620, 125, {0x00, 'H', 'E', 'L', 'L', 'O', 0x00, ' ', 'W', 'O', 'R', 'L', 'D'}},
        {"a single click colours one character", 6, 6, 680, 141,
         {'H', 'E', 'L', 'L', 'O', ' ', 0x03, 'W', 0x00, 'O', 'R', 'L', 'D'}},
        {"the last character: the default goes before the end", 10, 8, 796, 133,
         {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 0x08, 'R', 'L', 'D', 0x00}},
        {"ends past the text insert nothing", 20, 30, 700, 130, bytes("HELLO WORLD")},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_edit_buffer(bytes("HELLO WORLD"));
        app.mouse.selection_start = c.start;
        app.mouse.selection_end = c.end;
        ed.cursor = 3;
        app.mouse.mouse_mode = MouseIdle;   // a selection counts whether shown or not
        text_options_press(panel_context(), c.x, c.y);
        EXPECT_EQ(edit_buffer(), c.after);
        EXPECT_EQ(ed.cursor, 3u);
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

TEST_F(TextOptions, SwatchRegionsAndTheGapsBetweenThem) {
    const GridCase cases[] = {
        {620, 125, 0}, {636, 141, 0}, {637, 130, -1}, {639, 130, -1}, {640, 130, 1}, {656, 130, 1},
        {700, 130, 4}, {780, 141, 8}, {796, 125, 8}, {797, 130, -1}, {619, 130, -1}, {630, 124, -1},
        {630, 142, -1},
    };
    for (const GridCase& c : cases) {
        set_edit_buffer(bytes("AB"));
        app.mouse.selection_start = 0;
        app.mouse.selection_end = 0;
        ed.dirty = DirtyClean;
        text_options_press(panel_context(), c.x, c.y);
        if (c.byte < 0)
            EXPECT_EQ(edit_buffer(), bytes("AB")) << c.x << "," << c.y;
        else
            EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{static_cast<uint8_t>(c.byte), 'A', 0x00, 'B'}))
                << c.x << "," << c.y;
    }
}

// Colouring keeps hold of its characters: after a wrap the selection covers
// the same characters, one byte on; a swatch on a selection wrapped exactly
// (a colour code right before it, the default's 0x00 right after it) changes
// that code; any other selection is wrapped as the first one was.
struct RecolourPress {
    int start, end;   // a new selection first; -1: the one left by the press before
    int swatch;
};

struct RecolourCase {
    const char* name;
    std::vector<RecolourPress> presses;
    std::vector<uint8_t> after;
    uint32_t selection_start, selection_end;
};

TEST_F(TextOptions, ASecondSwatchRecoloursWhatTheFirstWrapped) {
    // "dusk." with "dusk" selected: the first swatch gives 01 "dusk" 00 ".",
    // and the selection then covers "dusk" at 1 to 4.
    const RecolourCase cases[] = {
        {"second swatch on the same selection", {{0, 3, 1}, {-1, -1, 2}},
         {0x02, 'd', 'u', 's', 'k', 0x00, '.'}, 1, 4},
        {"the same, the selection made backwards", {{3, 0, 1}, {-1, -1, 2}},
         {0x02, 'd', 'u', 's', 'k', 0x00, '.'}, 4, 1},
        {"a third swatch still holds the same characters", {{0, 3, 1}, {-1, -1, 2}, {-1, -1, 7}},
         {0x07, 'd', 'u', 's', 'k', 0x00, '.'}, 1, 4},
        {"second swatch on a different selection inside the first", {{0, 3, 1}, {2, 3, 2}},
         {0x01, 'd', 0x02, 'u', 's', 0x00, 'k', 0x00, '.'}, 3, 4},
        {"second swatch on a different selection behind the first", {{0, 3, 1}, {6, 6, 3}},
         {0x01, 'd', 'u', 's', 'k', 0x00, 0x03, '.', 0x00}, 7, 7},
        {"the default colour over a colour", {{0, 3, 1}, {-1, -1, 0}},
         {0x00, 'd', 'u', 's', 'k', 0x00, '.'}, 1, 4},
        {"a colour over the default colour", {{0, 3, 0}, {-1, -1, 4}},
         {0x04, 'd', 'u', 's', 'k', 0x00, '.'}, 1, 4},
        {"a selection that takes in the closing code", {{0, 3, 1}, {1, 5, 2}},
         {0x01, 0x02, 'd', 'u', 's', 'k', 0x00, 0x00, '.'}, 2, 6},
        {"a selection that takes in the opening code", {{0, 3, 1}, {0, 4, 2}},
         {0x02, 0x01, 'd', 'u', 's', 'k', 0x00, 0x00, '.'}, 1, 5},
        {"a selection one character short of the wrap", {{0, 3, 1}, {1, 3, 2}},
         {0x01, 0x02, 'd', 'u', 's', 0x00, 'k', 0x00, '.'}, 2, 4},
    };
    for (const RecolourCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_edit_buffer(bytes("dusk."));
        ed.cursor = 2;
        for (const RecolourPress& p : c.presses) {
            if (p.start >= 0) {
                app.mouse.selection_start = static_cast<uint32_t>(p.start);
                app.mouse.selection_end = static_cast<uint32_t>(p.end);
            }
            text_options_press(panel_context(), 625 + 20 * p.swatch, 130);
        }
        EXPECT_EQ(edit_buffer(), c.after);
        EXPECT_EQ(app.mouse.selection_start, c.selection_start);
        EXPECT_EQ(app.mouse.selection_end, c.selection_end);
        EXPECT_EQ(ed.cursor, 2u);
    }
}

// A code that only looks like a wrap, being a sound code's id byte, is not
// one: the selection is wrapped anew.
TEST_F(TextOptions, ASoundCodesIdByteIsNoColourCode) {
    set_edit_buffer({SoundCode, 0x28, 0x01, 'a', 'b', 0x00, 'c'});
    app.mouse.selection_start = 3;
    app.mouse.selection_end = 4;
    text_options_press(panel_context(), 625 + 20 * 2, 130);
    EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{SoundCode, 0x28, 0x01, 0x02, 'a', 'b', 0x00, 0x00, 'c'}));
    EXPECT_EQ(app.mouse.selection_start, 4u);
    EXPECT_EQ(app.mouse.selection_end, 5u);
}

}  // namespace
