// images.cpp - decoding the embedded PNGs, putting them into the window's
// pixel layout, and tinting the font.
#include <SDL_image.h>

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
