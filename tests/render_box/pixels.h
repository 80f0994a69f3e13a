// pixels.h - what every drawing test shares: a synthetic font and icon
// strip whose pixels say which cell they come from, and pixel readers. It
// knows the renderer's glyph widths and nothing of the window.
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
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "format/tables.h"

namespace rt {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    char s[16];
    std::snprintf(s, sizeof s, "#%02X%02X%02X", c.r, c.g, c.b);
    return os << s;
}
constexpr Rgb rgb(uint32_t v) {
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// SDL 1.2's per-pixel alpha blit lets about 1/256 of the ground through even
// where the image is opaque, so drawn colours are compared within this.
constexpr int BlendTolerance = 2;
inline testing::AssertionResult Near(const Rgb& got, const Rgb& want) {
    auto close = [](int a, int b) { return a - b <= BlendTolerance && b - a <= BlendTolerance; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "drawn " << got << ", expected about " << want;
}

// A ground colour that no text colour, no highlight and no black matches.
constexpr uint32_t Ground = 0x405060;
constexpr uint32_t Violet = 0xD3AFFF;
constexpr int NoCell = -1;

inline Rgb pixel(SDL_Surface* s, int x, int y) {
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    Uint32 raw = 0;
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    std::memcpy(&raw, p, s->format->BytesPerPixel);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    Rgb c;
    SDL_GetRGB(raw, s->format, &c.r, &c.g, &c.b);
    return c;
}

// A 32-bit surface whose bytes are red, green, blue, alpha in memory order,
// with per-pixel alpha: the layout a decoded RGBA PNG has.
inline SDL_Surface* make_rgba(int w, int h) {
    const Uint32 r = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x000000FF : 0xFF000000;
    const Uint32 g = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x0000FF00 : 0x00FF0000;
    const Uint32 b = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x00FF0000 : 0x0000FF00;
    const Uint32 a = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0xFF000000 : 0x000000FF;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, w, h, 32, r, g, b, a);
    if (s) std::memset(s->pixels, 0, static_cast<size_t>(s->pitch) * h);
    return s;
}

inline void put_rgba(SDL_Surface* s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

inline void fill_rgba(SDL_Surface* s, int x0, int y0, int w, int h, uint32_t colour, uint8_t a = 255) {
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            put_rgba(s, x, y, colour >> 16, colour >> 8, colour, a);
}

constexpr int FontCells = 160;
constexpr int CellMarkerRow = 8;

inline SDL_Surface* make_test_font() {
    SDL_Surface* f = make_rgba(160, 256);
    for (int n = 0; n < FontCells; n++) {
        const int x = 16 * (n % 10), y = 16 * (n / 10);
        for (int bit = 0; bit < 8; bit++)
            if (n >> bit & 1) put_rgba(f, x, y + bit, 255, 255, 255, 255);
        put_rgba(f, x, y + CellMarkerRow, 255, 255, 255, 255);
    }
    for (int y = 80; y <= 93; y++) put_rgba(f, 146, y, 255, 255, 255, 255);
    return f;
}

// The cell drawn with its pen at (x, y), or NoCell when no glyph is there.
inline int cell_at(SDL_Surface* s, int x, int y) {
    const Rgb ground = rgb(Ground);
    const Rgb marker = pixel(s, x, y + CellMarkerRow);
    if (marker == ground) return NoCell;
    int n = 0;
    for (int bit = 0; bit < 8; bit++)
        if (pixel(s, x, y + bit) == marker) n |= 1 << bit;
    return n;
}
// The text colour of the glyph at (x, y).
inline Rgb glyph_colour(SDL_Surface* s, int x, int y) { return pixel(s, x, y + CellMarkerRow); }

// The bytes drawn from (x, y) onwards, read back from the synthetic font's
// cell marks and stepped by the proportional widths, for `count` glyphs.
// With `colour`, the reading stops where the colour changes.
inline std::string read_text_on(SDL_Surface* s, int x, int y, size_t count, Rgb* colour = nullptr) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        const int c = cell_at(s, x, y);
        if (c == NoCell) break;
        if (colour && i == 0) *colour = glyph_colour(s, x, y);
        if (colour && !Near(glyph_colour(s, x, y), *colour)) return out + "<colour changed>";
        const auto byte = static_cast<uint8_t>(c + 0x20);
        out += static_cast<char>(byte);
        x += glyph_width(byte);
    }
    return out;
}

// Icon strip whose cell k is opaque, coloured (k, 0x5A, 0xA5).
inline SDL_Surface* make_test_icon_strip() {
    SDL_Surface* s = make_rgba(5160, 40);
    for (int k = 0; k < 129; k++) fill_rgba(s, 40 * k, 0, 40, 40, static_cast<uint32_t>(k) << 16 | 0x5AA5);
    return s;
}

}  // namespace rt
