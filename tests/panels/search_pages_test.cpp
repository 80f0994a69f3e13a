// search_pages_test.cpp - a result list longer than the Search panel shows:
// pages of 88 labels, the "N results" line and the two page arrows, drawn
// with the synthetic font of the render tests so every label can be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "panels/panels.h"
#include "render/render_fixture.h"

namespace {

using namespace rt;

constexpr uint32_t DownColour = 0x0000F0, UpColour = 0x00F000, SquareColour = 0xF00000;
constexpr int UpArrowX = 776, UpArrowY = 298, DownArrowX = 776, DownArrowY = 322;

class SearchPages : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        app.screen = SDL_SetVideoMode(WideWidth, WindowHeight, 32, 0);
        ASSERT_NE(app.screen, nullptr);
        clear();
        arrows = make_rgba(48, 16);
        fill_rgba(arrows, 0, 0, 16, 16, DownColour);
        fill_rgba(arrows, 16, 0, 16, 16, UpColour);
        fill_rgba(arrows, 32, 0, 16, 16, SquareColour);
        app.images.box_arrows = arrows;
        app.panel = SearchPanel;
        reset_search();
        ed.entry_offset = 0;
    }
    void TearDown() override {
        app.images.box_arrows = nullptr;
        SDL_FreeSurface(arrows);
        reset_search();
    }
    // Results at table offsets 0x100, 0x108, ...
    static void results(uint32_t count) {
        search.results.clear();
        for (uint32_t i = 0; i < count; ++i) search.results.push_back(0x100 + 8 * i);
    }
    static std::string label(uint32_t record) {
        char s[16];
        std::snprintf(s, sizeof s, "%04X", static_cast<unsigned>(record));
        return s;
    }
    // The label in slot j of the page shown: where result j of a whole list
    // stands.
    static int slot_x(int j) { return 416 + 45 * (j % 8); }
    static int slot_y(int j) { return 88 + 24 * (j / 8); }
    static std::string slot_text(int j) { return read_text(slot_x(j), slot_y(j), 4); }
    static void redraw() {
        clear();
        draw_search(panel_context());
    }

    SDL_Surface* arrows = nullptr;
};

TEST_F(SearchPages, AListThatFitsHasNoPages) {
    results(88);
    redraw();
    for (int j = 0; j < 88; j += 7) EXPECT_EQ(slot_text(j), label(0x100 + 8 * j)) << j;
    EXPECT_EQ(slot_text(87), label(0x100 + 8 * 87));
    EXPECT_EQ(at(UpArrowX + 8, UpArrowY + 8), rgb(Ground));
    EXPECT_EQ(at(DownArrowX + 8, DownArrowY + 8), rgb(Ground));
    EXPECT_EQ(read_text(560, 64, 12), "");
    // A press where the arrows would be changes nothing.
    search_press(panel_context(), DownArrowX + 8, DownArrowY + 8);
    EXPECT_EQ(search.result_page, 0u);
}

TEST_F(SearchPages, ALongerListIsShown88ToAPage) {
    results(200);
    struct Step {
        int press_x, press_y;     // 0: no press before drawing
        uint32_t page;
        uint32_t first, shown;    // results on the page
        bool up;                  // the up arrow is drawn
        uint32_t down;            // the down arrow's cell colour
    };
    const Step steps[] = {
        {0, 0, 0, 0, 88, false, DownColour},
        {UpArrowX + 8, UpArrowY + 8, 0, 0, 88, false, DownColour},       // no page before the first
        {DownArrowX, DownArrowY, 1, 88, 88, true, DownColour},           // corners are inside
        {DownArrowX + 16, DownArrowY + 16, 2, 176, 24, true, SquareColour},
        {DownArrowX + 8, DownArrowY + 8, 2, 176, 24, true, SquareColour}, // none after the last
        {UpArrowX + 16, UpArrowY, 1, 88, 88, true, DownColour},
        {UpArrowX - 1, UpArrowY + 8, 1, 88, 88, true, DownColour},       // just beside: nothing
        {DownArrowX + 8, DownArrowY + 17, 1, 88, 88, true, DownColour},
        {UpArrowX, UpArrowY + 16, 0, 0, 88, false, DownColour},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("press at " + std::to_string(s.press_x) + "," + std::to_string(s.press_y));
        if (s.press_x) search_press(panel_context(), s.press_x, s.press_y);
        EXPECT_EQ(search.result_page, s.page);
        redraw();
        for (uint32_t j = 0; j < s.shown; j += 5) EXPECT_EQ(slot_text(j), label(0x100 + 8 * (s.first + j))) << j;
        EXPECT_EQ(slot_text(s.shown - 1), label(0x100 + 8 * (s.first + s.shown - 1)));
        if (s.shown < 88) {
            EXPECT_EQ(slot_text(s.shown), "");
        }
        Rgb colour;
        EXPECT_EQ(read_text(560, 64, 12, &colour), "200 results");
        EXPECT_TRUE(Near(colour, rgb(0xFFFFFF)));
        EXPECT_TRUE(Near(at(UpArrowX + 8, UpArrowY + 8), s.up ? rgb(UpColour) : rgb(Ground)));
        EXPECT_TRUE(Near(at(DownArrowX + 8, DownArrowY + 8), rgb(s.down)));
        // The arrows stand clear of the labels' last column.
        EXPECT_EQ(at(UpArrowX - 1, UpArrowY + 8), rgb(Ground));
    }
}

// A press on a label opens the result shown there, on whichever page.
TEST_F(SearchPages, APressOpensTheResultOfThePageShown) {
    results(300);
    search.result_page = 3;   // results 264..299
    struct Case {
        int j;
        int dx, dy;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{35, 30, 16}, Case{9, 15, 8}}) {
        SCOPED_TRACE(c.j);
        ed.entry_offset = 0;
        ed.reload = false;
        search_press(panel_context(), slot_x(c.j) + c.dx, slot_y(c.j) + c.dy);
        EXPECT_EQ(ed.entry_offset, 0x100u + 8u * (264u + c.j));
        EXPECT_TRUE(ed.reload);
    }
    // The slots past the last result of the page open nothing.
    ed.entry_offset = 0;
    ed.reload = false;
    search_press(panel_context(), slot_x(36), slot_y(36));
    EXPECT_EQ(ed.entry_offset, 0u);
    EXPECT_FALSE(ed.reload);
}

// The current record is yellow on whatever page it appears.
TEST_F(SearchPages, TheCurrentRecordIsYellowOnItsPage) {
    results(100);
    ed.entry_offset = 0x100 + 8 * 95;
    search.result_page = 1;
    redraw();
    EXPECT_EQ(slot_text(7), label(ed.entry_offset));
    EXPECT_TRUE(Near(glyph_colour(slot_x(7), slot_y(7)), rgb(0xFFFF00)));
    EXPECT_TRUE(Near(glyph_colour(slot_x(6), slot_y(6)), rgb(0xFFFFFF)));
}

// A new search, and the start of a run, begin at the first page.
TEST_F(SearchPages, ANewSearchStartsAtTheFirstPage) {
    results(200);
    search.result_page = 2;
    uint8_t text[SearchTextSize] = "nothing";
    search_messages(text);
    EXPECT_EQ(search.result_page, 0u);
    search.result_page = 1;
    reset_search();
    EXPECT_EQ(search.result_page, 0u);
}

// Any button pages, the wheel included: a press is a press.
TEST_F(SearchPages, EveryButtonPresses) {
    results(200);
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELDOWN}) {
        SCOPED_TRACE(int(button));
        search.result_page = 0;
        app.scale = MinScale;
        app.go_to = GoToField{};
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.x = DownArrowX + 4;
        e.button.y = DownArrowY + 4;
        dispatch_event(e);
        EXPECT_EQ(search.result_page, 1u);
    }
}

}  // namespace
