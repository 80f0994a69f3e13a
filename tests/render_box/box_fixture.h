// box_fixture.h - the renderer's box tests without the window: a picture
// of the window's size under the dummy video driver, the synthetic font and
// icon strip of pixels.h, and a box of the tests' own (TestBox) drawn
// through draw_box as any program draws one. Nothing of the editor or the
// store is linked: what the renderer draws here depends on the BoxView and
// the request alone.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pixels.h"
#include "render/render.h"

namespace rt {

// Room for a box text and its 0xFF, as much as the editor's buffer holds.
constexpr uint32_t TestBoxSize = 4096;
// An index past any text: no cursor is drawn for it.
constexpr uint32_t UndrawnCursor = TestBoxSize + 1;

// The box under test: its text (ended by 0xFF) and the header fields the
// renderer reads, with the values a freshly reset editor has.
struct TestBox {
    uint8_t text[TestBoxSize] = {};
    uint32_t cursor = UndrawnCursor;
    uint8_t icon = 0;
    uint8_t box_type = 0;
};
inline TestBox box;
inline SDL_Surface* screen = nullptr;
inline SDL_Surface* icon_strip = nullptr;

inline void clear() {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, (Ground >> 16) & 0xFF, (Ground >> 8) & 0xFF, Ground & 0xFF));
}
inline Rgb at(int x, int y) { return pixel(screen, x, y); }
inline int cell(int x, int y) { return cell_at(screen, x, y); }
inline Rgb glyph_colour(int x, int y) { return glyph_colour(screen, x, y); }
inline std::string read_text(int x, int y, size_t count, Rgb* colour = nullptr) {
    return read_text_on(screen, x, y, count, colour);
}

// Puts a box text (its 0xFF added) into the box.
inline void set_box(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) std::memcpy(box.text, bytes.data(), bytes.size());
    box.text[bytes.size()] = EndOfBuffer;
}

inline BoxView box_view() {
    BoxView view;
    view.text = box.text;
    view.size = TestBoxSize;
    view.box_type = box.box_type;
    view.icon = box.icon;
    view.cursor = box.cursor;
    return view;
}

// The box with its icon, text and overflow marks (no tile, no pointer) with
// its lines starting at x; `marks` off leaves out the overflow marks.
inline TextDrawResult draw_box(int x = 81, int y = 202, bool marks = true) {
    BoxDrawing drawing;
    drawing.target = screen;
    drawing.place = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    drawing.icon_strip = icon_strip;
    drawing.overflow_marks = marks;
    return draw_box(drawing, box_view());
}

inline void draw_program_string(const std::vector<uint8_t>& bytes, int x, int y, bool fixed = false,
                                bool option_list = false) {
    std::vector<uint8_t> s = bytes;
    s.push_back(0);
    TextDrawRequest r;
    r.position = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    r.target = screen;
    r.source_mode = SourceProgramString;
    r.text = s.data();
    r.fixed_advance = fixed;
    r.option_list_mode = option_list;
    r.box_type = box.box_type;   // the message on show
    draw_text(r);
}

// The picture is opened once per test program; the synthetic font and icon
// strip are put in place and the box reset for every test.
class BoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        screen = SDL_SetVideoMode(MainWidth, WindowHeight, 32, 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_EQ(screen->format->BytesPerPixel, 4);
        font = make_test_font();
        icon_strip = make_test_icon_strip();
    }
    static void TearDownTestSuite() {
        set_font_source(nullptr);
        SDL_FreeSurface(font);
        SDL_FreeSurface(icon_strip);
        font = icon_strip = nullptr;
    }
    void SetUp() override {
        box = TestBox{};
        font_cache_enabled = true;
        set_font_source(font);
        clear();
    }

    static inline SDL_Surface* font = nullptr;
};

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace rt
