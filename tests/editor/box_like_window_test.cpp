// box_like_window_test.cpp - a box drawn by a program without a window
// (draw_box on a plain surface, from the message files' bytes alone) is the
// box the editor's window shows for the same message, pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "editor/app.h"
#include "render/render.h"
#include "store/store.h"

namespace fs = std::filesystem;
using namespace std::string_literals;   // texts with 0 bytes in them

namespace {

// A message: its header's box type and icon, its first box as the files
// hold it (up to and including the byte that ends it), and what follows.
struct Message {
    uint8_t box_type;
    uint8_t icon;
    std::string first_box;
    std::string rest;
};

// Each draws something of its own: a tile with an icon and a colour code; a
// light box (black text) with a sound code and a line too long for it (an
// overflow mark); five lines on a box type that moves the icon further left;
// a box type without a tile.
const std::vector<Message>& messages() {
    static const std::vector<Message> list = {
        {0, 0x01, "Welcome to \x01" "Brindle\x00 market.\x11" "Mind the step.\x10"s, "Second box\xBF"},
        {13, 0xFE,
         std::string("\x1E\x69\x03" "A ledger line that runs on far too long for any box\x11" "short\xBF"), ""},
        {6, 0x10, std::string("one\x11" "two\x11" "three\x11" "four\x11" "five\x12"), std::string("next\xBF")},
        {4, 0xFE, std::string("No tile under this\xBF"), ""},
    };
    return list;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The files: one record per message, its data padded to 4 bytes; the last
// record doubles as the table's terminator.
void write_message_files(const fs::path& dir) {
    std::vector<uint8_t> table, data;
    for (size_t i = 0; i < messages().size(); ++i) {
        const Message& m = messages()[i];
        const uint32_t at = static_cast<uint32_t>(data.size());
        const uint16_t id = static_cast<uint16_t>(0x0200 + i);
        table.insert(table.end(), {uint8_t(id >> 8), uint8_t(id), 0, 0, 0x07, uint8_t(at >> 16), uint8_t(at >> 8),
                                   uint8_t(at)});
        data.insert(data.end(), {m.box_type, 0x00, m.icon, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        data.insert(data.end(), m.first_box.begin(), m.first_box.end());
        data.insert(data.end(), m.rest.begin(), m.rest.end());
        while (data.size() % 4) data.push_back(0);
    }
    write_file(dir / TableFileName, table);
    write_file(dir / DataFileName, data);
}

struct Surface {
    SDL_Surface* s;
    explicit Surface(SDL_Surface* surface) : s(surface) {}
    ~Surface() {
        if (s) SDL_FreeSurface(s);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

Surface decoded(const unsigned char* bytes, size_t size) { return Surface(decode_image(bytes, size)); }

// The box area as a program without a window draws it: the main background
// under it, then draw_box with the message's first box, its cursor where the
// window has its own.
void draw_without_window(SDL_Surface* target, const Message& m, uint32_t cursor) {
    Surface background = decoded(main_background_png, main_background_png_size);
    Surface icons = decoded(icon_strip_png, icon_strip_png_size);
    Surface boxes_image = decoded(box_backgrounds_png, box_backgrounds_png_size);
    ASSERT_TRUE(background.s && icons.s && boxes_image.s);
    // The icons in the layout the window keeps them in, as the editor does at
    // start-up: blending from another layout rounds some pixels one apart.
    use_screen_format(icons.s, true);
    SDL_Rect area = BoxAreaRect, to = BoxAreaRect;
    SDL_BlitSurface(background.s, &area, target, &to);

    std::vector<uint8_t> text(m.first_box.begin(), m.first_box.end());
    text.push_back(EndOfBuffer);
    BoxView view;
    view.text = text.data();
    view.size = static_cast<uint32_t>(text.size());
    view.box_type = m.box_type;
    view.icon = m.icon;
    view.cursor = cursor;
    draw_box(target, view, boxes_image.s, icons.s);   // may swap the image for a copy: the record frees that
}

// Inside the box area but not the box's: the box arrows and, from the
// message id line's top on, the line and the box counter.
bool box_pixel(int x, int y) {
    using namespace main_layout;
    return !hits(LowerBoxArrow, x, y) && !hits(UpperBoxArrow, x, y) && y < MessageId.y;
}

uint32_t rgb_at(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

class BoxLikeWindow : public ::testing::Test {
protected:
    fs::path old_dir, dir;
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        old_dir = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-box-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
};

TEST_F(BoxLikeWindow, DrawBoxWithoutAWindowIsTheWindowsBox) {
    write_message_files(dir);
    ASSERT_TRUE(startup(MinScale));
    // The first pass loads the first message's first box; the next draws it.
    run_pass();
    run_pass();
    for (size_t n = 0; n < messages().size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(ed.message_id, 0x0200 + n);
        ASSERT_EQ(ed.loaded_box, 0u);
        // A plain 32-bit surface, in no particular relation to the window's.
        Surface plain(SDL_CreateRGBSurface(SDL_SWSURFACE, MainWidth, WindowHeight, 32, 0x00FF0000, 0x0000FF00,
                                           0x000000FF, 0));
        ASSERT_NE(plain.s, nullptr);
        draw_without_window(plain.s, messages()[n], ed.cursor);

        int differing = 0, compared = 0, not_background = 0;
        Surface background = decoded(main_background_png, main_background_png_size);
        const SDL_Rect a = BoxAreaRect;
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) {
                if (!box_pixel(x, y)) continue;
                ++compared;
                const uint32_t want = rgb_at(plain.s, x, y);
                if (want != rgb_at(background.s, x, y)) ++not_background;
                if (rgb_at(app.screen, x, y) != want && ++differing <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": window " << std::hex << rgb_at(app.screen, x, y)
                                  << ", draw_box " << want;
            }
        EXPECT_EQ(differing, 0) << "of " << compared;
        // The box drew something: a comparison of two empty areas proves nothing.
        EXPECT_GT(not_background, 200);

        // The next message (Page Down), loaded at the end of one pass and
        // drawn by the next.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_PAGEDOWN;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        run_pass();
        run_pass();
    }
    shutdown();
}

}  // namespace
