// box_marks_test.cpp - what the main window says about the box beyond the
// game's picture of it: the red marks on lines that will not fit, the box
// counter beside the arrows, and the go-to field in the message id's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "store/text_fit.h"

namespace {

using namespace rt;
using Bytes = std::vector<uint8_t>;

const Rgb White = rgb(0xFFFFFF), Red = rgb(0xFF0000), Cyan = rgb(0x00FFFF);

//-----------------------------------------------------------------------------
// Overflow marks
//-----------------------------------------------------------------------------
// A mark is a 3 x 10 red bar at x 44, in the box's left margin, 3 rows
// below the top of its line; the fifth line's place stands for every line
// past the fourth.

constexpr int MarkX = 44, MarkTop = 3, MarkWidth = 3, MarkHeight = 10;

Bytes repeat(uint8_t b, int n) { return Bytes(static_cast<size_t>(n), b); }
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const Bytes NL = {NewLine};
const Bytes BoxEnd = {0x12};

// Marked line slots, read off the window: slot k is the line at y0 + 16 k.
std::vector<int> marked_slots(int y0) {
    std::vector<int> slots;
    for (int slot = 0; slot < 7; ++slot) {
        const int y = y0 + 16 * slot + MarkTop;
        if (y + MarkHeight > 340) break;
        if (at(MarkX + 1, y + MarkHeight / 2) == Red) slots.push_back(slot);
    }
    return slots;
}

struct OverflowCase {
    const char* name;
    Bytes box;
    uint8_t icon;
    uint8_t box_type;
    int first_line_y;
    std::vector<int> marked;
};

TEST_F(RenderTest, OverflowMarksByTheTable) {
    // W is 14 wide, r 5, t 6, M 12; a line may reach x 352. Without an icon
    // lines start at 81, with one at 121, with one in a light box at 97.
    const OverflowCase cases[] = {
        {"19 W fit (to 347)", join({repeat('W', 19), BoxEnd}), 0xFE, 0, 210, {}},
        {"20 W do not (to 361)", join({repeat('W', 20), BoxEnd}), 0xFE, 0, 210, {0}},
        {"exactly to 352 fits", join({repeat('W', 19), {'r'}, BoxEnd}), 0xFE, 0, 210, {}},
        {"one pixel more does not", join({repeat('W', 19), {'t'}, BoxEnd}), 0xFE, 0, 210, {0}},
        {"an icon leaves less room", join({repeat('W', 16), BoxEnd}), 0x01, 0, 210, {}},
        {"an icon and one M more", join({repeat('W', 16), {'M'}, BoxEnd}), 0x01, 0, 210, {0}},
        {"a light box's icon indents less", join({repeat('W', 18), BoxEnd}), 0x01, 6, 210, {}},
        {"a light box's line too wide", join({repeat('W', 19), BoxEnd}), 0x01, 6, 210, {0}},
        {"the face advances a whole cell", join({repeat(FaceGlyph, 18), BoxEnd}), 0xFE, 0, 210, {0}},
        {"codes take no room",
         join({repeat('W', 19), {0x01, SoundCode, 0x69, 0x03, 0x00, 0x0A, 0x1B, 'W', 'W'}, BoxEnd}), 0xFE, 0,
         210, {}},
        {"the second of three lines", join({{'A'}, NL, repeat('W', 20), NL, {'C'}, BoxEnd}), 0xFE, 0, 194, {1}},
        {"four lines fit", join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, BoxEnd}), 0xFE, 0, 186, {}},
        {"a newline before the box end starts no line",
         join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, BoxEnd}), 0xFE, 0, 186, {}},
        {"a fifth line", join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {'E'}, BoxEnd}), 0xFE, 0, 178, {4}},
        {"a fifth line of a colour code alone",
         join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {0x01}, BoxEnd}), 0xFE, 0, 178, {4}},
        {"six lines: one mark below the fourth",
         join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {'E'}, NL, {'F'}, BoxEnd}), 0xFE, 0, 178, {4}},
        {"wide first and sixth lines",
         join({repeat('W', 20), NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {'E'}, NL, repeat('W', 20), BoxEnd}), 0xFE,
         0, 178, {0, 4}},
        {"the text after a draw stop is not drawn", join({{'A', DrawStopCode}, repeat('W', 20), BoxEnd}), 0xFE,
         0, 210, {}},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        reset_edit_state();
        ed.icon = c.icon;
        ed.box_type = c.box_type;
        set_box(c.box);
        const std::vector<uint8_t> before(ed.EditBuffer, ed.EditBuffer + c.box.size() + 1);
        draw_box();
        EXPECT_EQ(marked_slots(c.first_line_y), c.marked);
        // Only a warning: the text stays as it is.
        EXPECT_EQ(std::vector<uint8_t>(ed.EditBuffer, ed.EditBuffer + c.box.size() + 1), before);
    }
}

// The editor's marks and the console tools' warnings come from one rule:
// for every text the lines find_unfit_lines names (what inktool import,
// check and po-import warn of) are the lines the editor marks, and both are
// the lines expected. W is 14 wide, r 5, t 6, the space 7, I 3, # 8; the
// room is 271 pixels without an icon, 231 beside one, 255 beside one in a
// light box.
TEST_F(RenderTest, OverflowMarksAndToolWarningsFollowOneRule) {
    struct FitCase {
        const char* name;
        Bytes text;       // one box: the message's text without its 0xBF
        uint8_t icon, box_type;
        std::vector<int> lines;   // slots: lines 0 to 3, 4 for any line beyond
    };
    const FitCase cases[] = {
        {"exactly at the limit", join({repeat('W', 19), {'r'}}), 0xFE, 0, {}},
        {"one pixel over", join({repeat('W', 19), {'t'}}), 0xFE, 0, {0}},
        {"beside an icon, at the limit", join({repeat('W', 16), {' '}}), 0x01, 0, {}},
        {"beside an icon, one pixel over", join({repeat('W', 16), {'#'}}), 0x01, 0, {0}},
        {"beside an icon in a light box", join({repeat('W', 18), {'I'}}), 0x01, 6, {}},
        {"beside an icon in a light box, over", join({repeat('W', 18), {'I', 'I'}}), 0x01, 13, {0}},
        {"an icon number without a picture still indents", join({repeat('W', 17)}), 0xFD, 0, {0}},
        {"four lines", join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}}), 0xFE, 0, {}},
        {"five lines", join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {'E'}}), 0xFE, 0, {4}},
        {"a fifth line of a sound code alone",
         join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {SoundCode, 0x69, 0x03}}), 0xFE, 0, {4}},
        {"colour and sound codes take no width",
         join({{0x01}, repeat('W', 19), {0x00, SoundCode, 0x69, 0x03, 'r', 0x05}}), 0xFE, 0, {}},
        {"and with them one pixel over", join({{0x01}, repeat('W', 19), {SoundCode, 0x69, 0x03, 't'}}), 0xFE, 0,
         {0}},
        {"a wide third line", join({{'A'}, NL, {'B'}, NL, repeat('W', 20)}), 0xFE, 0, {2}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t header[MessageHeaderSize] = {c.box_type, 0x00, c.icon};
        std::vector<int> warned;
        for (const WideLine& w : find_unfit_lines(c.text, header)) {
            EXPECT_EQ(w.box, 0u);
            const int slot = w.line < BoxLinesShown ? static_cast<int>(w.line) : static_cast<int>(BoxLinesShown);
            if (std::find(warned.begin(), warned.end(), slot) == warned.end()) warned.push_back(slot);
        }
        EXPECT_EQ(warned, c.lines);

        clear();
        reset_edit_state();
        ed.icon = c.icon;
        ed.box_type = c.box_type;
        set_box(c.text);
        draw_box();
        const int lines = static_cast<int>(std::count(c.text.begin(), c.text.end(), NewLine));
        EXPECT_EQ(marked_slots(210 - 8 * std::min(lines, 4)), c.lines);
    }
}

TEST_F(RenderTest, OverflowMarkIsASmallRedBarInTheBoxsLeftMargin) {
    ed.icon = 0xFE;
    set_box(join({repeat('W', 22), BoxEnd}));
    draw_box();
    for (int y = 205; y <= 228; ++y)
        for (int x = 38; x <= 52; ++x) {
            const bool inside = x >= MarkX && x < MarkX + MarkWidth && y >= 210 + MarkTop &&
                                y < 210 + MarkTop + MarkHeight;
            if (inside)
                EXPECT_EQ(at(x, y), Red) << x << "," << y;
            else
                EXPECT_NE(at(x, y), Red) << x << "," << y;
        }
}

// The marks go beside the text, never over it: drawn with and without them,
// the box differs only in red pixels, and nowhere that the text, its
// highlight, its cursor or the icon changed. The embedded font is used, as
// its glyphs cover far more of their cells than the synthetic one's.
using Picture = std::vector<Rgb>;

Picture take_picture() {
    Picture p;
    p.reserve(400 * 340);
    for (int y = 0; y < 340; ++y)
        for (int x = 0; x < 400; ++x) p.push_back(at(x, y));
    return p;
}

Picture draw_box_picture(bool marks) {
    clear();
    draw_box(81, 202, marks);
    return take_picture();
}

struct CoverCase {
    const char* name;
    Bytes box;
    uint8_t icon;
    uint8_t box_type;
    uint32_t selection_end;   // 0: no selection
    uint32_t cursor;
};

TEST_F(RenderTest, OverflowMarksLeaveEveryPixelOfTheTextAsItIs) {
    set_font_source(nullptr);
    const Bytes five_lines = join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, repeat('W', 21), BoxEnd});
    const CoverCase cases[] = {
        {"a line past the window's edge", join({repeat('W', 30), BoxEnd}), 0xFE, 0, 0, 0},
        {"a line just past the box", join({repeat('W', 20), {'r', 'r'}, BoxEnd}), 0xFE, 0, 0, 0},
        {"that line selected", join({repeat('W', 30), BoxEnd}), 0xFE, 0, 30, 0},
        {"the cursor past the box", join({repeat('W', 30), BoxEnd}), 0xFE, 0, 0, 20},
        {"a wide fifth line", five_lines, 0xFE, 0, 0, 0},
        {"a wide fifth line selected", five_lines, 0xFE, 0, static_cast<uint32_t>(five_lines.size() - 1), 0},
        {"six lines, the last past the box",
         join({{'A'}, NL, {'B'}, NL, {'C'}, NL, {'D'}, NL, {'E'}, NL, repeat('M', 30), BoxEnd}), 0xFE, 0, 0, 0},
        {"lines past the window's bottom", join({repeat('W', 25), NL, NL, NL, NL, NL, NL, NL, NL, repeat('W', 25),
                                                  BoxEnd}),
         0xFE, 0, 0, 0},
        {"a dark box with an icon", join({repeat('W', 25), BoxEnd}), 0x01, 0, 0, 0},
        {"a light box with an icon", join({repeat('W', 25), BoxEnd}), 0x01, 6, 0, 0},
        {"a light box's wide fifth line", five_lines, 0x01, 13, 0, 0},
    };
    const Rgb ground = rgb(Ground);
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_edit_state();
        ed.icon = c.icon;
        ed.box_type = c.box_type;
        ed.cursor = c.cursor;
        app.mouse = TextPointer{};
        if (c.selection_end != 0) app.mouse = TextPointer{-1, -1, MouseReleased, 0, c.selection_end};
        set_box(c.box);
        const Picture without = draw_box_picture(false);
        const Picture with = draw_box_picture(true);
        int marked = 0, covered = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            if (with[i] == without[i]) continue;
            ++marked;
            EXPECT_EQ(with[i], Red) << "at " << i % 400 << "," << i / 400;
            if (without[i] != ground) ++covered;
        }
        EXPECT_GT(marked, 0) << "the box has a line that does not fit";
        EXPECT_EQ(covered, 0) << "pixels of the text, its highlight, cursor or icon drawn over";
    }
}

// Program strings are never the box: a label as long as any draws no mark.
TEST_F(RenderTest, ProgramStringsGetNoMark) {
    draw_program_string(repeat('W', 25), 81, 210);
    EXPECT_TRUE(marked_slots(210).empty());
}

//-----------------------------------------------------------------------------
// The box counter
//-----------------------------------------------------------------------------

TEST_F(RenderTest, BoxCounterSaysWhichBoxOfHowMany) {
    struct Case {
        uint32_t loaded, last;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Box 1/1"}, {1, 2, "Box 2/3"}, {2, 2, "Box 3/3"}, {0, 9, "Box 1/10"}, {255, 399, "Box 256/400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear();
        ed.loaded_box = c.loaded;
        ed.last_box = c.last;
        draw_box_arrows();
        Rgb colour;
        EXPECT_EQ(read_text(240, 272, 20, &colour), c.text);
        EXPECT_TRUE(Near(colour, White));
    }
}

// The counter follows the box shown, like the arrows: a box chosen in this
// pass shows from the next one on.
TEST_F(RenderTest, BoxCounterFollowsTheLoadedBoxNotTheChosenOne) {
    ed.loaded_box = 0;
    ed.box_index = 1;
    ed.last_box = 1;
    draw_box_arrows();
    EXPECT_EQ(read_text(240, 272, 20), "Box 1/2");
}

//-----------------------------------------------------------------------------
// The go-to field
//-----------------------------------------------------------------------------

int text_width(const std::string& s) {
    int w = 0;
    for (char c : s) w += glyph_width(static_cast<uint8_t>(c));
    return w;
}

TEST_F(RenderTest, GoToFieldShowsTheDigitsAsTypedInCyan) {
    struct Case {
        const char* digits;
        bool not_found;
        const char* shown;     // the characters drawn after "Message ID: "
        const char* notice;    // the red part
    };
    const Case cases[] = {
        {"", false, "_", ""},          {"1a", false, "1a_", ""},      {"0A5c", false, "0A5c", ""},
        {"beef", true, "beef", " none"}, {"12", true, "12", " none"},
    };
    const std::string prefix = "Message ID: ";
    const int digits_x = 65 + text_width(prefix);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        clear();
        ed.message_id = 0x1234;
        app.go_to = GoToField{true};
        std::snprintf(app.go_to.digits, sizeof app.go_to.digits, "%s", c.digits);
        app.go_to.length = static_cast<uint8_t>(std::string(c.digits).size());
        app.go_to.not_found = c.not_found;
        draw_message_id();
        Rgb colour;
        EXPECT_EQ(read_text(65, 272, prefix.size(), &colour), prefix);
        EXPECT_TRUE(Near(colour, White));
        const std::string shown = c.shown;
        EXPECT_EQ(read_text(digits_x, 272, shown.size() + 1, &colour), shown + (c.not_found ? "<colour changed>" : ""));
        EXPECT_TRUE(Near(colour, Cyan));
        if (c.not_found) {
            EXPECT_EQ(read_text(digits_x + text_width(shown), 272, 10, &colour), c.notice);
            EXPECT_TRUE(Near(colour, Red));
        }
    }
    // Closed, the line is the message id again.
    clear();
    app.go_to = GoToField{};
    draw_message_id();
    EXPECT_EQ(read_text(65, 272, 20), "Message ID: 1234");
}

// The field stays clear of the box counter whatever is typed into it.
TEST_F(RenderTest, GoToFieldEndsBeforeTheBoxCounter) {
    int widest_digit = 0;
    for (char c : std::string("0123456789abcdefABCDEF")) widest_digit = std::max<int>(widest_digit, glyph_width(c));
    const int end = 65 + text_width("Message ID: ") + 4 * widest_digit + text_width(" none");
    EXPECT_LT(end, 240);
}

}  // namespace
