// png_load.h - PNG decoding with libpng into SDL 1.2 surfaces, for builds
// that have no SDL_image (the MinGW-w64 cross build): the stand-in
// include/SDL_image.h maps IMG_LoadPNG_RW onto png_load_rw.
#pragma once

#include <SDL.h>

// Decodes the PNG that starts at the stream's position. Every PNG layout
// comes out as 8-bit RGB (24 bits a pixel) or, when the image has an alpha
// channel or transparency, 8-bit RGBA (32 bits): red in the first byte of a
// pixel, alpha in the last, as SDL_image lays out truecolour PNGs. On
// failure returns nullptr with SDL_GetError() saying why, and puts the
// stream back where it was. The stream stays open either way.
SDL_Surface* png_load_rw(SDL_RWops* src);
