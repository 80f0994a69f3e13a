// input.cpp - keyboard and mouse dispatch. (first version)
#include "app.h"

void dispatch_event(const SDL_Event&) {}
void handle_key(const SDL_keysym&) {}
void handle_press(int, int) {}
void handle_release(int, int) {}
