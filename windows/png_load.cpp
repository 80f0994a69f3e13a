// png_load.cpp - PNG decoding with libpng into SDL 1.2 surfaces.
//
// libpng reports errors by longjmp back to the setjmp in png_load_rw, so
// that function holds nothing with a destructor: the surface and the row
// table are plain pointers, freed on both the normal and the error path.
#include "png_load.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>

namespace {

// libpng pulls the file through this; a short read is a truncated file.
void read_stream(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<SDL_RWops*>(png_get_io_ptr(png));
    if (SDL_RWread(src, out, 1, static_cast<int>(count)) != static_cast<int>(count))
        png_error(png, "Error reading the PNG file.");
}

// Every libpng error becomes SDL's error text, then leaves the decode.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    SDL_SetError("%s", message);
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, odd gamma) do not stop a decode and are not shown.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

SDL_Surface* png_load_rw(SDL_RWops* src) {
    if (!src) {
        SDL_SetError("Passed a NULL data source");
        return nullptr;
    }
    const int start = SDL_RWtell(src);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SDL_SetError("Out of memory");
        return nullptr;
    }
    // Assigned after setjmp and read after a longjmp: volatile, so the
    // values are the current ones and not stale register copies.
    SDL_Surface* volatile surface = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        SDL_FreeSurface(surface);
        png_destroy_read_struct(&png, &info, nullptr);
        SDL_RWseek(src, start, RW_SEEK_SET);
        return nullptr;
    }
    png_set_read_fn(png, src, read_stream);
    png_read_info(png, info);

    // Whatever the file's layout, libpng hands over 8-bit samples in RGB
    // order: palettes and grey expand to RGB, transparency becomes alpha,
    // 16-bit samples keep their high byte, interlaced passes are merged.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);   // 3 or 4 after the above
    const bool alpha = channels == 4;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 r = 0x000000FF, g = 0x0000FF00, b = 0x00FF0000, a = alpha ? 0xFF000000 : 0;
#else
    const Uint32 r = alpha ? 0xFF000000 : 0xFF0000, g = alpha ? 0x00FF0000 : 0x00FF00,
                 b = alpha ? 0x0000FF00 : 0x0000FF, a = alpha ? 0x000000FF : 0;
#endif
    surface = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height),
                                   8 * channels, r, g, b, a);
    if (!surface) png_error(png, "Out of memory");
    if (png_get_rowbytes(png, info) > surface->pitch) png_error(png, "Unexpected PNG row size");

    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (height ? height : 1)));
    if (!rows) png_error(png, "Out of memory");
    auto* pixels = static_cast<png_bytep>(surface->pixels);
    for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels + static_cast<size_t>(y) * surface->pitch;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return surface;
}
