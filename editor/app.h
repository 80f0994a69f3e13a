// app.h - the frame loop's global state: the window, the decoded images,
// the open panel, the pointer position. One record for the whole run.
#pragma once

#include <SDL.h>
#include <cstdint>

enum PanelState : uint8_t {
    NoPanel = 0,
    BoxOptionsPanel = 1,
    TextOptionsPanel = 2,
    SearchPanel = 3,
};

constexpr int WindowHeight = 340;
constexpr int MainWidth = 400;
constexpr int WideWidth = 800;
constexpr int FrameDelayMs = 45;

// The main background and the box backgrounds are swapped for copies in the
// window's pixel format the first time they are drawn (main_window.cpp), so
// free whatever the record holds.
struct Images {
    SDL_Surface* main_background = nullptr;
    SDL_Surface* box_backgrounds = nullptr;
    SDL_Surface* icon_strip = nullptr;
    SDL_Surface* box_arrows = nullptr;
    SDL_Surface* icon_cursor = nullptr;
    SDL_Surface* panel_background = nullptr;
    SDL_Surface* window_icon = nullptr;
};

struct App {
    SDL_Surface* screen = nullptr;
    int32_t window_width = MainWidth;
    uint8_t panel = NoPanel;          // PanelState
    bool running = true;
    uint8_t first_frame = 1;
    Images images;
    int pointer_x = -1;               // last mouse event's position
    int pointer_y = -1;
};
extern App app;

// Start-up (files, SDL, window, images); returns false with a line on stderr
// when SDL or the window cannot be brought up.
bool startup();
// One pass of the frame loop without its 45 ms sleep.
void run_pass();
void shutdown();

// Replaces a decoded image by a copy in the window's pixel format (once), so
// its blits take SDL's fast path; the picture stays the same.
void use_screen_format(SDL_Surface*& image, bool with_alpha);

// The main window's drawing, at its steps of the pass.
int box_tile_offset(uint8_t box_type);
void draw_main_background();
void draw_box_background();
void draw_edit_buffer();
void draw_message_id();
void draw_box_arrows();
void draw_credits_and_labels();

// Event dispatch.
void dispatch_event(const SDL_Event& event);
void handle_key(const SDL_keysym& key);
void handle_press(int x, int y);
void handle_release(int x, int y);
