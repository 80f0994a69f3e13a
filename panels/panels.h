// panels.h - the three side panels: Box Options, Text Options and Search.
//
// A panel draws itself into the right half of the wide window, hit-tests the
// presses that the main window hands it against its own layout table, and
// calls the store's action for what a press means; it writes neither the
// message nor the edit state itself, and changes the frame loop's state only
// through the editor's functions (open_panel).
#pragma once

#include <SDL.h>
#include <cstdint>
#include <vector>

#include "format/tables.h"
#include "store/store.h"

//---- Box Options -------------------------------------------------------------
constexpr int IconsPerPage = 8;
constexpr int16_t IconPageWidth = IconsPerPage * IconCellSize;
// The page of the strip's last picture (No Icon), which stands alone on it:
// 5120.
constexpr int16_t LastIconPage = (IconStripCells - 1) / IconsPerPage * IconPageWidth;
extern int16_t icon_scroll;
extern uint8_t marked_icon;

void draw_box_options();
void draw_message_type_list();       // after the main background (frame.cpp, step 4)
void box_options_press(int x, int y);
void box_options_on_reload();        // marked_icon and the page from icon
void clamp_icon_scroll();            // end of every pass
// The box's sound code by an index into SoundTable: replace the first code's
// id, insert a code at `position`, or remove the first code. The index
// SoundCount ("No Sound") has no id and only removes.
void set_sound(uint32_t position, uint32_t index, SoundMode mode);

//---- Text Options ------------------------------------------------------------
void draw_text_options();
void text_options_press(int x, int y);
// Wraps the editor's current selection in colour i.
void colour_selection(uint8_t colour);

//---- Search ------------------------------------------------------------------
constexpr int SearchTextSize = 24;
constexpr int SearchMaxLength = 20;
constexpr int SearchMinLength = 5;
struct SearchState {
    uint8_t search_text[SearchTextSize];
    uint8_t search_length;
    std::vector<uint32_t> results;   // entry offsets in table order, uncapped
    // More results than the panel has room for are shown a page of rows at
    // a time; a new search starts at the first page.
    uint32_t result_page;
};
extern SearchState search;

void reset_search();
void draw_search();
void search_press(int x, int y);
void search_clear_field();
void search_key(const SDL_keysym& key);
// SDL-free: fills search.results from the committed message data.
void search_messages(uint8_t* text);
