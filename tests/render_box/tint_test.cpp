// tint_test.cpp - tint_surface's modular arithmetic.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "pixels.h"
#include "render/render.h"

namespace {

// Holds one pixel's four channel bytes as they lie in memory, so a case can state what goes in and
// what must come out.
struct Pixel { uint8_t r, g, b, a; };

// Takes x as a flat pixel index from the start of the buffer at four bytes a pixel, so reading
// past the first row assumes the rows lie back to back with no padding.
Pixel read(SDL_Surface* s, int x) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

struct TintCase {
    const char* name;
    uint32_t colour;
    Pixel in;
    Pixel out;
};

// Each case fills all six pixels of a 3x2 surface with the same colour, tints once, then checks
// every pixel, so one stray pixel fails the case.
TEST(TintSurface, Examples) {
    // Exact outputs for white and black inputs, a white tint, a black tint and a set high byte in
    // the colour; alpha comes out unchanged in every case.
    const TintCase cases[] = {
        {"white takes red", 0xFF0000, {255, 255, 255, 200}, {255, 0, 0, 200}},
        {"black stays black", 0xFF0000, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"grey shading in silver grey is modular", 0xBABABA, {136, 136, 136, 90}, {48, 48, 48, 90}},
        {"white in silver grey", 0xBABABA, {255, 255, 255, 255}, {186, 186, 186, 255}},
        {"white in orange", 0xFF7F00, {255, 255, 255, 255}, {255, 127, 0, 255}},
        {"grey in orange", 0xFF7F00, {136, 136, 136, 255}, {136, 136, 0, 255}},
        {"black colour blackens, alpha kept", 0x000000, {255, 136, 17, 77}, {0, 0, 0, 77}},
        {"white changes nothing", 0xFFFFFF, {12, 136, 250, 3}, {12, 136, 250, 3}},
        {"high byte of the colour is ignored", 0xABFFFFFF, {12, 136, 250, 3}, {12, 136, 250, 3}},
        {"high byte ignored for red too", 0x01FF0000, {255, 255, 255, 9}, {255, 0, 0, 9}},
        {"cyan keeps shading in green and blue", 0x00FFFF, {136, 136, 136, 255}, {0, 136, 136, 255}},
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface* s = rt::make_rgba(3, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) rt::put_rgba(s, x, y, c.in.r, c.in.g, c.in.b, c.in.a);
        tint_surface(s, c.colour);
        for (int i = 0; i < 6; i++) {
            const Pixel p = read(s, i);
            EXPECT_EQ(p.r, c.out.r);
            EXPECT_EQ(p.g, c.out.g);
            EXPECT_EQ(p.b, c.out.b);
            EXPECT_EQ(p.a, c.out.a);
        }
        SDL_FreeSurface(s);
    }
}

// Once a tint with 0 has blackened the pixels, no later colour brings any channel back, not even
// 0xFFFFFF.
TEST(TintSurface, BlackIsFinal) {
    SDL_Surface* s = rt::make_rgba(4, 1);
    rt::put_rgba(s, 0, 0, 255, 255, 255, 255);
    rt::put_rgba(s, 1, 0, 136, 20, 7, 128);
    tint_surface(s, 0);
    for (uint32_t colour : {0xFF0000u, 0xBABABAu, 0xFFFFFFu, 0x123456u}) {
        tint_surface(s, colour);
        for (int x = 0; x < 4; x++) {
            const Pixel p = read(s, x);
            EXPECT_EQ(p.r | p.g | p.b, 0) << std::hex << colour;
        }
    }
    // Alpha 128 survives all five tints.
    EXPECT_EQ(read(s, 1).a, 128);
    SDL_FreeSurface(s);
}

// On the font the program carries: white strokes take the colour exactly,
// black stays black and the alpha channel is untouched, whatever the artwork.
TEST(TintSurface, EmbeddedFontInRed) {
    // Decodes the same image twice, so one copy stays untinted as the reference.
    SDL_Surface* plain = decode_image(font_png, font_png_size);
    SDL_Surface* red = decode_image(font_png, font_png_size);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(red, nullptr);
    // read assumes four bytes a pixel; this stops the loop before it reads a narrower surface
    // wrongly.
    ASSERT_EQ(red->format->BytesPerPixel, 4);
    tint_surface(red, 0xFF0000);
    int whites = 0;
    for (int i = 0; i < plain->w * plain->h; i++) {
        const Pixel before = read(plain, i), after = read(red, i);
        ASSERT_EQ(after.a, before.a) << i;
        if (before.r == 255 && before.g == 255 && before.b == 255) {
            whites++;
            ASSERT_EQ(after.r, 255);
            ASSERT_EQ(after.g | after.b, 0) << i;
        }
        if ((before.r | before.g | before.b) == 0) {
            ASSERT_EQ(after.r | after.g | after.b, 0) << i;
        }
        ASSERT_EQ(after.r, before.r) << i;   // red factor is 1
    }
    // Without any white pixels, the white-stroke check above would pass without testing anything.
    EXPECT_GT(whites, 0) << "the font has no white strokes to tint";
    SDL_FreeSurface(plain);
    SDL_FreeSurface(red);
}

}  // namespace
