// render_fixture.h - what the window's drawing tests share: the window under
// the dummy video driver with the synthetic font and icon strip of
// render_box/pixels.h, and the editor's box drawn from its edit state.
//
// The synthetic font keeps the tests independent of the artwork. In every
// cell n, column 0 carries n in rows 0..7 (bit i in row i: opaque white when
// set, transparent when clear) and row 8 is always opaque white. So at a
// glyph's pen position the pixels tell which cell was drawn, and the row-8
// pixel shows the text colour, since tinting turns 255 into the colour's
// channel exactly. Rows 9..15 of column 0 stay transparent, which leaves room
// to see a cursor line drawn at the same column. Cell 59 carries the cursor
// stroke at x 146 (its column 2), rows 80..93, as the real font does.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/app.h"
#include "render_box/pixels.h"
#include "render/render.h"
#include "store/store.h"

namespace rt {

// The bytes drawn on the window from (x, y) onwards (read_text_on).
inline std::string read_text(int x, int y, size_t count, Rgb* colour = nullptr) {
    return read_text_on(app.screen, x, y, count, colour);
}

inline void clear() {
    SDL_FillRect(app.screen, nullptr,
                 SDL_MapRGB(app.screen->format, (Ground >> 16) & 0xFF, (Ground >> 8) & 0xFF, Ground & 0xFF));
}
inline Rgb at(int x, int y) { return pixel(app.screen, x, y); }
inline int cell(int x, int y) { return cell_at(app.screen, x, y); }
inline Rgb glyph_colour(int x, int y) { return glyph_colour(app.screen, x, y); }

// Puts a box text (its 0xFF added) into the edit buffer.
inline void set_box(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) std::memcpy(ed.EditBuffer, bytes.data(), bytes.size());
    ed.EditBuffer[bytes.size()] = EndOfBuffer;
}
// The source-mode-2 call of the frame loop; `marks` off leaves out the
// overflow marks.
inline void draw_box(int x = 81, int y = 202, bool marks = true) {
    draw_edit_box({static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0}, marks);
}
inline void draw_program_string(const std::vector<uint8_t>& bytes, int x, int y, bool fixed = false,
                                bool option_list = false) {
    std::vector<uint8_t> s = bytes;
    s.push_back(0);
    TextDrawRequest r;
    r.position = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    r.target = app.screen;
    r.source_mode = SourceProgramString;
    r.text = s.data();
    r.fixed_advance = fixed;
    r.option_list_mode = option_list;
    r.box_type = ed.box_type;   // the message on show
    draw_text(r);
}

// The window under the dummy driver, opened once per test program; the
// synthetic font and icon strip are put in place for every test.
// An index past any text: no cursor is drawn for it.
constexpr uint32_t UndrawnCursor = EditBufferSize + 1;

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        app.screen = SDL_SetVideoMode(400, 340, 32, 0);
        ASSERT_NE(app.screen, nullptr) << SDL_GetError();
        ASSERT_EQ(app.screen->format->BytesPerPixel, 4);
        font = make_test_font();
        strip = make_test_icon_strip();
    }
    static void TearDownTestSuite() {
        set_font_source(nullptr);
        SDL_FreeSurface(font);
        SDL_FreeSurface(strip);
        font = strip = nullptr;
        app.images.icon_strip = nullptr;
    }
    void SetUp() override {
        reset_edit_state();
        // A cursor line under a glyph's first column hides which cell it is:
        // tests that read glyphs see none unless they place it.
        ed.cursor = UndrawnCursor;
        app.mouse = TextPointer{};
        font_cache_enabled = true;
        set_font_source(font);
        app.images.icon_strip = strip;
        clear();
    }

    static inline SDL_Surface* font = nullptr;
    static inline SDL_Surface* strip = nullptr;
};

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace rt
