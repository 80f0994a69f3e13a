// main_window.cpp - drawing of the main window. (first version)
#include "app.h"

int box_tile_offset(uint8_t) { return 3200; }
void draw_main_background() {}
void draw_box_background() {}
void draw_edit_buffer() {}
void draw_message_id() {}
void draw_box_arrows() {}
void draw_credits_and_labels() {}
