// main_window_test.cpp - the main window's drawing steps: the box tile by box
// type, the arrows, the message id line and the labels, on synthetic images;
// and the whole window from the real artwork against a committed reference.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "render_fixture.h"

namespace {

using namespace rt;

class MainWindowTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        tiles = make_rgba(3200, 300);
        // Tile k: an opaque square of its own colour inside the box area.
        for (int k = 0; k < 8; k++) fill_rgba(tiles, 400 * k + 100, 200, 10, 10, tile_colour(k));
        arrows = make_rgba(48, 16);
        fill_rgba(arrows, 0, 0, 16, 16, DownColour);
        fill_rgba(arrows, 16, 0, 16, 16, UpColour);
        fill_rgba(arrows, 32, 0, 16, 16, SquareColour);
        app.images.box_backgrounds = tiles;
        app.images.box_arrows = arrows;
        app.first_frame = 0;
    }
    void TearDown() override {
        // The drawing may have put a copy in the window's format in place
        // of the tiles (and freed them): free whatever the record holds.
        SDL_FreeSurface(app.images.box_backgrounds);
        SDL_FreeSurface(app.images.box_arrows);
        app.images.box_backgrounds = nullptr;
        app.images.box_arrows = nullptr;
    }
    static uint32_t tile_colour(int k) { return static_cast<uint32_t>(0x20 + 0x18 * k) << 16 | 0x1234; }

    static constexpr uint32_t DownColour = 0x0000F0, UpColour = 0x00F000, SquareColour = 0xF00000;
    SDL_Surface* tiles = nullptr;
    SDL_Surface* arrows = nullptr;
};

TEST_F(MainWindowTest, TileForEveryBoxType) {
    // Tile index by box type; -1: no tile, the background shows through.
    const int tile_of_type[16] = {0, 1, 2, 3, -1, -1, 5, -1, 7, 4, -1, -1, -1, 6, -1, 4};
    for (uint8_t type = 0; type < 16; type++) {
        SCOPED_TRACE(int(type));
        const int tile = tile_of_type[type];
        EXPECT_EQ(box_tile_offset(type), tile < 0 ? 3200 : 400 * tile);
        clear();
        ed.box_type = type;
        draw_box_background();
        EXPECT_TRUE(Near(at(105, 205), tile < 0 ? rgb(Ground) : rgb(tile_colour(tile))));
        EXPECT_EQ(at(99, 205), rgb(Ground));
    }
    // A value that is no box type at all selects no tile either.
    EXPECT_EQ(box_tile_offset(16), 3200);
    EXPECT_EQ(box_tile_offset(0xFF), 3200);
}

TEST_F(MainWindowTest, ArrowsFollowTheLoadedBox) {
    struct Case { const char* name; uint32_t loaded, last; uint32_t lower; bool upper; };
    const Case cases[] = {
        {"one box", 0, 0, SquareColour, false},
        {"first of three", 0, 2, DownColour, false},
        {"middle", 1, 2, DownColour, true},
        {"last", 2, 2, SquareColour, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ed.loaded_box = c.loaded;
        ed.last_box = c.last;
        draw_box_arrows();
        EXPECT_TRUE(Near(at(192, 250), rgb(c.lower)));
        EXPECT_TRUE(Near(at(207, 265), rgb(c.lower)));
        EXPECT_EQ(at(208, 265), rgb(Ground));
        EXPECT_TRUE(Near(at(192, 170), c.upper ? rgb(UpColour) : rgb(Ground)));
        EXPECT_TRUE(Near(at(207, 185), c.upper ? rgb(UpColour) : rgb(Ground)));
    }
}

TEST_F(MainWindowTest, MessageIdWithFourUpperCaseDigits) {
    struct Case { uint16_t id; const char* text; };
    const Case cases[] = {{0xA5, "Message ID: 00A5"}, {0x1234, "Message ID: 1234"},
                          {0xFFFF, "Message ID: FFFF"}, {0, "Message ID: 0000"}, {0xBEEF, "Message ID: BEEF"}};
    for (const Case& c : cases) {
        clear();
        ed.message_id = c.id;
        draw_message_id();
        Rgb colour;
        EXPECT_EQ(read_text(65, 272, 40, &colour), c.text);
        EXPECT_TRUE(Near(colour, rgb(0xFFFFFF)));
    }
}

TEST_F(MainWindowTest, SaveStateLabelAndTheOtherLines) {
    struct Case { DirtyState dirty; const char* label; uint32_t colour; };
    const Case cases[] = {{DirtyClean, " Saved", 0xFFFF00},
                          {DirtyEdited, " Not Saved", 0xFF00FF},
                          {DirtyBoxDeleted, " Not Saved", 0xFF00FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dirty));
        clear();
        ed.dirty = c.dirty;
        draw_credits_and_labels();
        Rgb colour;
        EXPECT_EQ(read_text(111, 292, 40, &colour), c.label);
        EXPECT_TRUE(Near(colour, rgb(c.colour)));
        const Rgb white = rgb(0xFFFFFF);
        struct Line { int x, y; std::string text; };
        const Line lines[] = {{16, 292, "Add Box"}, {16, 312, "Delete Box"},
                              {280, 290, "Brindle"}, {240, 306, MakerWebAddress}};
        for (const Line& l : lines) {
            Rgb line_colour;
            EXPECT_EQ(read_text(l.x, l.y, l.text.size(), &line_colour), l.text);
            EXPECT_TRUE(Near(line_colour, white)) << l.text;
        }
    }
}

// After a failed save the label's place says why, in red, for as long as
// nothing has changed since; every reason's line ends before the credit name
// on the same row. A change brings the label back.
TEST_F(MainWindowTest, SaveFailedNoticeTakesTheLabelsPlace) {
    for (int e = 1; e < SaveErrorCount; e++) {
        const auto error = static_cast<SaveError>(e);
        const std::string want = std::string("Not saved: ") + save_error_text(error);
        SCOPED_TRACE(want);
        clear();
        ed.dirty = DirtyEdited;   // the notice shows over an uncommitted edit too
        app.save_failed = true;
        app.changes_at_save_failure = store.changes;
        app.save_error = error;
        draw_credits_and_labels();
        Rgb colour, colour_below;
        // A reason too long for the line goes on below it.
        const std::string drawn = read_text(111, 292, 40, &colour);
        const std::string below = read_text(111, 312, 40, &colour_below);
        EXPECT_EQ(below.empty() ? drawn : drawn + " " + below, want);
        EXPECT_TRUE(Near(colour, rgb(0xFF0000)));
        if (!below.empty()) {
            EXPECT_TRUE(Near(colour_below, rgb(0xFF0000)));
        }
        int width = 0;
        for (char c : drawn) width += glyph_width(static_cast<uint8_t>(c));
        EXPECT_LE(111 + width, 280) << "runs into the credit name";
        EXPECT_EQ(read_text(280, 290, 7), "Brindle");
    }
    // An edit begun after the failure shows as usual, so its commit is in view.
    app.box_clean_at_save_failure = true;
    clear();
    draw_credits_and_labels();
    EXPECT_EQ(read_text(111, 292, 40), " Not Saved");
    store.changes += 1;
    clear();
    ed.dirty = DirtyClean;
    draw_credits_and_labels();
    EXPECT_EQ(read_text(111, 292, 40), " Saved");
    app.save_failed = false;
    app.save_error = SaveError::None;
    app.box_clean_at_save_failure = false;
}

// Every notice in the label's place reads whole, in one colour, and leaves
// the credit lines and the Delete Box label readable: a notice too long for
// the line before the credit name goes on below, on the Delete Box row,
// ending before the web address.
TEST_F(MainWindowTest, EveryNoticeFitsBesideTheCreditLines) {
    using namespace main_layout;
    struct Case {
        const char* what;
        void (*set)();           // the state that shows it, or
        SaveError error;         // a save that failed for this reason
        std::string text;        // as read back, the two lines joined by a blank
        uint32_t colour;
    };
    const auto reset = [] {
        ed.dirty = DirtyClean;
        app.read_only = false;
        app.save_failed = false;
        app.save_error = SaveError::None;
        app.unfinished_save = Unfinished::None;
        app.changes_at_start = store.changes;
    };
    std::vector<Case> cases = {
        {"read-only", [] { app.read_only = true; }, SaveError::None, " Open in another window: read-only", 0x00FFFF},
        {"completed", [] { app.unfinished_save = Unfinished::Completed; }, SaveError::None, " Last save completed",
         0x00FF00},
        {"rolled back", [] { app.unfinished_save = Unfinished::RolledBack; }, SaveError::None,
         " Last save rolled back", 0x00FFFF},
        {"unfinished", [] { app.unfinished_save = Unfinished::Failed; }, SaveError::None, " Last save unfinished",
         0xFF0000},
    };
    for (int e = 1; e < SaveErrorCount; e++) {
        const auto error = static_cast<SaveError>(e);
        cases.push_back({save_error_text(error), nullptr, error, std::string("Not saved: ") + save_error_text(error),
                         0xFF0000});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.set) {
            c.set();
        } else {
            app.save_error = c.error;
            app.save_failed = true;
            app.changes_at_save_failure = store.changes;
        }
        clear();
        draw_credits_and_labels();
        Rgb first_colour, second_colour;
        const std::string first = read_text(NoticeLine.x, NoticeLine.y, 60, &first_colour);
        const std::string second = read_text(NoticeSecondLine.x, NoticeSecondLine.y, 60, &second_colour);
        EXPECT_TRUE(Near(first_colour, rgb(c.colour)));
        std::string joined = first;
        if (!second.empty()) {
            EXPECT_TRUE(Near(second_colour, rgb(c.colour)));
            joined += " " + second.substr(second[0] == ' ' ? 1 : 0);
        }
        EXPECT_EQ(joined, c.text);
        const auto width = [](const std::string& t) {
            int w = 0;
            for (char ch : t) w += glyph_width(static_cast<uint8_t>(ch));
            return w;
        };
        EXPECT_LE(NoticeLine.x + width(first), CreditName.x) << "runs into the credit name";
        EXPECT_LE(NoticeSecondLine.x + width(second), WebAddress.x) << "runs into the web address";
        EXPECT_EQ(read_text(CreditName.x, CreditName.y, 7), "Brindle");
        EXPECT_EQ(read_text(WebAddress.x, WebAddress.y, 60), MakerWebAddress);
        EXPECT_EQ(read_text(DeleteBoxLabel.x, DeleteBoxLabel.y, 10), "Delete Box");
    }
    reset();
}

TEST_F(MainWindowTest, LabelsStayWhiteOverLightBoxes) {
    // The labels start white in every box type; only what follows a 0xD3
    // would turn black there, and nothing follows the save-state label.
    ed.box_type = 13;
    draw_credits_and_labels();
    Rgb colour;
    EXPECT_EQ(read_text(16, 312, 10, &colour), "Delete Box");
    EXPECT_TRUE(Near(colour, rgb(0xFFFFFF)));
}

TEST_F(MainWindowTest, WebAddressFitsTheWindow) {
    int width = 0;
    for (const char* p = MakerWebAddress; *p; p++) width += glyph_width(static_cast<uint8_t>(*p));
    EXPECT_LE(240 + width, 400);
}

TEST_F(MainWindowTest, EditBufferFromTheSecondPassOn) {
    ed.icon = 0xFE;
    std::memcpy(ed.EditBuffer, "AB\x11" "CD\x12\xFF", 7);
    app.first_frame = 1;
    draw_edit_buffer();
    EXPECT_EQ(cell(81, 202), NoCell);
    app.first_frame = 0;
    draw_edit_buffer();
    EXPECT_EQ(cell(81, 202), 'A' - 0x20);
    EXPECT_EQ(cell(92, 218), 'D' - 0x20);
}

// The background and the tiles are drawn from copies in the window's own
// format; the picture must stay the one a blit of the decoded PNG gives.
TEST_F(RenderTest, BackgroundAndTilesDrawTheDecodedPicture) {
    SDL_Surface* plain_background = decode_image(main_background_png, main_background_png_size);
    SDL_Surface* plain_tiles = decode_image(box_backgrounds_png, box_backgrounds_png_size);
    ASSERT_NE(plain_background, nullptr);
    ASSERT_NE(plain_tiles, nullptr);
    app.images.main_background = decode_image(main_background_png, main_background_png_size);
    app.images.box_backgrounds = decode_image(box_backgrounds_png, box_backgrounds_png_size);

    draw_main_background();
    for (int y = 0; y < 340; y += 3)
        for (int x = 0; x < 400; x += 3) ASSERT_EQ(at(x, y), pixel(plain_background, x, y)) << x << "," << y;

    for (uint8_t type : {0, 3, 6, 13}) {
        SCOPED_TRACE(int(type));
        ed.box_type = type;
        SDL_Rect tile = {static_cast<Sint16>(box_tile_offset(type)), 0, 400, 300};
        SDL_Rect origin = {0, 0, 0, 0};
        SDL_BlitSurface(plain_background, nullptr, app.screen, &origin);
        origin = {0, 0, 0, 0};
        SDL_BlitSurface(plain_tiles, &tile, app.screen, &origin);
        std::vector<Rgb> slow;
        for (int y = 160; y < 270; y++)
            for (int x = 30; x < 372; x++) slow.push_back(at(x, y));
        draw_main_background();
        draw_box_background();
        size_t i = 0;
        for (int y = 160; y < 270; y++)
            for (int x = 30; x < 372; x++, i++)
                ASSERT_TRUE(Near(at(x, y), slow[i])) << x << "," << y;
    }
    SDL_FreeSurface(plain_background);
    SDL_FreeSurface(plain_tiles);
    SDL_FreeSurface(app.images.main_background);
    SDL_FreeSurface(app.images.box_backgrounds);
    app.images.main_background = app.images.box_backgrounds = nullptr;
}

//-----------------------------------------------------------------------------
// Reference image
//-----------------------------------------------------------------------------
// The whole main window drawn from a fixed message with the artwork the
// program carries. When the artwork changes on purpose, regenerate with
//   UPDATE_REFERENCE=1 ./render_tests --gtest_filter='*Reference*'
// and look at the new image before committing it.

const char* const ReferencePath = INKWRIGHT_SOURCE_DIR "/tests/render/reference/main_window.png";
constexpr int ReferenceTolerance = 2;   // per channel: blending rounding may differ between SDL builds

struct RealImages {
    RealImages() {
        app.images.main_background = decode_image(main_background_png, main_background_png_size);
        app.images.box_backgrounds = decode_image(box_backgrounds_png, box_backgrounds_png_size);
        app.images.icon_strip = decode_image(icon_strip_png, icon_strip_png_size);
        app.images.box_arrows = decode_image(box_arrows_png, box_arrows_png_size);
    }
    ~RealImages() {
        for (SDL_Surface** s : {&app.images.main_background, &app.images.box_backgrounds,
                                &app.images.icon_strip, &app.images.box_arrows}) {
            if (*s) SDL_FreeSurface(*s);
            *s = nullptr;
        }
    }
};

// A sample message of our own: two lines with colours, a controller button,
// a sound code, the face, an icon, a selection and the cursor.
void draw_reference_window() {
    reset_edit_state();
    const uint8_t box[] = "Welcome back to \x01" "Brindle Harbour\x00!\x11"
                          "Press \xB0 to turn the page, \x05\x16\x00 friend.\x1E\x69\x03\x12";
    std::memcpy(ed.EditBuffer, box, sizeof box - 1);
    ed.EditBuffer[sizeof box - 1] = EndOfBuffer;
    ed.box_type = 0;
    ed.icon = 0x01;
    ed.message_id = 0x1A2B;
    ed.loaded_box = 1;
    ed.last_box = 2;
    ed.dirty = DirtyEdited;
    ed.cursor = 7;
    app.mouse.mouse_mode = MouseReleased;
    app.mouse.selection_start = 8;
    app.mouse.selection_end = 11;
    app.first_frame = 0;
    app.mouse.x = app.mouse.y = -1;

    draw_main_background();
    draw_box_background();
    draw_edit_buffer();
    draw_message_id();
    draw_box_arrows();
    draw_credits_and_labels();
}

TEST_F(RenderTest, ReferenceImageOfTheWholeWindow) {
    set_font_source(nullptr);   // the real font
    RealImages images;
    ASSERT_NE(app.images.main_background, nullptr);
    draw_reference_window();
    EXPECT_EQ(app.box_sound, 18u);

    if (const char* update = std::getenv("UPDATE_REFERENCE"); update && *update && *update != '0') {
        const std::string bmp = std::string(INKWRIGHT_BINARY_DIR) + "/reference_main_window.bmp";
        ASSERT_EQ(SDL_SaveBMP(app.screen, bmp.c_str()), 0);
        std::filesystem::create_directories(std::filesystem::path(ReferencePath).parent_path());
        // No dates or text chunks: the same pixels always give the same file.
        const std::string convert = "convert '" + bmp + "' -strip -define png:exclude-chunks=date,time PNG24:'" +
                                    ReferencePath + "'";
        ASSERT_EQ(std::system(convert.c_str()), 0) << "ImageMagick's convert is needed to update";
        std::remove(bmp.c_str());
    }

    SDL_Surface* reference = IMG_Load(ReferencePath);
    ASSERT_NE(reference, nullptr) << "no reference image at " << ReferencePath
                                  << "; make it with UPDATE_REFERENCE=1";
    ASSERT_EQ(reference->w, 400);
    ASSERT_EQ(reference->h, 340);
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < 340; y++)
        for (int x = 0; x < 400; x++) {
            const Rgb want = pixel(reference, x, y), got = pixel(app.screen, x, y);
            const bool close = std::abs(want.r - got.r) <= ReferenceTolerance &&
                               std::abs(want.g - got.g) <= ReferenceTolerance &&
                               std::abs(want.b - got.b) <= ReferenceTolerance;
            if (!close && differing++ == 0) first_x = x, first_y = y;
        }
    SDL_FreeSurface(reference);
    EXPECT_EQ(differing, 0) << "first at (" << first_x << ", " << first_y
                            << "); if the artwork changed on purpose, regenerate with UPDATE_REFERENCE=1";
}

}  // namespace
