// box_options.cpp - the Box Options panel. (first version)
#include "panels.h"

int16_t icon_scroll = 0;
uint8_t marked_icon = 0;

void draw_box_options() {}
void draw_message_type_list() {}
void box_options_press(int, int) {}
void box_options_on_reload() {}
void clamp_icon_scroll() {}
void set_sound(uint32_t, uint32_t, int) {}
