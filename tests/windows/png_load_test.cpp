// The PNG loader that serves IMG_LoadPNG_RW in the Windows build, held to
// SDL_image itself here on Linux: the same surfaces for the embedded images,
// the same colours for every other PNG layout, and the same refusals.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "png_load.h"

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct StreamClose {
    void operator()(SDL_RWops* s) const { SDL_RWclose(s); }
};
using Stream = std::unique_ptr<SDL_RWops, StreamClose>;

Stream open_bytes(const unsigned char* bytes, size_t size) {
    return Stream(SDL_RWFromConstMem(bytes, static_cast<int>(size)));
}

Surface ours(const unsigned char* bytes, size_t size) {
    Stream s = open_bytes(bytes, size);
    return Surface(png_load_rw(s.get()));
}

Surface sdl_image(const unsigned char* bytes, size_t size) {
    Stream s = open_bytes(bytes, size);
    return Surface(IMG_LoadPNG_RW(s.get()));
}

// A pixel as drawn: SDL_image marks a single transparent colour with a
// colour key where our loader gives that pixel alpha 0.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba pixel(const SDL_Surface* s, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    switch (s->format->BytesPerPixel) {
        case 1: v = p[0]; break;
        case 3: v = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16; break;
        case 4: std::memcpy(&v, p, 4); break;
    }
    Rgba c{};
    SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
    if ((s->flags & SDL_SRCCOLORKEY) && v == s->format->colorkey) c.a = 0;
    return c;
}

// Writes a PNG of the given layout with libpng's simplified writer, the
// samples (and palette) a fixed pattern that touches many values.
std::vector<uint8_t> encode(png_uint_32 format, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    std::vector<uint8_t> colormap;
    if (format & PNG_FORMAT_FLAG_COLORMAP) {
        image.colormap_entries = 64;
        colormap.resize(PNG_IMAGE_COLORMAP_SIZE(image));
        for (size_t i = 0; i < colormap.size(); i++) colormap[i] = static_cast<uint8_t>(i * 53 + 7);
    }
    std::vector<uint8_t> samples(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < samples.size(); i++) {
        samples[i] = format & PNG_FORMAT_FLAG_COLORMAP ? static_cast<uint8_t>((i * 7 + i / 13) % 64)
                                                       : static_cast<uint8_t>(i * 37 + i / 5);
    }
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, samples.data(), 0, map));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, map));
    out.resize(size);
    return out;
}

const struct {
    const char* name;
    const unsigned char* bytes;
    const size_t& size;
} Assets[] = {
    {"font", font_png, font_png_size},
    {"main_background", main_background_png, main_background_png_size},
    {"box_backgrounds", box_backgrounds_png, box_backgrounds_png_size},
    {"icon_strip", icon_strip_png, icon_strip_png_size},
    {"box_arrows", box_arrows_png, box_arrows_png_size},
    {"icon_cursor", icon_cursor_png, icon_cursor_png_size},
    {"panel_background", panel_background_png, panel_background_png_size},
    {"window_icon", window_icon_png, window_icon_png_size},
};

class PngLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

// The editor's images: byte for byte the surface SDL_image makes, in the
// same pixel layout, since the font tinting walks the bytes themselves.
TEST_F(PngLoad, EmbeddedImagesDecodeAsSdlImageDoes) {
    for (const auto& asset : Assets) {
        SCOPED_TRACE(asset.name);
        Surface want = sdl_image(asset.bytes, asset.size);
        Surface got = ours(asset.bytes, asset.size);
        ASSERT_TRUE(want) << IMG_GetError();
        ASSERT_TRUE(got) << SDL_GetError();
        ASSERT_EQ(got->w, want->w);
        ASSERT_EQ(got->h, want->h);
        const SDL_PixelFormat& g = *got->format;
        const SDL_PixelFormat& w = *want->format;
        ASSERT_EQ(g.BitsPerPixel, w.BitsPerPixel);
        EXPECT_EQ(g.Rmask, w.Rmask);
        EXPECT_EQ(g.Gmask, w.Gmask);
        EXPECT_EQ(g.Bmask, w.Bmask);
        EXPECT_EQ(g.Amask, w.Amask);
        EXPECT_EQ(got->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY), want->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY));
        const size_t row = static_cast<size_t>(got->w) * g.BytesPerPixel;
        int differing_rows = 0;
        for (int y = 0; y < got->h; y++) {
            differing_rows += std::memcmp(static_cast<uint8_t*>(got->pixels) + y * got->pitch,
                                          static_cast<uint8_t*>(want->pixels) + y * want->pitch, row) != 0;
        }
        EXPECT_EQ(differing_rows, 0);
    }
}

// Other layouts come out as RGB or RGBA where SDL_image may keep a palette
// or a colour key; what is drawn is the same colour at every pixel.
TEST_F(PngLoad, EveryLayoutGivesSdlImagesColours) {
    const struct {
        const char* name;
        png_uint_32 format;
    } layouts[] = {
        {"grey", PNG_FORMAT_GRAY},
        {"grey and alpha", PNG_FORMAT_GA},
        {"RGB", PNG_FORMAT_RGB},
        {"RGBA", PNG_FORMAT_RGBA},
        {"16-bit grey", PNG_FORMAT_LINEAR_Y},
        {"16-bit RGBA", PNG_FORMAT_LINEAR_RGB_ALPHA},
        {"palette", PNG_FORMAT_RGB_COLORMAP},
        {"palette with transparency", PNG_FORMAT_RGBA_COLORMAP},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<uint8_t> png = encode(layout.format, 37, 11);
        Surface want = sdl_image(png.data(), png.size());
        Surface got = ours(png.data(), png.size());
        ASSERT_TRUE(want) << IMG_GetError();
        ASSERT_TRUE(got) << SDL_GetError();
        ASSERT_EQ(got->w, want->w);
        ASSERT_EQ(got->h, want->h);
        EXPECT_TRUE(got->format->BitsPerPixel == 24 || got->format->BitsPerPixel == 32);
        int differing = 0;
        for (int y = 0; y < got->h; y++)
            for (int x = 0; x < got->w; x++) differing += !(pixel(got.get(), x, y) == pixel(want.get(), x, y));
        EXPECT_EQ(differing, 0);
    }
}

// Whatever is not a whole PNG is refused with a reason, like SDL_image
// refuses it, and the stream is put back where the decode began.
TEST_F(PngLoad, BrokenDataIsRefusedAndTheStreamRewound) {
    const std::vector<uint8_t> good(font_png, font_png + font_png_size);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"the signature alone", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the image data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"image data damaged",
         [&] {
             std::vector<uint8_t> b = good;
             for (size_t i = b.size() / 3; i < b.size() / 3 + 64; i++) b[i] ^= 0x5A;
             return b;
         }()},
    };
    constexpr int Lead = 3;   // bytes before the PNG, so the rewind has a place to go back to
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(Lead + c.bytes.size(), 0xEE);
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + Lead);
        Stream want_stream = open_bytes(bytes.data(), bytes.size());
        SDL_RWseek(want_stream.get(), Lead, RW_SEEK_SET);
        EXPECT_FALSE(Surface(IMG_LoadPNG_RW(want_stream.get())));
        Stream stream = open_bytes(bytes.data(), bytes.size());
        SDL_RWseek(stream.get(), Lead, RW_SEEK_SET);
        SDL_ClearError();
        EXPECT_FALSE(Surface(png_load_rw(stream.get())));
        EXPECT_STRNE(SDL_GetError(), "");
        EXPECT_EQ(SDL_RWtell(stream.get()), Lead);
    }
    SDL_ClearError();
    EXPECT_EQ(png_load_rw(nullptr), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace
