// search.cpp - the Search panel. (first version)
#include "panels.h"

SearchState search;

void reset_search() {}
void draw_search() {}
void search_press(int, int) {}
void search_clear_field() {}
void search_key(const SDL_keysym&) {}
void search_messages(uint8_t*) {}
