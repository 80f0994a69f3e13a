// panels.h - the side panels (Box Options, Text Options, Search) and the one
// table through which the editor reaches them.
//
// A panel draws itself into the right half of the wide window, hit-tests the
// presses that the main window hands it against its own layout table, and
// calls the store's action for what a press means; it writes neither the
// message nor the edit state itself. Everything it needs of the window (the
// picture it draws on, the images it draws with, the pointer and the
// selection, the open panel, the box's sound) reaches it through the
// PanelContext the editor fills; it knows nothing of the editor.
//
// A further panel is one more PanelState, its entry in Panels and its file.
#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/tables.h"
#include "render/render.h"
#include "store/store.h"

// The mouse on the box text, as the window keeps it for the whole run: the
// pointer, what it is doing and the selection it made. The renderer sees a
// PointerView of it (pointer_view) and reports its hits; the editor applies
// them (apply_pointer_hit). The same mode records that the Search panel's
// field has the keyboard, which is why it lives here and not in the
// renderer.
enum MouseMode : uint8_t {
    MouseIdle = 0,
    MousePressed = 1,
    MouseDragging = 2,
    MouseReleased = 3,
    MouseSearchTyping = 8,   // the Search panel's field has the keyboard
};

struct TextPointer {
    int x = -1;                    // the last mouse event's position
    int y = -1;
    MouseMode mouse_mode = MouseIdle;
    uint32_t selection_start = 0;
    uint32_t selection_end = 0;
};

// What a draw is told of the pointer: a press is tested until it lands, a
// drag moves the end; the selection shows once the pointer has left pressed
// (dragging, released, or typing into the search field).
inline PointerView pointer_view(const TextPointer& p) {
    PointerView v;
    v.x = p.x;
    v.y = p.y;
    v.state = p.mouse_mode == MousePressed    ? PointerPressing
              : p.mouse_mode == MouseDragging ? PointerDragging
                                              : PointerAway;
    v.shows_selection = p.mouse_mode > MousePressed;
    v.selection_start = p.selection_start;
    v.selection_end = p.selection_end;
    return v;
}

// A draw's hits on the pointer: a press that landed starts the drag there, a
// drag moves the selection's end. The caller places the cursor at a press.
inline void apply_pointer_hit(TextPointer& p, const PointerHit& hit) {
    if (hit.press_index != PointerHit::None) {
        p.selection_start = hit.press_index;
        p.mouse_mode = MouseDragging;
    }
    if (hit.drag_index != PointerHit::None) p.selection_end = hit.drag_index;
}

enum PanelState : uint8_t {
    NoPanel = 0,
    BoxOptionsPanel = 1,
    TextOptionsPanel = 2,
    SearchPanel = 3,
    PanelCount = 4,
};

// What the window lends a panel for one call; the editor fills it from its
// own state each time (panel_context()).
struct PanelContext {
    SDL_Surface* screen = nullptr;        // the 1x picture, WideWidth wide while a panel is open
    SDL_Surface* icon_strip = nullptr;
    SDL_Surface* icon_cursor = nullptr;
    SDL_Surface* box_arrows = nullptr;
    TextPointer* pointer = nullptr;       // the pointer and the selection in the box text
    PanelState* open = nullptr;           // the open panel; the window's width follows it
    uint32_t* box_sound = nullptr;        // the shown box's sound (SoundCount: No Sound)
};

// Opening or closing a panel is setting the window's open panel; the window
// widens or narrows on its next pass.
inline void open_panel(const PanelContext& c, PanelState panel) {
    if (c.open) *c.open = panel;
}

// A rectangle of a layout table by the name the scripts look it up by.
struct NamedRect {
    const char* name;
    SDL_Rect rect;
};

// One side panel. Any hook may be null.
//   draw        the panel, over the panel background, while it is open;
//   draw_late   the part drawn after the main background (while open);
//   press       every press while it is open, wherever it lies;
//   key         every key (before the box's editing keys); true if it took it;
//   reload      after every reload of the box and after an undo or redo;
//   end_of_pass at the end of every pass, open or not;
//   layout      its named rectangles (layout_dump).
struct Panel {
    const char* name;
    void (*draw)(const PanelContext&);
    void (*draw_late)(const PanelContext&);
    void (*press)(const PanelContext&, int x, int y);
    bool (*key)(const PanelContext&, const SDL_keysym&);
    void (*reload)(const PanelContext&);
    void (*end_of_pass)(const PanelContext&);
    std::span<const NamedRect> (*layout)();
};
// Indexed by PanelState; NoPanel's entry has no hooks.
extern const Panel Panels[PanelCount];
// The entry of a panel; a value past the table is NoPanel's.
inline const Panel& panel_entry(PanelState panel) { return Panels[panel < PanelCount ? panel : NoPanel]; }

//---- Box Options -------------------------------------------------------------
constexpr int IconsPerPage = 8;
constexpr int16_t IconPageWidth = IconsPerPage * IconCellSize;
// The page of the strip's last picture (No Icon), which stands alone on it:
// 5120.
constexpr int16_t LastIconPage = (IconStripCells - 1) / IconsPerPage * IconPageWidth;
// Both survive closing the panel: it opens where it was left.
struct BoxOptionsState {
    int16_t icon_scroll = 0;
    uint8_t marked_icon = 0;
};
extern BoxOptionsState box_options;

void draw_box_options(const PanelContext& c);
void draw_message_type_list(const PanelContext& c);   // after the main background
void box_options_press(const PanelContext& c, int x, int y);
void box_options_on_reload(const PanelContext& c);    // marked_icon and the page from icon
void clamp_icon_scroll(const PanelContext& c);        // end of every pass
std::span<const NamedRect> box_options_layout();
// The box's sound code by an index into SoundTable: replace the first code's
// id, insert a code at `position`, or remove the first code. The index
// SoundCount ("No Sound") has no id and only removes.
void set_sound(uint32_t position, uint32_t index, SoundMode mode);

//---- Text Options ------------------------------------------------------------
void draw_text_options(const PanelContext& c);
void text_options_press(const PanelContext& c, int x, int y);
std::span<const NamedRect> text_options_layout();
// Wraps the pointer's current selection in colour i.
void colour_selection(const PanelContext& c, uint8_t colour);

//---- Search ------------------------------------------------------------------
constexpr int SearchTextSize = 24;
constexpr int SearchMaxLength = 20;
constexpr int SearchMinLength = 5;
struct SearchState {
    uint8_t search_text[SearchTextSize];
    uint8_t search_length;
    std::vector<uint32_t> results;   // records' table offsets in table order, uncapped
    // More results than the panel has room for are shown a page of rows at
    // a time; a new search starts at the first page.
    uint32_t result_page;
};
extern SearchState search;

void reset_search();
void draw_search(const PanelContext& c);
// A press on the text field gives it the keyboard (the pointer's mouse mode
// MouseSearchTyping) and empties it.
void search_press(const PanelContext& c, int x, int y);
void search_clear_field();
// While the field has the keyboard it takes every key; otherwise none.
bool search_key(const PanelContext& c, const SDL_keysym& key);
std::span<const NamedRect> search_layout();
// SDL-free: fills search.results from the committed message data.
void search_messages(uint8_t* text);
