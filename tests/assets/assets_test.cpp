// assets_test.cpp - the embedded artwork: every image decodes with its size,
// colour type and alpha rules, the font fits the proportional widths and
// carries the text cursor, the buttons are painted where the clicks land,
// the boxes stay inside the box area, and the generator is reproducible.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/assets.h"
#include "render/render.h"
#include "format/tables.h"

namespace {

// One decoded pixel as four 8-bit channels; every check below reads pixels through Decoded::at in
// this form, whatever the surface's own layout.
struct Rgba {
    uint8_t r, g, b, a;
};

// A decoded image, freed when the test is done with it.
struct Decoded {
    // Owned by this object and freed in the destructor; copying is deleted so that two objects
    // never free the same surface.
    SDL_Surface* surface = nullptr;
    Decoded(const unsigned char* bytes, size_t size) : surface(decode_image(bytes, size)) {}
    ~Decoded() {
        if (surface) SDL_FreeSurface(surface);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    // Both size accessors dereference the surface, so callers first assert that decoding gave a
    // non-null surface.
    int w() const { return surface->w; }
    int h() const { return surface->h; }
    // Finds the pixel from the row start (y times pitch, which may include padding) and the pixel
    // size, builds a packed value, and lets SDL_GetRGBA split it with the surface's own masks.
    Rgba at(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        const uint8_t* p = row + x * surface->format->BytesPerPixel;
        uint32_t value = 0;
        switch (surface->format->BytesPerPixel) {
            case 4: value = *reinterpret_cast<const uint32_t*>(p); break;
            // Three-byte pixels cannot be read as one word, so the value is assembled byte by
            // byte. On a little-endian machine bytes 10, 20, 30 give 0x1E140A.
            case 3:
                value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                        : p[2] | p[1] << 8 | p[0] << 16;
                break;
            // Only 3- and 4-byte surfaces are expected; any other size fails the test and returns
            // an all-zero pixel.
            default: ADD_FAILURE() << "unexpected pixel size"; return {};
        }
        Rgba c{};
        SDL_GetRGBA(value, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
};

// Opaque24 demands a 3-byte surface with no alpha mask and skips the pixel scan. Binary allows
// only alpha 0 or 255. AllOpaque allows only 255. Any allows every alpha but still needs both
// transparent and opaque pixels.
enum class AlphaRule { Opaque24, Any, Binary, AllOpaque };

struct ImageCase {
    const char* name;
    const unsigned char* bytes;
    size_t size;
    int width, height;
    // Must match byte 25 of the PNG's IHDR chunk.
    int png_colour_type;   // 2 RGB, 6 RGBA
    AlphaRule alpha;
};

// Sizes here are checked against both the IHDR fields and the decoded surface. The generator test
// also writes one file per name here, so each name must be the generated file's base name.
const std::array<ImageCase, 8> kImages = {{
    {"main_background", main_background_png, main_background_png_size, 400, 340, 2, AlphaRule::Opaque24},
    {"box_backgrounds", box_backgrounds_png, box_backgrounds_png_size, 3200, 300, 6, AlphaRule::Any},
    {"icon_strip", icon_strip_png, icon_strip_png_size, 5160, 40, 6, AlphaRule::Any},
    {"box_arrows", box_arrows_png, box_arrows_png_size, 48, 16, 6, AlphaRule::Any},
    {"icon_cursor", icon_cursor_png, icon_cursor_png_size, 40, 40, 6, AlphaRule::Binary},
    {"panel_background", panel_background_png, panel_background_png_size, 400, 340, 6, AlphaRule::AllOpaque},
    {"font", font_png, font_png_size, 160, 256, 6, AlphaRule::Any},
    {"window_icon", window_icon_png, window_icon_png_size, 26, 32, 6, AlphaRule::Binary},
}};

// The font image is a grid of 16-pixel cells, ten per row: 160 pixels wide and 256 high, which
// gives 160 cells.
constexpr int kCell = 16;
// Cell index of byte 0xB0, since cell n holds byte n + 0x20. Cells before it are letters that must
// be pure grey.
constexpr int kFirstPicture = 0xB0 - 0x20;   // controller buttons from here
constexpr int kFaceCell = 156;

// Cell n sits at column n mod 10 and row n div 10. For example, n = 33 gives x = 48 and y = 48.
int cell_x(int n) { return kCell * (n % 10); }
int cell_y(int n) { return kCell * (n / 10); }

// Sum of absolute RGB differences, from 0 to 765, with alpha ignored. For example, (200,100,0)
// against (100,100,100) gives 200.
int colour_distance(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class AssetsTest : public ::testing::Test {
protected:
    // SDL is started once before any test of the suite and shut down after the last one. The
    // AssetsFiles tests use plain TEST and do not depend on this.
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
};

// ---------------------------------------------------------------------------
// Every image: PNG header, decoded size and pixel layout, alpha rule.

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// For each image, checks the raw PNG header fields first, then the decoded surface, then the alpha
// rule over every pixel.
TEST_F(AssetsTest, EveryImageHasItsSizeColourTypeAndAlphaRule) {
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.name);
        // The IHDR chunk is the PNG's first: width, height, bit depth,
        // colour type and interlace method at fixed places.
        ASSERT_GT(c.size, 33u);
        // A PNG starts with an 8-byte signature and a 4-byte chunk length, so the first chunk's
        // type sits at bytes 12 to 15. Its data follows: width at 16, height at 20, bit depth 24,
        // colour type 25 and interlace 28. The size check of 33 covers these bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.bytes) + 12, 4), "IHDR");
        EXPECT_EQ(be32(c.bytes + 16), uint32_t(c.width));
        EXPECT_EQ(be32(c.bytes + 20), uint32_t(c.height));
        EXPECT_EQ(c.bytes[24], 8) << "bit depth";
        EXPECT_EQ(c.bytes[25], c.png_colour_type) << "colour type";
        EXPECT_EQ(c.bytes[28], 0) << "interlace";

        Decoded img(c.bytes, c.size);
        ASSERT_NE(img.surface, nullptr) << SDL_GetError();
        EXPECT_EQ(img.w(), c.width);
        EXPECT_EQ(img.h(), c.height);
        // A 24-bit image has no alpha to test, so it stops after the layout check.
        if (c.alpha == AlphaRule::Opaque24) {
            EXPECT_EQ(img.surface->format->BytesPerPixel, 3);
            EXPECT_EQ(img.surface->format->Amask, 0u);
            continue;
        }
        ASSERT_EQ(img.surface->format->BytesPerPixel, 4);
        EXPECT_NE(img.surface->format->Amask, 0u);
        // The renderer's tint walks the bytes red, green, blue, alpha.
        const auto* first = static_cast<const uint8_t*>(img.surface->pixels);
        // Pixel (0,0) read through SDL's masks must equal the first and fourth raw bytes, proving
        // memory order is red, green, blue, alpha.
        Rgba p = img.at(0, 0);
        EXPECT_EQ(first[0], p.r);
        EXPECT_EQ(first[3], p.a);
        // Rows must be packed with no padding, so a row walk of width times 4 bytes reaches the
        // next row.
        EXPECT_EQ(img.surface->pitch, img.w() * 4);

        int bad = 0, transparent = 0, opaque = 0;
        for (int y = 0; y < img.h(); ++y)
            for (int x = 0; x < img.w(); ++x) {
                uint8_t a = img.at(x, y).a;
                transparent += a == 0;
                opaque += a == 255;
                if (c.alpha == AlphaRule::Binary && a != 0 && a != 255) ++bad;
                if (c.alpha == AlphaRule::AllOpaque && a != 255) ++bad;
            }
        EXPECT_EQ(bad, 0) << "pixels breaking the alpha rule";
        EXPECT_GT(opaque, 0) << "the image shows nothing";
        // AllOpaque images are exempt because by their rule they cannot hold a transparent pixel.
        if (c.alpha != AlphaRule::AllOpaque) { EXPECT_GT(transparent, 0) << "no transparent ground"; }
    }
}

// ---------------------------------------------------------------------------
// Main background: black bands, buttons painted over their hit regions.

struct ButtonCase {
    // Field order follows the kButtons initialisers.
    const char* name;
    int x0, y0, x1, y1;   // hit region, bounds included
    char hue;             // 'g' green, 'b' blue, 'y' yellow, 0 any
};

// Regions are inclusive pixel boxes on the 400 by 340 main background.
const std::array<ButtonCase, 7> kButtons = {{
    {"Quit", 211, 24, 239, 52, 'g'},
    {"Collapse", 248, 40, 276, 68, 'b'},
    {"Search", 288, 24, 312, 48, 'y'},
    {"Text", 320, 50, 344, 74, 'y'},
    {"Box", 344, 26, 368, 50, 'y'},
    {"previous message", 14, 205, 38, 231, 0},
    {"next message", 367, 205, 391, 231, 0},
}};

// Each region is widened by one pixel on every side, so scene sampling keeps clear of button
// edges.
bool inside_any_button(int x, int y) {
    for (const ButtonCase& b : kButtons)
        if (x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1) return true;
    return false;
}

// Rows 0 to 21 and 260 to 339 must be pure black. Alpha is not read, since this image has none.
TEST_F(AssetsTest, MainBackgroundBandsAreBlack) {
    Decoded img(main_background_png, main_background_png_size);
    ASSERT_NE(img.surface, nullptr);
    int non_black = 0;
    for (int y = 0; y < img.h(); ++y) {
        if (y >= 22 && y < 260) continue;
        for (int x = 0; x < img.w(); ++x) {
            Rgba p = img.at(x, y);
            if (p.r || p.g || p.b) ++non_black;
        }
    }
    EXPECT_EQ(non_black, 0);
    // ...and the scene between them is a picture, not a flat fill.
    std::set<uint32_t> colours;
    // Sampling every third pixel of rows 22 to 259 gives about 80 by 134 samples, of which more
    // than 200 must be distinct colours.
    for (int y = 22; y < 260; y += 3)
        for (int x = 0; x < img.w(); x += 3) {
            Rgba p = img.at(x, y);
            colours.insert(uint32_t(p.r) << 16 | p.g << 8 | p.b);
        }
    EXPECT_GT(colours.size(), 200u);
}

TEST_F(AssetsTest, MainBackgroundButtonsLieOnTheirHitRegions) {
    Decoded img(main_background_png, main_background_png_size);
    ASSERT_NE(img.surface, nullptr);
    for (const ButtonCase& b : kButtons) {
        SCOPED_TRACE(b.name);
        // For Quit the centre is (225, 38).
        const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        // The scene around the button: a ring a few pixels outside its
        // region, leaving out other buttons and the black band.
        long sr = 0, sg = 0, sb = 0, n = 0;
        // The square reaches 8 pixels out from the region, and the ring keeps only pixels more
        // than 4 out. Pixels off the image's sides or in the black bands are dropped, since they
        // are not scene.
        for (int y = b.y0 - 8; y <= b.y1 + 8; ++y)
            for (int x = b.x0 - 8; x <= b.x1 + 8; ++x) {
                if (x < 0 || x >= img.w() || y < 22 || y >= 260) continue;
                bool ring = x < b.x0 - 4 || x > b.x1 + 4 || y < b.y0 - 4 || y > b.y1 + 4;
                if (!ring || inside_any_button(x, y)) continue;
                Rgba p = img.at(x, y);
                sr += p.r, sg += p.g, sb += p.b, ++n;
            }
        ASSERT_GT(n, 0);
        // The mean of the ring is the scene colour. The centre pixel must differ from it by more
        // than 90 in summed channel distance.
        Rgba scene{uint8_t(sr / n), uint8_t(sg / n), uint8_t(sb / n), 255};
        EXPECT_GT(colour_distance(img.at(cx, cy), scene), 90)
            << "centre pixel looks like the scene around it";

        // The face colour: average over the inner disc, label included.
        long fr = 0, fg = 0, fb = 0, fn = 0;
        // The face box's half-sizes are a third of the region's span. Quit spans 28, so rx = ry =
        // 9 and the face box is 19 by 19 pixels around (225, 38).
        const int rx = (b.x1 - b.x0) / 3, ry = (b.y1 - b.y0) / 3;
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                Rgba p = img.at(x, y);
                fr += p.r, fg += p.g, fb += p.b, ++fn;
            }
        fr /= fn, fg /= fn, fb /= fn;
        // A hue of 0 (the two arrow buttons) checks only the centre contrast above, not the face
        // colour.
        switch (b.hue) {
            case 'g': EXPECT_TRUE(fg > fr + 40 && fg > fb + 40) << fr << "," << fg << "," << fb; break;
            case 'b': EXPECT_TRUE(fb > fr + 40 && fb > fg + 20) << fr << "," << fg << "," << fb; break;
            case 'y': EXPECT_TRUE(fr > fb + 60 && fg > fb + 40) << fr << "," << fg << "," << fb; break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Font: glyphs within their widths, white letters, the cursor column.

TEST_F(AssetsTest, FontGlyphsStayWithinTheirAdvanceWidths) {
    Decoded img(font_png, font_png_size);
    ASSERT_NE(img.surface, nullptr);
    // Covers every glyph cell the renderer's widths describe, with cell n for byte FirstGlyphByte
    // + n.
    for (int n = 0; n <= LastGlyphByte - FirstGlyphByte; ++n) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << n + 0x20);
        // The renderer's own widths: the glyphs must fit them or proportional
        // text overlaps.
        const int w = glyph_width(static_cast<uint8_t>(FirstGlyphByte + n));
        // ink counts all non-transparent pixels. beyond counts any ink more than one pixel past
        // the advance. body_beyond counts bright, fairly opaque ink at or past the advance, where
        // only the shadow may lie.
        int ink = 0, beyond = 0, body_beyond = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                Rgba p = img.at(cell_x(n) + x, cell_y(n) + y);
                if (!p.a) continue;
                ++ink;
                // The black shadow may take the one pixel after the advance.
                if (x > w) ++beyond;
                bool body = p.a >= 96 && (p.r > 60 || p.g > 60 || p.b > 60);
                if (body && x >= w) ++body_beyond;
            }
        EXPECT_EQ(beyond, 0) << "ink past the advance width " << w << " plus shadow";
        EXPECT_EQ(body_beyond, 0) << "glyph body past the advance width " << w;
        // Cell 0 may be blank; every other glyph must draw something.
        if (n != 0) { EXPECT_GT(ink, 0) << "empty glyph"; }
    }
}

TEST_F(AssetsTest, FontLettersAreWhiteWithBlackShadowSoTintingColoursThem) {
    // Tinting multiplies each channel; only grey levels from black to full
    // white give the table's colours, so letters carry no hue of their own.
    Decoded img(font_png, font_png_size);
    ASSERT_NE(img.surface, nullptr);
    // Cells from 1 up to the first picture cell are letters. Cell 0 is skipped as it may hold no
    // ink.
    for (int n = 1; n < kFirstPicture; ++n) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << n + 0x20);
        int coloured = 0, white = 0, black = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                Rgba p = img.at(cell_x(n) + x, cell_y(n) + y);
                if (!p.a) continue;
                if (p.r != p.g || p.g != p.b) ++coloured;
                if (p.r == 255 && p.a == 255) ++white;
                // A shadow pixel is black with alpha above half, so faint anti-aliased edges do
                // not count.
                if (p.r == 0 && p.a > 128) ++black;
            }
        EXPECT_EQ(coloured, 0);
        EXPECT_GT(white, 0) << "no full-white pixel";
        EXPECT_GT(black, 0) << "no shadow";
    }
}

TEST_F(AssetsTest, FontCursorColumnAndEmptyCells) {
    Decoded img(font_png, font_png_size);
    ASSERT_NE(img.surface, nullptr);
    // Column 146 is pixel 2 of the tenth cell column, and rows 80 to 93 lie in cell row 5. These
    // 14 pixels must be solid white, and rows 94 and 95 below them must be transparent.
    for (int y = 80; y <= 93; ++y) {
        Rgba p = img.at(146, y);
        EXPECT_TRUE(p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255) << "row " << y;
    }
    EXPECT_EQ(img.at(146, 94).a, 0);
    EXPECT_EQ(img.at(146, 95).a, 0);
    // The last three of the 160 cells must be fully transparent.
    for (int n = 157; n < 160; ++n)
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                EXPECT_EQ(img.at(cell_x(n) + x, cell_y(n) + y).a, 0) << "cell " << n;
}

// Mean colour of the strongly coloured pixels of a cell.
Rgba saturated_mean(const Decoded& img, int n) {
    // Only fairly opaque pixels (alpha at least 200) whose brightest and darkest channels differ
    // by 60 or more are averaged.
    long r = 0, g = 0, b = 0, c = 0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            Rgba p = img.at(cell_x(n) + x, cell_y(n) + y);
            int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
            if (p.a < 200 || hi - lo < 60) continue;
            r += p.r, g += p.g, b += p.b, ++c;
        }
    // Alpha 0 marks a cell with no such pixel; callers use it to require greyness or to fail on a
    // missing colour.
    if (!c) return {0, 0, 0, 0};
    return {uint8_t(r / c), uint8_t(g / c), uint8_t(b / c), 255};
}

TEST_F(AssetsTest, FontPicturesHaveTheirColours) {
    Decoded img(font_png, font_png_size);
    ASSERT_NE(img.surface, nullptr);
    struct PictureCase { int byte; char hue; };
    const PictureCase cases[] = {
        {0xB0, 'b'}, {0xB1, 'g'}, {0xB2, 'y'}, {0xB6, 'y'}, {0xB7, 'y'},
        {0xB8, 'y'}, {0xB9, 'y'}, {0xBA, 'g'},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << c.byte);
        // Picture bytes map to cells by subtracting 0x20, as for letters.
        Rgba m = saturated_mean(img, c.byte - 0x20);
        ASSERT_EQ(m.a, 255) << "no coloured pixels";
        if (c.hue == 'b') { EXPECT_TRUE(m.b > m.r + 60 && m.b > m.g + 40); }
        if (c.hue == 'g') { EXPECT_TRUE(m.g > m.r + 40 && m.g > m.b + 40); }
        if (c.hue == 'y') { EXPECT_TRUE(m.r > m.b + 80 && m.g > m.b + 60); }
    }
    // L, R, Z keys and the stick are grey; the face has a green cap.
    for (int b : {0xB3, 0xB4, 0xB5, 0xBB}) EXPECT_EQ(saturated_mean(img, b - 0x20).a, 0) << std::hex << b;
    int green = 0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            // Counts clearly green opaque pixels in the face cell; more than 10 are needed.
            Rgba p = img.at(cell_x(kFaceCell) + x, cell_y(kFaceCell) + y);
            if (p.a == 255 && p.g > p.r + 60 && p.g > p.b + 60) ++green;
        }
    EXPECT_GT(green, 10);
}

// ---------------------------------------------------------------------------
// Box backgrounds: each tile only inside the box area.

TEST_F(AssetsTest, BoxTilesStayInsideTheBoxArea) {
    // The strip holds eight 400 by 300 tiles side by side, with tile k starting at x = 400k.
    Decoded img(box_backgrounds_png, box_backgrounds_png_size);
    ASSERT_NE(img.surface, nullptr);
    // Centre alpha by tile: translucent boxes, but the white box and the
    // parchment are opaque.
    const std::array<bool, 8> opaque = {false, true, false, false, false, true, true, false};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "tile " << k);
        int outside = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                // Any non-transparent pixel outside rows 168 to 265 and columns 34 to 368 of a
                // tile is counted as spilling out of the box area.
                bool in_box = y >= 168 && y <= 265 && x >= 34 && x <= 368;
                if (!in_box && img.at(400 * k + x, y).a) ++outside;
            }
        EXPECT_EQ(outside, 0);
        // Point (201, 216) of each tile sets its opacity class. Translucent tiles must have alpha
        // strictly between 60 and 255.
        Rgba centre = img.at(400 * k + 201, 216);
        if (opaque[k]) {
            EXPECT_EQ(centre.a, 255);
        } else {
            EXPECT_GT(centre.a, 60);
            EXPECT_LT(centre.a, 255);
        }
    }
    // Tile 5 is the one listed opaque whose centre must also be pure white.
    Rgba white = img.at(400 * 5 + 201, 216);
    EXPECT_TRUE(white.r == 255 && white.g == 255 && white.b == 255);
}

// ---------------------------------------------------------------------------
// Icon strip, arrows, cursor, window icon.

uint64_t cell_hash(const Decoded& img, int x0, int y0, int w, int h) {
    // A multiply-xor hash over each channel byte of every pixel, row by row. Equal cells hash
    // equal, so a repeated hash flags a duplicated picture.
    uint64_t hash = 1469598103934665603ull;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            Rgba p = img.at(x, y);
            for (uint8_t v : {p.r, p.g, p.b, p.a}) hash = (hash ^ v) * 1099511628211ull;
        }
    return hash;
}

TEST_F(AssetsTest, IconStripCellsAreDistinctPictures) {
    Decoded img(icon_strip_png, icon_strip_png_size);
    ASSERT_NE(img.surface, nullptr);
    std::set<uint64_t> seen;
    // 5160 pixels of width hold 129 cells of 40. Each must have more than 40 of its 1600 pixels at
    // alpha above 128, and a hash unseen before.
    for (int k = 0; k < 129; ++k) {
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) ink += img.at(40 * k + x, y).a > 128;
        EXPECT_GT(ink, 40) << "cell " << k << " is (nearly) empty";
        EXPECT_TRUE(seen.insert(cell_hash(img, 40 * k, 0, 40, 40)).second) << "cell " << k << " repeats another";
    }
}

TEST_F(AssetsTest, BoxArrowsAreThreeBlueShapes) {
    Decoded img(box_arrows_png, box_arrows_png_size);
    ASSERT_NE(img.surface, nullptr);
    std::set<uint64_t> seen;
    // Three 16-pixel cells. Each needs an opaque, clearly blue centre, a transparent top-left
    // corner, and a hash unlike the others.
    for (int k = 0; k < 3; ++k) {
        Rgba centre = img.at(16 * k + 8, 8);
        EXPECT_EQ(centre.a, 255) << "cell " << k;
        EXPECT_GT(centre.b, centre.r + 80) << "cell " << k;
        EXPECT_EQ(img.at(16 * k, 0).a, 0) << "cell " << k << " corner";
        seen.insert(cell_hash(img, 16 * k, 0, 16, 16));
    }
    EXPECT_EQ(seen.size(), 3u);
    // Down triangle: wide at the top, narrow at the bottom; up the reverse.
    auto row_ink = [&](int cell, int y) {
        int n = 0;
        for (int x = 0; x < 16; ++x) n += img.at(16 * cell + x, y).a > 128;
        return n;
    };
    // Cell 0 must have more ink at row 5 than row 11, and cell 1 the reverse.
    EXPECT_GT(row_ink(0, 5), row_ink(0, 11));
    EXPECT_LT(row_ink(1, 5), row_ink(1, 11));
}

TEST_F(AssetsTest, IconCursorFramesTheCellWithYellowCorners) {
    Decoded img(icon_cursor_png, icon_cursor_png_size);
    ASSERT_NE(img.surface, nullptr);
    // The centre and the top edge's middle must be transparent, while the four points 2 pixels in
    // from each corner are opaque yellow.
    EXPECT_EQ(img.at(20, 20).a, 0);   // the framed icon shows through
    EXPECT_EQ(img.at(20, 0).a, 0);    // brackets, not a whole frame
    for (auto [x, y] : {std::pair{2, 2}, {37, 2}, {2, 37}, {37, 37}}) {
        Rgba p = img.at(x, y);
        EXPECT_EQ(p.a, 255) << x << "," << y;
        EXPECT_TRUE(p.r > 200 && p.g > 160 && p.b < 100) << x << "," << y << " not yellow";
    }
}

TEST_F(AssetsTest, WindowIconIsAGreenBook) {
    Decoded img(window_icon_png, window_icon_png_size);
    ASSERT_NE(img.surface, nullptr);
    // Only fully opaque pixels are judged. More than half of them must be green.
    int green = 0, opaque = 0;
    for (int y = 0; y < img.h(); ++y)
        for (int x = 0; x < img.w(); ++x) {
            Rgba p = img.at(x, y);
            if (p.a != 255) continue;
            ++opaque;
            green += p.g > p.r + 40 && p.g > p.b + 30;
        }
    EXPECT_GT(green * 2, opaque) << "mostly green";
}

// ---------------------------------------------------------------------------
// Windows icon resource and the generator.

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    // Reads the whole file as bytes. A missing file gives an empty vector, which the size
    // assertions then reject.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the icon's directory header, then its one entry (width, height and palette count at bytes
// 6 to 8, bits per pixel at 12, data size at 14, offset at 18), then the bitmap header where that
// entry points.
TEST(AssetsFiles, WindowsIconIsSixteenColours26By32) {
    const auto dir = std::filesystem::path(INKWRIGHT_SOURCE_DIR) / "assets" / "windows";
    auto ico = read_file(dir / "green_book.ico");
    // The 6-byte header, one 16-byte entry, a 40-byte bitmap header and a 64-byte palette is the
    // smallest file the reads below can index.
    ASSERT_GE(ico.size(), 22u + 40u + 64u);
    auto le16 = [&](size_t at) { return ico[at] | ico[at + 1] << 8; };
    auto le32 = [&](size_t at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
    EXPECT_EQ(le16(0), 0);
    EXPECT_EQ(le16(2), 1);    // icon, not cursor
    EXPECT_EQ(le16(4), 1);    // one image
    EXPECT_EQ(ico[6], 26);
    EXPECT_EQ(ico[7], 32);
    EXPECT_EQ(ico[8], 16);    // palette entries
    EXPECT_EQ(le16(12), 4);   // bits per pixel
    const uint32_t size = le32(14), offset = le32(18);
    // The image data must end exactly at the end of the file.
    ASSERT_EQ(offset + size, ico.size());
    EXPECT_EQ(le32(offset), 40u);                      // BITMAPINFOHEADER
    EXPECT_EQ(le32(offset + 4), 26u);
    // Icon bitmaps store twice the height, since the colour rows are followed by the same number
    // of mask rows: 2 × 32 = 64.
    EXPECT_EQ(le32(offset + 8), 64u);                  // colour rows + mask rows
    EXPECT_EQ(le16(offset + 14), 4);
    // header, 16 palette entries, 4-bit rows of 16 bytes, 1-bit mask rows of 4
    EXPECT_EQ(size, 40u + 16 * 4 + 32 * 16 + 32 * 4);

    // The resource script must name the icon file by this exact line.
    auto rc = read_file(dir / "inkwright.rc");
    std::string text(rc.begin(), rc.end());
    EXPECT_NE(text.find("GREEN_BOOK ICON \"green_book.ico\""), std::string::npos);
}

// Runs the art generator into a fresh directory and requires each PNG, and the icon, to match the
// embedded bytes exactly. It skips when the interpreter, PIL or the DejaVu font is missing.
TEST(AssetsFiles, GeneratorReproducesTheEmbeddedImages) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python) ||
        std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with PIL (python3-pil) is not installed";
    if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"))
        GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
    // The directory name carries the process id, so runs of the test side by side write to
    // different places. It is removed before and after the run.
    const auto out = std::filesystem::temp_directory_path() /
                     ("inkwright-art-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    const std::string cmd = std::string(python) + " " + INKWRIGHT_SOURCE_DIR +
                            "/tools/gen_art.py --no-preview --out " + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.name);
        auto bytes = read_file(out / "assets" / (std::string(c.name) + ".png"));
        // Sizes are compared first, so std::equal never reads past the end of the shorter buffer.
        ASSERT_EQ(bytes.size(), c.size) << "generated file differs from the embedded one";
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.bytes));
    }
    const auto src = std::filesystem::path(INKWRIGHT_SOURCE_DIR) / "assets";
    EXPECT_EQ(read_file(out / "assets" / "windows" / "green_book.ico"), read_file(src / "windows" / "green_book.ico"));
    std::filesystem::remove_all(out);
}

}  // namespace
