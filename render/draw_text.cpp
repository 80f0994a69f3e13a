// draw_text.cpp - the text renderer. (first version: to be filled in)
#include "render.h"

bool edit_box_mode = false;
bool option_list_mode = false;
uint32_t sound_index = SoundCount;

void draw_text(TextDrawRequest) {}
void draw_string(SDL_Surface*, int, int, const char*, bool) {}
void release_font_cache() {}
