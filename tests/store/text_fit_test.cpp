// Boxes, drawn line widths and code counts of a text (store/text_fit.h):
// the boxes against the editor's own box scan on random texts, the widths
// and the room of a line against the renderer's numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "store/script.h"
#include "store/store.h"
#include "store/text_fit.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

uint32_t room_for(uint8_t type_byte, uint8_t icon) {
    uint8_t header[MessageHeaderSize] = {type_byte, 0x00, icon};
    return line_room(header);
}

// The renderer starts every line at x 81, at 121 past an icon, at 97 past an
// icon in box types 6 and 13; the pen may end a line at x 352.
TEST(TextFit, RoomRunsFromTheLineStartToTheBoxsTextEdge) {
    struct Case {
        uint8_t type_byte, icon;
        uint32_t line_start;
    } cases[] = {
        {0x00, 0xFE, 81},  {0x00, 0xFF, 81},  {0x06, 0xFE, 81},  {0x00, 0x00, 121}, {0x00, 0xFD, 121},
        {0x09, 0x10, 121}, {0x06, 0x01, 97},  {0x0D, 0x01, 97},  {0x3D, 0x01, 97},  {0x36, 0xFE, 81},
    };
    for (const Case& c : cases)
        EXPECT_EQ(room_for(c.type_byte, c.icon), 352 - c.line_start)
            << "type byte " << int(c.type_byte) << ", icon " << int(c.icon);
}

// Widths: W is 14 pixels, i 3, the space 7, 0x16 advances 16.
TEST(TextFit, LinesWiderThanTheRoomAreFoundWithTheirPlace) {
    const Bytes twenty_w = text_of(std::string(20, 'W'));  // 280 pixels
    EXPECT_TRUE(find_wide_lines(twenty_w, 280).empty());
    const std::vector<WideLine> one = find_wide_lines(twenty_w, 279);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].width, 280u);

    // Second line of the second box; the first box's lines and the box end
    // run do not count into it.
    Bytes t = text_of("iii");
    t.push_back(NewLine);
    t.insert(t.end(), {'W', 'W', AddedBoxEnd, 0x10});
    t.insert(t.end(), {'a', NewLine});
    const size_t second_line = t.size();
    t.insert(t.end(), {'W', 'W', 'W', FaceGlyph, ' '});  // 42 + 16 + 7
    const std::vector<WideLine> w = find_wide_lines(t, 64);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].box, 1u);
    EXPECT_EQ(w[0].line, 1u);
    EXPECT_EQ(w[0].first_byte, second_line);
    EXPECT_EQ(w[0].width, 65u);
}

TEST(TextFit, CodesThatDrawNothingTakeNoRoom) {
    struct Case {
        const char* what;
        Bytes text;
        uint32_t width;
    } cases[] = {
        {"colour codes", {0x01, 'W', 0x00, 'W'}, 28},
        {"a sound code with letters as its id", {'W', SoundCode, 'W', 'W'}, 14},
        {"a hidden code with letters as its arguments", {0x1B, 'W', 'W', 'W'}, 14},
        {"bytes without a glyph", {0x09, 0xC0, 0xD3, 'W'}, 14},
        {"0x0C stops the drawing of the box", {'W', DrawStopCode, 'W', 'W'}, 14},
    };
    for (const Case& c : cases) {
        const std::vector<WideLine> w = find_wide_lines(c.text, 0);
        ASSERT_EQ(w.size(), 1u) << c.what;
        EXPECT_EQ(w[0].width, c.width) << c.what;
    }
}

TEST(TextFit, CodesAreCountedAsTheNotationShowsThem) {
    struct Case {
        const char* what;
        Bytes text;
        uint32_t box_ends, colours;
    } cases[] = {
        {"plain text", text_of("Hello"), 0, 0},
        {"colours and box ends", {0x01, 'a', 0x00, AddedBoxEnd, 0x10, 'b', 0x08}, 2, 3},
        {"a sound id of box-end and colour bytes", {SoundCode, 0x12, 0x01, 'a'}, 0, 0},
        {"a hidden code's plain arguments", {0x1C, 0x01, 0x02}, 0, 0},
        // A box end among the arguments: the code is shown byte by byte.
        {"a hidden code whose argument is a box end", {0x1C, 0x12, 0x02}, 1, 1},
        {"a hidden code cut by the end", {0x1C, 0x01}, 0, 1},
    };
    for (const Case& c : cases) {
        const CodeCounts n = count_codes(c.text);
        EXPECT_EQ(n.box_ends, c.box_ends) << c.what;
        EXPECT_EQ(n.colours, c.colours) << c.what;
    }
}

// The editor's box scan on the stored message is the reference: every box
// start it records is where split_boxes starts a box.
void expect_boxes_like_the_box_scan(const Bytes& text) {
    // Header (icon 0xFE), text, 0xBF, and zeros as room for the look-ahead.
    Bytes data(MessageHeaderSize + text.size() + 1 + 8, 0);
    data[2] = 0xFE;
    std::copy(text.begin(), text.end(), data.begin() + MessageHeaderSize);
    data[MessageHeaderSize + text.size()] = EndOfMessage;
    load_message_bytes({0x10, 0x00, 0, 0, 0x08, 0, 0, 0}, data);
    reset_edit_state();
    box_scan(0);
    const std::vector<TextBox> boxes = split_boxes(text);
    ASSERT_EQ(boxes.size(), ed.last_box + 1) << ::testing::PrintToString(text);
    for (uint32_t k = 1; k <= ed.last_box; ++k)
        EXPECT_EQ(boxes[k].begin + MessageHeaderSize, ed.BoxStarts[k]) << "box " << k << " of "
                                                                       << ::testing::PrintToString(text);
    for (size_t k = 0; k + 1 < boxes.size(); ++k) {
        EXPECT_LE(boxes[k].end, boxes[k + 1].begin);
        EXPECT_TRUE(is_box_end_code(text[boxes[k].end]));
    }
}

TEST(TextFit, BoxesAreTheBoxScansBoxes) {
    const std::vector<Bytes> edges = {
        {},
        {'a', AddedBoxEnd},                       // a lone box end before the end: one box
        {'a', AddedBoxEnd, 0x10},                 // a run before the end: a last, empty box
        {'a', AddedBoxEnd, 0x10, 'b', 0x13, 'c'},
        {SoundCode, AddedBoxEnd, AddedBoxEnd, 'a'},  // a sound id is no box end
        {0x1B, AddedBoxEnd, 'x', 'a'},            // a hidden code's argument is one
    };
    for (const Bytes& t : edges) expect_boxes_like_the_box_scan(t);

    // Random texts over the bytes that matter to the scan; only those whose
    // end the scan finds (a set read from files holds no other).
    const uint8_t alphabet[] = {'a', ' ', NewLine, SoundCode, 0x1B, 0x10, 0x12, 0x13, 0x15, 0x19, 0x0C, 0x01};
    std::mt19937 rng(20240611);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes t(rng() % 24);
        for (uint8_t& b : t) b = alphabet[rng() % sizeof alphabet];
        ErrorList errors;
        if (!check_text_end(t, {}, errors)) continue;
        expect_boxes_like_the_box_scan(t);
        ++compared;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(compared, 2000);
}

}  // namespace
