// render.h - draw_text, the renderer through which every text is drawn, the
// tinting and decoding of the embedded images, and the rectangle type of the
// window's layout tables.
//
// The renderer knows the message format (format/: the byte values, the
// walker, the tables and the fit rule) and the images, and nothing of the
// store or the window: what it draws, a program string or a box (BoxView), and whatever it
// draws with, the caller hands over in the TextDrawRequest. It reads no edit
// state, so a program without a window draws any message's box with it.
#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "format/tables.h"
#include "format/text_layout.h"

//-----------------------------------------------------------------------------
// Layout rectangles
//-----------------------------------------------------------------------------
// The window: the main window is MainWidth x WindowHeight; an open side panel
// widens it to WideWidth. Every picture of a box (the editor's, inktool
// preview's) is drawn in these pixels.
constexpr int WindowHeight = 340;
constexpr int MainWidth = 400;
constexpr int WideWidth = 800;

// Every place and hit region of the window is an SDL_Rect in a layout table
// of the screen that owns it; the drawing takes its x and y, the hit test the
// whole rectangle with both bounds included (x to x + w, y to y + h), as the
// game's own regions are measured.

constexpr SDL_Rect layout_rect(int x, int y, int w, int h) {
    return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
}
// A place to draw at: a rectangle without extent.
constexpr SDL_Rect layout_place(int x, int y) { return layout_rect(x, y, 0, 0); }

constexpr bool hits(const SDL_Rect& r, int x, int y) {
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}
// The rectangle moved by (dx, dy), for rows and columns of like controls.
constexpr SDL_Rect shifted(const SDL_Rect& r, int dx, int dy) { return layout_rect(r.x + dx, r.y + dy, r.w, r.h); }

//-----------------------------------------------------------------------------
// The mouse on the text
//-----------------------------------------------------------------------------

// The pointer as a draw sees it, handed in by value: where it is, whether a
// press waits for a character or a drag is under way, and the selection the
// box shows. Whose pointer it is, and what else it may be doing, the caller
// knows; the renderer hit-tests it and reports what it hit (PointerHit).
enum PointerState : uint8_t {
    PointerAway = 0,      // neither pressing nor dragging: nothing is hit-tested
    PointerPressing = 1,  // a press waits for the character under it
    PointerDragging = 2,  // a drag moves the selection's end
};

struct PointerView {
    int x = -1;
    int y = -1;
    PointerState state = PointerAway;
    bool shows_selection = false;  // the selection is highlighted (a press alone shows none)
    uint32_t selection_start = 0;
    uint32_t selection_end = 0;
};

// What the hit test found while the box was drawn. The renderer changes
// nothing of the caller's: the caller decides what a hit does (the editor
// starts a drag and places the cursor at press_index, and moves the
// selection's end to drag_index).
struct PointerHit {
    static constexpr uint32_t None = UINT32_MAX;
    uint32_t press_index = None;  // the first character under a pressing pointer
    uint32_t drag_index = None;   // the last character under it once the drag is on
};

//-----------------------------------------------------------------------------
// draw_text
//-----------------------------------------------------------------------------

enum SourceMode : uint8_t { SourceProgramString = 1, SourceEditBuffer = 2 };

// The renderer draws a BoxView (format/message_format.h).

struct TextDrawRequest {
    SDL_Rect position{};           // pen start; w and h are not read
    uint32_t start = 0;            // index of the first byte drawn
    SDL_Surface* target = nullptr;
    SourceMode source_mode = SourceProgramString;
    const uint8_t* text = nullptr; // SourceProgramString only
    const BoxView* box = nullptr;  // SourceEditBuffer only; none: nothing drawn
    // The box type of the message on show: in its light boxes a colour reset
    // in a program string is black, as the game draws it (SourceProgramString; the
    // box text takes its own box's type).
    uint8_t box_type = 0;
    bool fixed_advance = false;    // every glyph advances 16
    // The message box (SourceEditBuffer only): icon, light-box colours and the
    // pointer's hit test, whose findings come back in the result (hit). Within
    // the draw the highlight follows the selection the hit makes, so a press
    // shows in the same picture; the caller's pointer is left as it was.
    bool edit_box_mode = false;
    SDL_Surface* icon_strip = nullptr;
    const PointerView* pointer = nullptr;
    // The red marks beside the box's lines that do not fit; off, the box is
    // drawn exactly as the game draws it.
    bool overflow_marks = true;
    // The Box Options lists: the colour reset stays white in the light boxes.
    bool option_list_mode = false;
};

// What a draw found out: the box's sound (an index into SoundTable; SoundCount
// means No Sound), derived while a box (SourceEditBuffer) is drawn. A program
// string leaves it at SoundCount.
struct TextDrawResult {
    uint32_t sound_index = SoundCount;
    PointerHit hit;  // with a pointer: what it hit
};

TextDrawResult draw_text(const TextDrawRequest& request);
// The box area of the window: the tile of the box type is cut from the box
// backgrounds image at the type's offset and drawn over this rectangle; the
// lines start at BoxTextPlace's x and the renderer places them in y.
constexpr SDL_Rect BoxTileRect = layout_rect(0, 0, 400, 300);
constexpr SDL_Rect BoxTextPlace = layout_place(BoxTextLeft, 202);
// Every pixel a box can change in the window: the tiles (x 39 to 364, rows
// 168 to 266), the icon, the overflow marks and the lines down to a sixth.
constexpr SDL_Rect BoxAreaRect = layout_rect(32, 164, 340, 112);
// The tile of a box type onto `target` (nothing for types without a tile).
// The image is swapped for a copy in the window's layout once there is one.
void draw_box_tile(SDL_Surface* target, SDL_Surface*& box_backgrounds, uint8_t box_type);
// A whole box as the window shows it, tile, icon, text and overflow marks,
// at the window's places; the cursor where the view has one. With a pointer,
// the text is hit-tested against it as it is drawn and the selection is
// shown (the window's box); without one there is no selection.
struct BoxDrawing {
    SDL_Surface* target = nullptr;
    SDL_Rect place = BoxTextPlace;             // where the lines start (x; y is the renderer's)
    SDL_Surface** box_backgrounds = nullptr;   // none: no tile (drawn apart)
    SDL_Surface* icon_strip = nullptr;
    const PointerView* pointer = nullptr;
    bool overflow_marks = true;
};
TextDrawResult draw_box(const BoxDrawing& drawing, const BoxView& box);
// The same at the window's places with the tile and no pointer: a program
// without a window (inktool preview).
void draw_box(SDL_Surface* target, const BoxView& box, SDL_Surface*& box_backgrounds, SDL_Surface* icon_strip);

// Convenience for source-mode-1 strings of the program's own.
void draw_string(SDL_Surface* target, SDL_Rect place, const char* text, bool fixed_advance = false);
// The same with option_list_mode.
void draw_option_list(SDL_Surface* target, SDL_Rect place, const char* text);

//-----------------------------------------------------------------------------
// Images and the font
//-----------------------------------------------------------------------------

// Multiplies each colour byte by (256 - channel) mod 256; alpha untouched.
void tint_surface(SDL_Surface* surface, uint32_t colour);
// Decodes an embedded PNG from memory; the caller frees the surface.
SDL_Surface* decode_image(const unsigned char* bytes, size_t size);
// Replaces a decoded image by a copy in the window's pixel format (once), so
// its blits take SDL's fast path; the picture stays the same.
void use_screen_format(SDL_Surface*& image, bool with_alpha);
// Copies `from` onto `to` enlarged `factor` times, each pixel becoming a
// factor x factor square (nearest neighbour); both surfaces must have the
// same bytes per pixel. Whatever of `to` lies outside the copy stays as it is.
void scale_up(SDL_Surface* from, SDL_Surface* to, int factor);

// The font every text is drawn with: a 32-bit RGBA surface laid out like the
// embedded font image, kept by the caller; nullptr (the start value) means
// the embedded font, which the renderer decodes itself.
void set_font_source(const SDL_Surface* font);
// Drops the renderer's cached font surfaces (at shutdown).
void release_font_cache();
// The font is decoded once and kept, with one tinted copy per colour made on
// first use. Cleared, every call decodes the font afresh and again at each
// colour change, as the game's renderer does; the pixels are the same, and
// the benchmark and a drawing test compare the two.
extern bool font_cache_enabled;
