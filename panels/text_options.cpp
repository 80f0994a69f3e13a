// text_options.cpp - the Text Options panel. (first version)
#include "panels.h"

void draw_text_options() {}
void text_options_press(int, int) {}
void colour_selection(uint8_t) {}
