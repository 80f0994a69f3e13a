// images.cpp - decoding the embedded PNGs and tinting the font.
// (first version: to be filled in)
#include <SDL_image.h>

#include "render.h"

void tint_surface(SDL_Surface*, uint32_t) {}

SDL_Surface* decode_image(const unsigned char* bytes, size_t size) {
    SDL_RWops* stream = SDL_RWFromMem(const_cast<unsigned char*>(bytes), static_cast<int>(size));
    if (!stream) return nullptr;
    SDL_Surface* surface = IMG_LoadPNG_RW(stream);
    SDL_RWclose(stream);
    return surface;
}
