// Box Options panel: icon pages and picks, the sound arrows and set_sound,
// the location and type lists, and the box_style nibble in the table.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

class BoxOptions : public PanelTest {};

//---- Icon pages ----------------------------------------------------------------

struct PageCase {
    int16_t scroll_before;
    int x, y;
    int16_t scroll_after;
};

TEST_F(BoxOptions, PageArrowsStepOnePageAndStopAtBothEnds) {
    const PageCase cases[] = {
        {0, 455, 56, 0},          // "<" on the first page
        {320, 455, 56, 0},
        {5120, 455, 48, 4800},
        {320, 450, 56, 320},      // x must lie above 450
        {320, 455, 47, 320},
        {320, 455, 65, 320},
        {0, 782, 48, 320},        // ">"
        {4800, 799, 64, 5120},
        {5120, 790, 56, 5120},    // ">" on the last page
        {4800, 882, 56, 5120},    // the region runs on past the window's edge
        {4800, 883, 56, 4800},
        {4800, 781, 56, 4800},
    };
    for (const PageCase& c : cases) {
        box_options.icon_scroll = c.scroll_before;
        box_options_press(panel_context(), c.x, c.y);
        EXPECT_EQ(box_options.icon_scroll, c.scroll_after) << "from " << c.scroll_before << " at " << c.x << "," << c.y;
    }
}

struct PickCase {
    int16_t scroll;
    int x, y;
    uint8_t marked, icon;
};

TEST_F(BoxOptions, IconPickTakesTheFirstValueOfThePictureOrTheSpecialPosition) {
    const PickCase cases[] = {
        {0, 460, 40, 0x4C, 0x4C},     // position 0: first value is 0x4C
        {0, 500, 60, 0x1E, 0x1E},     // position 1: values 0x1E..0x21 share it
        {0, 660, 60, 0x3C, 0x05},     // position 5 is kept as the value
        {0, 779, 80, 0x1A, 0x1A},     // position 7, bottom-right corner
        {320, 470, 60, 0x19, 0x19},   // position 8
        {320, 580, 60, 0x3D, 0x0B},   // position 11 (special)
        {2880, 540, 60, 0x0A, 74},    // position 74 (special): first value 0x0A
        {2880, 580, 60, 0x0C, 75},
        {4800, 500, 60, 0x03, 0x03},  // position 121: 0x03 and 0x06 share it
        {5120, 470, 60, 255, 0xFE},   // the No Icon picture
        {5120, 770, 60, 255, 0xFE},   // empty cells of the last page
    };
    for (const PickCase& c : cases) {
        box_options.icon_scroll = c.scroll;
        ed.dirty = DirtyClean;
        box_options_press(panel_context(), c.x, c.y);
        EXPECT_EQ(box_options.marked_icon, c.marked) << c.scroll << " " << c.x;
        EXPECT_EQ(ed.icon, c.icon) << c.scroll << " " << c.x;
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

TEST_F(BoxOptions, PressesBesideTheStripPickNothing) {
    const int presses[][2] = {{459, 60}, {780, 60}, {600, 39}, {600, 81}};
    for (const auto& p : presses) {
        ed.icon = 0x01;
        box_options.marked_icon = 0x01;
        box_options_press(panel_context(), p[0], p[1]);
        EXPECT_EQ(ed.icon, 0x01) << p[0] << "," << p[1];
        EXPECT_EQ(box_options.marked_icon, 0x01);
        EXPECT_EQ(ed.dirty, DirtyClean);
    }
}

// The "<" arrow and the first picture share x 460 and 461: the page goes back
// first, then the pick reads the page it left.
TEST_F(BoxOptions, PressOnTheBackArrowOverTheFirstPictureGoesBackThenPicks) {
    box_options.icon_scroll = 640;
    box_options_press(panel_context(), 460, 56);
    EXPECT_EQ(box_options.icon_scroll, 320);
    EXPECT_EQ(ed.icon, 0x19);   // position 8, first of page 1
    box_options.icon_scroll = 0;
    box_options_press(panel_context(), 461, 64);
    EXPECT_EQ(box_options.icon_scroll, 0);
    EXPECT_EQ(ed.icon, 0x4C);   // position 0
}

struct ReloadPageCase {
    uint8_t icon;
    int16_t scroll;
};

TEST_F(BoxOptions, ReloadOpensThePageOfTheIconAndTheClampCatchesIconsWithoutPicture) {
    const ReloadPageCase cases[] = {
        {0x01, 4480},   // cell 119, page 14
        {0x05, 4800},   // cell 123, page 15
        {0x4C, 0},
        {0x80, 2240},   // cell 58, page 7
        {0xFE, 5120},   // no picture: 9920 before the clamp
        {0x00, 5120},
    };
    for (const ReloadPageCase& c : cases) {
        load_sample(build_sample({{0, 0, c.icon, bytes("Hi\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
        EXPECT_EQ(ed.icon, c.icon);
        EXPECT_EQ(box_options.marked_icon, c.icon);
        EXPECT_EQ(box_options.icon_scroll, c.scroll) << int(c.icon);
    }
}

TEST_F(BoxOptions, ClampOnlyTouchesScrollsPastTheStrip) {
    const int16_t in[] = {0, 4800, 5120, 5159, 5160, 9920};
    const int16_t out[] = {0, 4800, 5120, 5159, 5120, 5120};
    for (size_t i = 0; i < std::size(in); ++i) {
        box_options.icon_scroll = in[i];
        clamp_icon_scroll(panel_context());
        EXPECT_EQ(box_options.icon_scroll, out[i]);
    }
}

// Picking position 5 stores 5, whose own picture is cell 123; the cursor
// stays on position 5 until the commit's reload moves it to page 15.
TEST_F(BoxOptions, SpecialPositionIsCommittedAsItsNumberAndTheCursorFollowsAfterReload) {
    load_sample(build_sample({{0, 0, 0x4C, bytes("Hello\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    ASSERT_EQ(box_options.icon_scroll, 0);
    box_options_press(panel_context(), 460 + 5 * 40 + 10, 60);
    EXPECT_EQ(ed.icon, 5);
    EXPECT_EQ(box_options.marked_icon, 60);
    EXPECT_EQ(IconMap[box_options.marked_icon], 5);   // the cursor's position
    EXPECT_EQ(ed.dirty, DirtyEdited);

    ed.reload = 1;
    reload_pass();   // commits, then reloads
    EXPECT_EQ(store.MessageData[2], 5);   // header byte 2
    EXPECT_EQ(ed.icon, 5);
    EXPECT_EQ(box_options.marked_icon, 5);
    EXPECT_EQ(box_options.icon_scroll, 4800);
}

TEST_F(BoxOptions, NoIconPickIsCommittedAsFE) {
    load_sample(build_sample({{0, 0, 0x01, bytes("Hello\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    box_options.icon_scroll = 5120;
    box_options_press(panel_context(), 470, 50);
    ed.reload = 1;
    reload_pass();
    EXPECT_EQ(store.MessageData[2], 0xFE);
    EXPECT_EQ(box_options.marked_icon, 0xFE);
    EXPECT_EQ(box_options.icon_scroll, 5120);
}

//---- Sound ---------------------------------------------------------------------

struct SoundCase {
    const char* name;
    uint32_t index_before;
    std::vector<uint8_t> before;
    int x, y;
    uint32_t index_after;
    std::vector<uint8_t> after;
};

TEST_F(BoxOptions, SoundArrowsInsertRemoveAndRewriteTheSoundCode) {
    const std::vector<uint8_t> ab = bytes("AB");
    const SoundCase cases[] = {
        {"> from No Sound inserts sound 0", 51, ab, 740, 110, 0, {0x1E, 0x28, 0xD8, 'A', 'B'}},
        {"< from No Sound inserts sound 50", 51, ab, 470, 110, 50, {0x1E, 0x69, 0x80, 'A', 'B'}},
        {"> from 50 removes", 50, {0x1E, 0x69, 0x80, 'A', 'B'}, 736, 100, 51, ab},
        {"< from 0 removes", 0, {0x1E, 0x28, 0xD8, 'A', 'B'}, 463, 118, 51, ab},
        {"> rewrites in place", 3, {'A', 0x1E, 0x29, 0x0B, 'B'}, 747, 118, 4, {'A', 0x1E, 0x29, 0x13, 'B'}},
        {"< rewrites in place", 3, {'A', 0x1E, 0x29, 0x0B, 'B'}, 476, 100, 2, {'A', 0x1E, 0x38, 0x81, 'B'}},
        {"unknown id shows No Sound; > inserts a second code", 51, {0x1E, 0x12, 0x34, 'A'}, 740, 110, 0,
         {0x1E, 0x28, 0xD8, 0x1E, 0x12, 0x34, 'A'}},
        {"the first code is rewritten, though the last is shown", 4,
         {0x1E, 0x29, 0x0B, 'A', 0x1E, 0x29, 0x13}, 740, 110, 5, {0x1E, 0x29, 0x25, 'A', 0x1E, 0x29, 0x13}},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_edit_buffer(c.before);
        ed.dirty = DirtyClean;
        app.box_sound = c.index_before;
        box_options_press(panel_context(), c.x, c.y);
        EXPECT_EQ(app.box_sound, c.index_after);
        EXPECT_EQ(edit_buffer(), c.after);
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

TEST_F(BoxOptions, PressesBesideTheSoundArrowsChangeNothing) {
    const int presses[][2] = {{462, 110}, {477, 110}, {470, 99}, {470, 119}, {735, 110}, {748, 110}, {740, 119}};
    const std::vector<uint8_t> content = {'A', 0x1E, 0x29, 0x0B, 'B'};
    for (const auto& p : presses) {
        set_edit_buffer(content);
        app.box_sound = 3;
        box_options_press(panel_context(), p[0], p[1]);
        EXPECT_EQ(app.box_sound, 3u) << p[0] << "," << p[1];
        EXPECT_EQ(edit_buffer(), content);
        EXPECT_EQ(ed.dirty, DirtyClean);
    }
}

TEST_F(BoxOptions, SetSoundWithoutACodeToReplaceOrRemoveChangesNothing) {
    for (SoundMode mode : {SoundReplace, SoundRemove}) {
        set_edit_buffer(bytes("Hello"));
        ed.dirty = DirtyClean;
        set_sound(0, 7, mode);
        EXPECT_EQ(edit_buffer(), bytes("Hello"));
        EXPECT_EQ(ed.dirty, DirtyClean);
    }
}

// A 0x1E whose id bytes would lie on the buffer's end (never made by the
// editor, but possible from damaged data) must not overwrite the 0xFF.
TEST_F(BoxOptions, SetSoundKeepsTheBufferEndOfATruncatedCode) {
    set_edit_buffer({'A', 0x1E, 0x29});
    ed.EditBuffer[4] = 0x77;
    set_sound(0, 5, SoundReplace);
    EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{'A', 0x1E, 0x29}));
    EXPECT_EQ(ed.EditBuffer[3], EndOfBuffer);
}

// The inserted code opens the box wherever the text cursor stands.
// The code goes in at the given position, and a text cursor behind it moves
// with its character: left in place it would stand on the code's id bytes,
// where typing inserts nothing.
TEST_F(BoxOptions, InsertedSoundCodeGoesToTheGivenPosition) {
    struct Case {
        uint32_t cursor_before, cursor_after;
    };
    for (const Case c : {Case{3, 6}, Case{5, 8}, Case{2, 2}, Case{1, 1}}) {
        set_edit_buffer(bytes("Hello"));
        ed.cursor = c.cursor_before;
        set_sound(2, 1, SoundInsert);
        EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{'H', 'e', 0x1E, 0x38, 0x80, 'l', 'l', 'o'}));
        EXPECT_EQ(ed.cursor, c.cursor_after) << "cursor was " << c.cursor_before;
    }
    // Typing right after the insertion lands in front of the same character.
    set_edit_buffer(bytes("ab"));
    ed.cursor = 1;
    set_sound(0, 0, SoundInsert);
    edit_insert(ed.cursor, 'z');
    EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{0x1E, 0x28, 0xD8, 'a', 'z', 'b'}));
}

//---- Location and type ---------------------------------------------------------

struct ChoiceCase {
    int x, y;
    int expected;   // -1: unchanged
};

TEST_F(BoxOptions, LocationPresses) {
    const ChoiceCase cases[] = {
        {448, 162, 0x00}, {504, 180, 0x00}, {447, 170, -1}, {505, 170, -1}, {552, 170, 0x23}, {602, 170, 0x23},
        {603, 170, -1},   {653, 170, 0x11}, {681, 170, 0x11}, {682, 170, -1}, {600, 161, -1}, {600, 181, -1},
    };
    for (const ChoiceCase& c : cases) {
        ed.box_position = 0x05;
        ed.dirty = DirtyClean;
        box_options_press(panel_context(), c.x, c.y);
        const int want = c.expected < 0 ? 0x05 : c.expected;
        EXPECT_EQ(ed.box_position, want) << c.x << "," << c.y;
        EXPECT_EQ(ed.dirty, c.expected < 0 ? DirtyClean : DirtyEdited) << c.x << "," << c.y;
    }
}

TEST_F(BoxOptions, MessageTypePresses) {
    const ChoiceCase cases[] = {
        // first line
        {445, 220, 0}, {480, 232, 0}, {444, 226, -1}, {481, 226, -1}, {508, 226, 1}, {532, 226, 1},
        {561, 226, 8}, {588, 226, 8}, {616, 226, 9}, {640, 226, 9}, {665, 226, 3}, {695, 226, 3},
        {723, 226, 13}, {757, 226, 13}, {758, 226, -1}, {470, 219, -1}, {470, 233, -1},
        // second line
        {448, 252, 2}, {508, 264, 2}, {538, 258, 6}, {575, 258, 6}, {604, 258, 4}, {640, 258, 4},
        {664, 258, 5}, {780, 258, 5}, {781, 258, -1}, {447, 258, -1}, {530, 258, -1}, {470, 251, -1},
        {470, 265, -1},
    };
    for (const ChoiceCase& c : cases) {
        ed.box_type = 7;   // a type without a button
        ed.dirty = DirtyClean;
        box_options_press(panel_context(), c.x, c.y);
        EXPECT_EQ(ed.box_type, c.expected < 0 ? 7 : c.expected) << c.x << "," << c.y;
        EXPECT_EQ(ed.dirty, c.expected < 0 ? DirtyClean : DirtyEdited) << c.x << "," << c.y;
    }
}

struct StyleCase {
    int x, y;
    uint8_t style_before, style_after;
    int type_after;   // -1: unchanged
};

TEST_F(BoxOptions, BoxStyleNibbleIsWrittenIntoTheTableAndOverlapsTheTypeWords) {
    const StyleCase cases[] = {
        {450, 250, 0x00, 0x40, -1},   // above the type line
        {470, 255, 0x0B, 0x4B, 2},    // on "Faint Blue"
        {490, 265, 0xF3, 0x43, -1},   // below the type line
        {491, 255, 0x00, 0x00, 2},    // "Faint Blue" outside the style region
        {449, 255, 0x00, 0x00, 2},
        {530, 250, 0x47, 0x57, -1},
        {550, 260, 0x00, 0x50, 6},    // "Varies"
        {620, 260, 0x00, 0x50, 4},    // "None"
        {700, 260, 0x00, 0x50, 5},    // "None (black text)"
        {740, 260, 0x4F, 0x5F, 5},
        {741, 260, 0x00, 0x00, 5},
        {529, 260, 0x00, 0x00, -1},
        {600, 249, 0x00, 0x00, -1},
        {600, 266, 0x00, 0x00, -1},
    };
    const Sample sample = build_sample(
        {{0, 0, 0xFE, bytes("One\xBF")}, {0, 0, 0xFE, bytes("Two\xBF")}, {0, 0, 0xFE, bytes("\xBF")}});
    for (const StyleCase& c : cases) {
        load_sample(sample);
        ed.entry_offset = 8;
        ed.box_type = 7;
        store.MessageTable[8 + 2] = c.style_before;
        std::vector<uint8_t> table = store.MessageTable;
        box_options_press(panel_context(), c.x, c.y);
        table[8 + 2] = c.style_after;
        EXPECT_EQ(store.MessageTable, table) << c.x << "," << c.y;
        EXPECT_EQ(ed.box_type, c.type_after < 0 ? 7 : c.type_after) << c.x << "," << c.y;
        // The nibble needs no commit: the press alone does not dirty the box.
        EXPECT_EQ(ed.dirty, c.type_after < 0 ? DirtyClean : DirtyEdited) << c.x << "," << c.y;
    }
}

TEST_F(BoxOptions, BoxStyleSurvivesNavigationWhileTheTypeDoesNot) {
    load_sample(build_sample({{1, 0x11, 0x01, bytes("One\xBF")},
                              {0, 0, 0xFE, bytes("Two\xBF")},
                              {0, 0, 0xFE, bytes("\xBF")}}));
    ASSERT_EQ(ed.box_type, 1);
    box_options_press(panel_context(), 470, 255);   // "Faint Blue" and style 4
    box_options_press(panel_context(), 560, 170);   // Center
    EXPECT_EQ(ed.box_type, 2);
    EXPECT_EQ(ed.box_position, 0x23);

    go_next_message();
    reload_pass();
    go_previous_message();
    reload_pass();
    EXPECT_EQ(ed.entry_offset, 0u);
    EXPECT_EQ(ed.box_type, 1);
    EXPECT_EQ(ed.box_position, 0x11);
    EXPECT_EQ(store.MessageTable[2], 0x40);
    EXPECT_EQ(store.MessageData[0], 1);
}

TEST_F(BoxOptions, TypeAndPositionReachTheHeaderWithTheCommit) {
    load_sample(build_sample({{0x31, 0x05, 0x01, bytes("One\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    EXPECT_EQ(ed.box_type, 1);
    box_options_press(panel_context(), 700, 260);   // "None (black text)"
    box_options_press(panel_context(), 660, 170);   // Top
    ed.reload = 1;
    reload_pass();
    EXPECT_EQ(store.MessageData[0], 5);
    EXPECT_EQ(store.MessageData[1], 0x11);
    EXPECT_EQ(ed.box_type, 5);
}

}  // namespace
