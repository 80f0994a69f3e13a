// pointer_hit_test.cpp - the renderer's hit test as a result: the pointer
// goes in as a value, and what a press or a drag landed on comes back in the
// draw's result, with the selection that hit makes shown in the same picture.
#include <gtest/gtest.h>

#include <vector>

#include "box_fixture.h"

namespace {

using namespace rt;

// "AB", NewLine, "CD" and a box end: A spans x 81..92 and B 92..100 on the
// line at y 202, C and D the line at y 218 (both edges of each included).
const std::vector<uint8_t> FirstExample = {'A', 'B', NewLine, 'C', 'D', 0x12};

int count_violet() {
    int n = 0;
    for (int y = 0; y < WindowHeight; y++)
        for (int x = 0; x < MainWidth; x++) n += at(x, y) == rgb(Violet);
    return n;
}

// Violet pixels a highlighted glyph leaves: its box, less the opaque pixels
// of the synthetic glyph's column (its set bits and the marker row).
int highlight_area(uint8_t byte) {
    const int cell = byte - 0x20;
    return glyph_width(byte) * 16 - (__builtin_popcount(cell) + 1);
}

TEST_F(BoxTest, HitTestComesBackInTheResult) {
    constexpr uint32_t None = PointerHit::None;
    struct Case {
        const char* name;
        int x, y;
        PointerState state;
        uint32_t press, drag;
        int violet;  // highlighted pixels in the same picture
    };
    const Case cases[] = {
        {"press inside B only", 95, 210, PointerPressing, 1, 1, 0},
        {"press on the column A and B share", 92, 210, PointerPressing, 0, 1, highlight_area('B')},
        {"press over nothing", 300, 300, PointerPressing, None, None, 0},
        {"drag over D", 96, 222, PointerDragging, None, 4, 0},
        {"away over A", 82, 210, PointerAway, None, None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        box = TestBox{};
        box.icon = 0xFE;
        set_box(FirstExample);
        PointerView pointer;
        pointer.x = c.x;
        pointer.y = c.y;
        pointer.state = c.state;
        pointer.shows_selection = c.state == PointerDragging;
        pointer.selection_start = pointer.selection_end = 4;
        BoxDrawing drawing;
        drawing.target = screen;
        drawing.icon_strip = icon_strip;
        drawing.pointer = &pointer;
        const TextDrawResult result = draw_box(drawing, box_view());
        EXPECT_EQ(result.hit.press_index, c.press);
        EXPECT_EQ(result.hit.drag_index, c.drag);
        EXPECT_EQ(count_violet(), c.violet);
        // The caller's pointer is the caller's: the draw worked on its own copy.
        EXPECT_EQ(pointer.state, c.state);
        EXPECT_EQ(pointer.selection_start, 4u);
        EXPECT_EQ(pointer.selection_end, 4u);
    }
}

// Without a pointer nothing is hit-tested and nothing highlighted.
TEST_F(BoxTest, NoPointerNoHit) {
    box.icon = 0xFE;
    set_box(FirstExample);
    const TextDrawResult result = draw_box();
    EXPECT_EQ(result.hit.press_index, PointerHit::None);
    EXPECT_EQ(result.hit.drag_index, PointerHit::None);
    EXPECT_EQ(count_violet(), 0);
}

}  // namespace
