// SDL_image.h - the part of SDL_image 1.2's interface the editor uses,
// served by our own libpng decoder (png_load.h). The Windows build links it
// in place of SDL_image, whose source the cross build cannot obtain.
#pragma once

#include <SDL.h>

#include "png_load.h"

#define IMG_SetError SDL_SetError
#define IMG_GetError SDL_GetError

inline SDL_Surface* IMG_LoadPNG_RW(SDL_RWops* src) { return png_load_rw(src); }
