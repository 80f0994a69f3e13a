// scale_test.cpp - the enlargement of the 1x picture into a scaled window:
// every window pixel is the picture's pixel it covers, at every factor, and
// nothing outside the copy is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "pixels.h"
#include "render/render.h"

namespace {

using namespace rt;

SDL_Surface* surface32(int w, int h, uint32_t fill) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    SDL_FillRect(s, nullptr, fill);
    return s;
}

uint32_t word_at(const SDL_Surface* s, int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return v;
}

TEST(ScaleUp, EveryPixelBecomesASquareAtEveryFactor) {
    std::mt19937 random(18);
    struct Case {
        int w, h, factor;
    };
    // Odd sizes too, so no row or column is left to a lucky pitch.
    const Case cases[] = {{400, 340, 1}, {400, 340, 2}, {800, 340, 2}, {37, 11, 3}, {400, 340, 4}, {13, 7, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " times " + std::to_string(c.factor));
        SDL_Surface* from = surface32(c.w, c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t v = random() & 0x00FFFFFF;
                std::memcpy(static_cast<uint8_t*>(from->pixels) + y * from->pitch + x * 4, &v, 4);
            }
        SDL_Surface* to = surface32(c.w * c.factor, c.h * c.factor, 0x00ABCDEF);
        scale_up(from, to, c.factor);
        int wrong = 0;
        for (int y = 0; y < to->h; ++y)
            for (int x = 0; x < to->w; ++x) wrong += word_at(to, x, y) != word_at(from, x / c.factor, y / c.factor);
        EXPECT_EQ(wrong, 0);
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
    }
}

// A window larger than the enlarged picture keeps what lies beyond it; one
// smaller gets what fits.
TEST(ScaleUp, StaysWithinBothSurfaces) {
    SDL_Surface* from = surface32(10, 5, 0x00112233);
    SDL_Surface* big = surface32(25, 13, 0x00ABCDEF);
    scale_up(from, big, 2);
    for (int y = 0; y < big->h; ++y)
        for (int x = 0; x < big->w; ++x)
            EXPECT_EQ(word_at(big, x, y), x < 20 && y < 10 ? 0x00112233u : 0x00ABCDEFu) << x << "," << y;
    SDL_Surface* small = surface32(7, 3, 0x00ABCDEF);
    scale_up(from, small, 2);
    for (int y = 0; y < small->h; ++y)
        for (int x = 0; x < small->w; ++x)
            EXPECT_EQ(word_at(small, x, y), x < 6 && y < 2 ? 0x00112233u : 0x00ABCDEFu) << x << "," << y;
    SDL_FreeSurface(from);
    SDL_FreeSurface(big);
    SDL_FreeSurface(small);
}

// Other depths are copied pixel by pixel the same way; a mismatch of depths
// copies nothing.
TEST(ScaleUp, SixteenBitPixelsAndMismatchedDepths) {
    SDL_Surface* from = SDL_CreateRGBSurface(SDL_SWSURFACE, 5, 3, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE, 15, 9, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint16_t v = static_cast<uint16_t>(0x1000 * y + 0x11 * x + 1);
            std::memcpy(static_cast<uint8_t*>(from->pixels) + y * from->pitch + x * 2, &v, 2);
        }
    scale_up(from, to, 3);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 15; ++x) {
            uint16_t got, want;
            std::memcpy(&got, static_cast<uint8_t*>(to->pixels) + y * to->pitch + x * 2, 2);
            std::memcpy(&want, static_cast<uint8_t*>(from->pixels) + (y / 3) * from->pitch + (x / 3) * 2, 2);
            EXPECT_EQ(got, want) << x << "," << y;
        }
    SDL_Surface* deep = surface32(15, 9, 0x00ABCDEF);
    scale_up(from, deep, 3);
    EXPECT_EQ(word_at(deep, 0, 0), 0x00ABCDEFu);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    SDL_FreeSurface(deep);
}

}  // namespace
