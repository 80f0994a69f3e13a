// panels.h - the three side panels: Box Options, Text Options and Search.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <vector>

#include "../store/store.h"

//---- Box Options -------------------------------------------------------------
constexpr int16_t IconPageWidth = 320;      // eight cells of 40
constexpr int16_t LastIconPage = 5120;
extern int16_t icon_scroll;
extern uint8_t marked_icon;

void draw_box_options();
void draw_message_type_list();       // at step 5 of the pass
void box_options_press(int x, int y);
void box_options_on_reload();        // marked_icon and the page from icon
void clamp_icon_scroll();            // end of every pass
enum SoundMode : int { SoundReplace = 0, SoundInsert = 1, SoundRemove = 2 };
void set_sound(uint32_t position, uint32_t index, int mode);

//---- Text Options ------------------------------------------------------------
void draw_text_options();
void text_options_press(int x, int y);
void colour_selection(uint8_t colour);

//---- Search ------------------------------------------------------------------
constexpr int SearchTextSize = 24;
constexpr int SearchMaxLength = 20;
constexpr int SearchMinLength = 5;
struct SearchState {
    uint8_t search_text[SearchTextSize];
    uint8_t search_length;
    std::vector<uint32_t> results;   // entry offsets in table order, uncapped
};
extern SearchState search;

void reset_search();
void draw_search();
void search_press(int x, int y);
void search_clear_field();
void search_key(const SDL_keysym& key);
// SDL-free: fills search.results from the committed message data.
void search_messages(uint8_t* text);
