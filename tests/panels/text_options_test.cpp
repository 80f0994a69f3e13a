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
        text_options_press(c.x, c.y);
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
    text_options_press(550, 55);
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
        text_options_press(c.x, c.y);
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
        text_options_press(c.x, c.y);
        if (c.byte < 0)
            EXPECT_EQ(edit_buffer(), bytes("AB")) << c.x << "," << c.y;
        else
            EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{static_cast<uint8_t>(c.byte), 'A', 0x00, 'B'}))
                << c.x << "," << c.y;
    }
}

}  // namespace
