// Drawing of the three panels on the dummy video driver: the icon strip page
// and its cursor, the option lists' colours, the swatches and the search
// labels, read back from the window surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "assets/assets.h"
#include "panel_fixture.h"

using namespace panel_test;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

class PanelDrawing : public PanelTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        app.screen = SDL_SetVideoMode(WideWidth, WindowHeight, 32, SDL_SWSURFACE);
        ASSERT_NE(app.screen, nullptr) << SDL_GetError();
        app.images.icon_strip = decode_image(icon_strip_png, icon_strip_png_size);
        app.images.icon_cursor = decode_image(icon_cursor_png, icon_cursor_png_size);
        ASSERT_NE(app.images.icon_strip, nullptr);
        ASSERT_NE(app.images.icon_cursor, nullptr);
    }
    static void TearDownTestSuite() {
        SDL_FreeSurface(app.images.icon_strip);
        SDL_FreeSurface(app.images.icon_cursor);
        app.images.icon_strip = app.images.icon_cursor = nullptr;
        release_font_cache();
        SDL_Quit();
        app.screen = nullptr;
    }
    void SetUp() override {
        PanelTest::SetUp();
        clear();
    }
    static void clear() { SDL_FillRect(app.screen, nullptr, SDL_MapRGB(app.screen->format, 0, 0, 0)); }

    static Rgb pixel(const SDL_Surface* s, int x, int y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        Uint32 v = 0;
        std::memcpy(&v, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        Rgb c{};
        SDL_GetRGB(v, s->format, &c.r, &c.g, &c.b);
        return c;
    }
    // Counts the pixels of a rectangle of the window that satisfy `test`.
    static int count(int x0, int y0, int w, int h, const std::function<bool(Rgb)>& test) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += test(pixel(app.screen, x, y)) ? 1 : 0;
        return n;
    }
    static std::vector<Rgb> snapshot() {
        std::vector<Rgb> out;
        for (int y = 0; y < WindowHeight; ++y)
            for (int x = 0; x < WideWidth; ++x) out.push_back(pixel(app.screen, x, y));
        return out;
    }
};

bool white(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
bool yellow(Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; }
bool lit(Rgb c) { return c.r || c.g || c.b; }

// The page of the strip shown is exactly the strip's pixels from box_options.icon_scroll.
TEST_F(PanelDrawing, StripPageIsBlittedBetweenTheArrows) {
    box_options.icon_scroll = 960;
    box_options.marked_icon = 0xFE;   // its cursor stands on the last page, not this one
    draw_box_options(panel_context());

    SDL_Surface* expected = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 40, 32, app.screen->format->Rmask,
                                                 app.screen->format->Gmask, app.screen->format->Bmask, 0);
    SDL_FillRect(expected, nullptr, SDL_MapRGB(expected->format, 0, 0, 0));
    SDL_Rect page{960, 0, 320, 40};
    SDL_BlitSurface(app.images.icon_strip, &page, expected, nullptr);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb a = pixel(app.screen, 460 + x, 40 + y), b = pixel(expected, x, y);
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
    SDL_FreeSurface(expected);
    EXPECT_EQ(differing, 0);
}

// The cursor is whatever a drawing with it has more than one without it; that
// difference must lie inside the cell of the marked picture.
TEST_F(PanelDrawing, IconCursorFramesTheMarkedPictureOnlyOnItsPage) {
    struct Case {
        uint8_t marked;
        int16_t scroll;
        int cell;   // -1: no cursor on this page
    };
    const Case cases[] = {
        {0x3C, 0, 5},       // position 5
        {0x4C, 0, 0},       // position 0
        {0x05, 4800, 3},    // position 123
        {0xFE, 5120, 0},    // no picture: the No Icon cell
        {0x05, 0, -1},
    };
    for (const Case& c : cases) {
        box_options.icon_scroll = c.scroll;
        clear();
        box_options.marked_icon = c.marked;
        draw_box_options(panel_context());
        const std::vector<Rgb> with = snapshot();
        clear();
        box_options.marked_icon = c.scroll == 0 ? 0xFE : 0x4C;   // a picture on another page
        draw_box_options(panel_context());
        const std::vector<Rgb> without = snapshot();

        int inside = 0, outside = 0;
        for (int y = 0; y < WindowHeight; ++y)
            for (int x = 0; x < WideWidth; ++x) {
                const Rgb a = with[y * WideWidth + x], b = without[y * WideWidth + x];
                if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
                const bool in_cell = c.cell >= 0 && x >= 460 + 40 * c.cell && x < 500 + 40 * c.cell && y >= 40 && y < 80;
                (in_cell ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0) << int(c.marked) << " on " << c.scroll;
        if (c.cell >= 0) {
            EXPECT_GT(inside, 0) << int(c.marked) << " on " << c.scroll;
        }
    }
}

// Every sound's name is drawn between the "<" and ">" of its line, clear of
// both, with its middle near the middle between them: the name's leading
// blanks are what centre it, so a name with blanks missing or too many
// shows off to one side or runs into an arrow.
TEST_F(PanelDrawing, EverySoundNameSitsCentredBetweenItsArrows) {
    constexpr int Top = 100, Rows = 18;
    constexpr int BackRight = 471, ForwardLeft = 737;   // the arrows' inner columns
    constexpr int Middle = (BackRight + ForwardLeft) / 2;
    constexpr int MostOffCentre = 24;                   // under four blanks
    // The arrows' columns, drawn with a short name that keeps well clear.
    const auto arrows = [] {
        std::vector<Rgb> cols;
        for (int y = Top; y < Top + Rows; ++y) {
            for (int x = 456; x <= 480; ++x) cols.push_back(pixel(app.screen, x, y));
            for (int x = ForwardLeft; x <= 752; ++x) cols.push_back(pixel(app.screen, x, y));
        }
        return cols;
    };
    app.box_sound = SoundCount;   // "No Sound"
    draw_box_options(panel_context());
    const std::vector<Rgb> clear_arrows = arrows();
    for (uint32_t k = 0; k <= SoundCount; ++k) {
        SCOPED_TRACE(SoundTable.names[k]);
        clear();
        app.box_sound = k;
        draw_box_options(panel_context());
        const std::vector<Rgb> now = arrows();
        EXPECT_TRUE(std::equal(now.begin(), now.end(), clear_arrows.begin(), [](Rgb a, Rgb b) {
            return a.r == b.r && a.g == b.g && a.b == b.b;
        })) << "the name touches an arrow";
        int left = -1, right = -1;
        for (int x = BackRight + 1; x < ForwardLeft; ++x)
            if (count(x, Top, 1, Rows, lit) > 0) {
                if (left < 0) left = x;
                right = x;
            }
        ASSERT_GE(left, 0) << "nothing drawn between the arrows";
        EXPECT_LE(std::abs((left + right) / 2 - Middle), MostOffCentre) << left << " to " << right;
    }
}

// In box types 6 and 13 a colour reset turns program strings black; the
// option lists must stay white after their highlighted word.
TEST_F(PanelDrawing, OptionListsStayWhiteBehindTheHighlightInBlackTextBoxTypes) {
    ed.box_type = 6;
    ed.box_position = 0x00;   // Bottom highlighted, then Center and Top
    draw_box_options(panel_context());
    EXPECT_GT(count(440, 164, 100, 16, yellow), 0);        // " Bottom"
    EXPECT_GT(count(555, 164, 140, 16, white), 0);         // "Center" and "Top"
    EXPECT_EQ(count(555, 164, 140, 16, yellow), 0);

    clear();
    draw_message_type_list(panel_context());   // "Varies" highlighted on the second line
    EXPECT_GT(count(440, 219, 360, 16, white), 0);         // the first line
    EXPECT_GT(count(440, 251, 360, 16, yellow), 0);
    EXPECT_GT(count(650, 251, 150, 16, white), 0);         // "None" behind the reset
}

TEST_F(PanelDrawing, SwatchesShowTheNineColours) {
    draw_text_options(panel_context());
    for (int i = 0; i < ColourCount; ++i) {
        const Rgb want{static_cast<uint8_t>(ColourTable[i] >> 16), static_cast<uint8_t>(ColourTable[i] >> 8),
                       static_cast<uint8_t>(ColourTable[i])};
        for (const auto& at : {std::pair{620 + 20 * i, 125}, std::pair{635 + 20 * i, 140}}) {
            const Rgb got = pixel(app.screen, at.first, at.second);
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "swatch " << i;
        }
        // The four columns between two swatches stay as they were.
        EXPECT_EQ(count(636 + 20 * i, 125, 4, 16, lit), 0) << "gap after swatch " << i;
    }
    EXPECT_GT(count(546, 50, 256, 64, lit), 0);   // the grid
}

TEST_F(PanelDrawing, CurrentResultLabelIsYellowAndLabelsBelowTheWindowAreSkipped) {
    ed.entry_offset = 0x18;
    search.results = {0x08, 0x18};
    // Enough labels for their rows to pass the 16-bit coordinate range.
    for (uint32_t i = 2; i < 22000; ++i) search.results.push_back(0x20 + 8 * i);
    draw_search(panel_context());
    EXPECT_EQ(count(416, 88, 40, 16, yellow), 0);   // 0008
    EXPECT_GT(count(416, 88, 40, 16, white), 0);
    EXPECT_GT(count(461, 88, 40, 16, yellow), 0);   // 0018, the current record
    // The label field of the panel's upper part is the only other text there.
    EXPECT_EQ(count(400, 0, 400, 12, lit), 0);
}

}  // namespace
