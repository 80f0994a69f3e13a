// images.cpp - decoding the embedded PNGs, putting them into the window's
// pixel layout, tinting the font, and enlarging the picture for a scaled
// window.
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "render.h"

// Colours the font by multiplying every colour byte by the two's-complement
// negation of the matching channel, modulo 256. Since 255 * (256 - C) is C
// modulo 256, the font's white strokes take the colour exactly, its black
// shadow stays black and its alpha is never touched; shaded pixels in between
// take the modular product, which is how the game's font looks when tinted.
// The result cannot be undone, so each colour starts from an untinted font.
void tint_surface(SDL_Surface* surface, uint32_t colour) {
    // Only the 32-bit RGBA layout that the font decodes to is meaningful
    // here; anything else would be walked past its end.
    if (!surface || !surface->pixels || surface->format->BytesPerPixel != 4) return;
    if (surface->w <= 0 || surface->h <= 0) return;
    const uint8_t f_red = static_cast<uint8_t>(256 - ((colour >> 16) & 0xFF));
    const uint8_t f_green = static_cast<uint8_t>(256 - ((colour >> 8) & 0xFF));
    const uint8_t f_blue = static_cast<uint8_t>(256 - (colour & 0xFF));
    if (f_red == 1 && f_green == 1 && f_blue == 1) return;   // white: no change

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // Bytes 0, 1, 2 of each pixel are red, green and blue in memory order for
    // a decoded RGBA PNG; byte 3 is alpha. Rows are walked by the pitch,
    // which for these surfaces equals width * 4.
    auto* row = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < surface->h; y++, row += surface->pitch) {
        uint8_t* p = row;
        for (int x = 0; x < surface->w; x++, p += 4) {
            p[0] = static_cast<uint8_t>(p[0] * f_red);
            p[1] = static_cast<uint8_t>(p[1] * f_green);
            p[2] = static_cast<uint8_t>(p[2] * f_blue);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

SDL_Surface* decode_image(const unsigned char* bytes, size_t size) {
    SDL_RWops* stream = SDL_RWFromMem(const_cast<unsigned char*>(bytes), static_cast<int>(size));
    if (!stream) return nullptr;
    SDL_Surface* surface = IMG_LoadPNG_RW(stream);
    SDL_RWclose(stream);
    return surface;
}

// The decoded PNGs are not in the window's layout (the background is 24-bit
// RGB, the tiles are R, G, B, A bytes), and SDL's blit then converts every
// pixel through its slowest path: about 1 ms of each pass for the two big
// images. Converted once to the window's own format, the background copies
// straight and the tiles blend through SDL's fast path, with the same picture
// (opaque tile pixels even come out exact where the slow blend let 1/256 of
// what lies below show through). The caller's pointer then holds the
// converted image, which is freed like the one it replaces.
static bool in_screen_format(const SDL_Surface* image, const SDL_Surface* screen) {
    const SDL_PixelFormat* f = image->format;
    const SDL_PixelFormat* s = screen->format;
    return f->BytesPerPixel == s->BytesPerPixel && f->Rmask == s->Rmask && f->Gmask == s->Gmask &&
           f->Bmask == s->Bmask;
}

void use_screen_format(SDL_Surface*& image, bool with_alpha) {
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!image || !screen || in_screen_format(image, screen)) return;
    SDL_Surface* converted = with_alpha ? SDL_DisplayFormatAlpha(image) : SDL_DisplayFormat(image);
    if (!converted) return;   // the slow blit still draws the same
    SDL_FreeSurface(image);
    image = converted;
}

// The window of a scaled run is this copy of the picture drawn at 1x. It is
// made once a pass for the whole window (up to 3200 x 1360 pixels at 4x), so
// each row is widened once and the wider row then copied for the rows below
// it; 32-bit pixels, the window's own depth, are copied as words.
namespace {

template <int Factor>
void widen_row32(const uint32_t* from, uint32_t* to, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t v = from[x];
        for (int k = 0; k < Factor; ++k) *to++ = v;
    }
}

void widen_row(const uint8_t* from, uint8_t* to, int width, int factor, int bytes) {
    if (bytes == 4) {
        const auto* f = reinterpret_cast<const uint32_t*>(from);
        auto* t = reinterpret_cast<uint32_t*>(to);
        switch (factor) {
        case 1: widen_row32<1>(f, t, width); return;
        case 2: widen_row32<2>(f, t, width); return;
        case 3: widen_row32<3>(f, t, width); return;
        case 4: widen_row32<4>(f, t, width); return;
        default: break;
        }
    }
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < factor; ++k, to += bytes) std::memcpy(to, from + x * bytes, bytes);
}

}  // namespace

void scale_up(SDL_Surface* from, SDL_Surface* to, int factor) {
    if (!from || !to || factor < 1 || !from->pixels || !to->pixels) return;
    const int bytes = from->format->BytesPerPixel;
    if (bytes != to->format->BytesPerPixel) return;
    const int width = std::min(from->w, to->w / factor);
    const int height = std::min(from->h, to->h / factor);
    if (SDL_MUSTLOCK(from) && SDL_LockSurface(from) != 0) return;
    if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) {
        if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
        return;
    }
    const size_t row_bytes = static_cast<size_t>(width) * factor * bytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = static_cast<const uint8_t*>(from->pixels) + static_cast<size_t>(y) * from->pitch;
        uint8_t* first = static_cast<uint8_t*>(to->pixels) + static_cast<size_t>(y) * factor * to->pitch;
        widen_row(source, first, width, factor, bytes);
        for (int r = 1; r < factor; ++r) std::memcpy(first + static_cast<size_t>(r) * to->pitch, first, row_bytes);
    }
    if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
    if (SDL_MUSTLOCK(from)) SDL_UnlockSurface(from);
}
