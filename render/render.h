// render.h - draw_text, the renderer through which every text is drawn, and
// the tinting and decoding of the embedded images.
#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "tables.h"

enum SourceMode : uint32_t { SourceProgramString = 1, SourceEditBuffer = 2 };

struct TextDrawRequest {
    SDL_Rect position;        // pen start; w and h are not read
    uint32_t start;           // index of the first byte drawn
    SDL_Surface* target;
    uint32_t source_mode;     // low byte used
    const uint8_t* text;      // source mode 1 only
    uint32_t fixed_advance;   // low byte used: every glyph advances 16
};

// Renderer settings and result, read and set around draw_text calls.
extern bool edit_box_mode;
extern bool option_list_mode;
extern uint32_t sound_index;   // SoundCount means No Sound

void draw_text(TextDrawRequest request);
// Convenience for source-mode-1 strings of the program's own.
void draw_string(SDL_Surface* target, int x, int y, const char* text, bool fixed_advance = false);

// Multiplies each colour byte by (256 - channel) mod 256; alpha untouched.
void tint_surface(SDL_Surface* surface, uint32_t colour);
// Decodes an embedded PNG from memory; the caller frees the surface.
SDL_Surface* decode_image(const unsigned char* bytes, size_t size);
// Drops the renderer's cached font surfaces (at shutdown, and in tests).
void release_font_cache();
// The font is decoded once and kept, with one tinted copy per colour made on
// first use. Cleared, every call decodes the font afresh and again at each
// colour change (the benchmark compares the two; the pixels are the same).
extern bool font_cache_enabled;
// Draws with a copy of `font` (a 32-bit RGBA surface laid out like the
// decoded font) instead of the embedded font; nullptr goes back to the
// embedded one. Tests use it to stay independent of the artwork.
void set_font_source(const SDL_Surface* font);
