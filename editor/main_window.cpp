// main_window.cpp - drawing of the main window, the left 400 x 340 pixels.
//
// Each function is one step of the pass; the frame loop calls them in order.
// The window repaints whole every pass, so none of them keeps anything.
#include <cstdio>

#include "app.h"
#include "render/render.h"
#include "store/store.h"

namespace {

constexpr int BoxTileWidth = 400;
constexpr int BoxTileHeight = 300;
constexpr int NoBoxTile = 3200;        // past the tiles: nothing is drawn

constexpr int BoxTextX = 81;
constexpr int BoxTextY = 202;          // the renderer places the lines itself
constexpr int MessageIdX = 65;
constexpr int MessageIdY = 272;
constexpr int MessageIdTextSize = 24;  // "Message ID: FFFF" and its 0

constexpr int ArrowSize = 16;
constexpr int ArrowX = 192;
constexpr int LowerArrowY = 250;
constexpr int UpperArrowY = 170;
constexpr int ArrowDownCell = 0;
constexpr int ArrowUpCell = 16;
constexpr int ArrowLastCell = 32;      // the square: no further box

constexpr int CreditNameX = 280, CreditNameY = 290;
constexpr int WebAddressX = 240, WebAddressY = 306;
constexpr int AddBoxX = 16, AddBoxY = 292;
constexpr int SaveStateX = AddBoxX + 95, SaveStateY = AddBoxY;
constexpr int DeleteBoxX = 16, DeleteBoxY = 312;

// Colour 4 (yellow) for "Saved", colour 6 (magenta) for "Not Saved"; 0xD3
// ends the colour so nothing after the label inherits it.
constexpr char SavedLabel[] = "\x04 Saved\xD3";
constexpr char NotSavedLabel[] = "\x06 Not Saved\xD3";

void blit_at(SDL_Surface* image, SDL_Rect source, int x, int y) {
    if (!image || !app.screen) return;
    SDL_Rect place = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(image, &source, app.screen, &place);
}

}  // namespace

// The decoded PNGs are not in the window's layout (the background is 24-bit
// RGB, the tiles are R, G, B, A bytes), and SDL's blit then converts every
// pixel through its slowest path: about 1 ms of each pass for these two big
// images. Converted once to the window's own format, the background copies
// straight and the tiles blend through SDL's fast path, with the same picture
// (opaque tile pixels even come out exact where the slow blend let 1/256 of
// what lies below show through). The record then holds the converted image,
// which is freed like the one it replaces.
static bool in_screen_format(const SDL_Surface* image, const SDL_Surface* screen) {
    const SDL_PixelFormat* f = image->format;
    const SDL_PixelFormat* s = screen->format;
    return f->BytesPerPixel == s->BytesPerPixel && f->Rmask == s->Rmask && f->Gmask == s->Gmask &&
           f->Bmask == s->Bmask;
}

void use_screen_format(SDL_Surface*& image, bool with_alpha) {
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!image || !screen || in_screen_format(image, screen)) return;
    SDL_Surface* converted = with_alpha ? SDL_DisplayFormatAlpha(image) : SDL_DisplayFormat(image);
    if (!converted) return;   // the slow blit still draws the same
    SDL_FreeSurface(image);
    image = converted;
}

int box_tile_offset(uint8_t box_type) {
    switch (box_type) {
    case 0: return 0;        // black
    case 1: return 400;      // sign
    case 2: return 800;      // faint blue
    case 3: return 1200;     // staff
    case 9:
    case 15: return 1600;    // red
    case 6: return 2000;     // white
    case 13: return 2400;    // paper
    case 8: return 2800;     // blue
    default: return NoBoxTile;
    }
}

void draw_main_background() {
    use_screen_format(app.images.main_background, false);
    SDL_Surface* image = app.images.main_background;
    if (!image) return;
    blit_at(image, {0, 0, static_cast<Uint16>(image->w), static_cast<Uint16>(image->h)}, 0, 0);
}

// Box types without a tile show the main background through.
void draw_box_background() {
    const int offset = box_tile_offset(ed.box_type);
    if (offset >= NoBoxTile) return;
    use_screen_format(app.images.box_backgrounds, true);
    blit_at(app.images.box_backgrounds, {static_cast<Sint16>(offset), 0, BoxTileWidth, BoxTileHeight},
            0, 0);
}

// The box as the game shows it. On the first pass the edit buffer holds
// nothing yet: the reload step at the end of that pass fills it.
void draw_edit_buffer() {
    if (app.first_frame) return;
    static const uint8_t placeholder[] = " ";   // source mode 2 reads the buffer
    TextDrawRequest request{};
    request.position = {BoxTextX, BoxTextY, 0, 0};
    request.start = 0;
    request.target = app.screen;
    request.source_mode = SourceEditBuffer;
    request.text = placeholder;
    request.fixed_advance = 0;
    edit_box_mode = true;
    draw_text(request);
    edit_box_mode = false;
}

void draw_message_id() {
    char line[MessageIdTextSize];
    std::snprintf(line, sizeof line, "Message ID: %04X", static_cast<unsigned>(ed.message_id));
    draw_string(app.screen, MessageIdX, MessageIdY, line);
}

// The lower arrow says whether another box follows; the upper one shows
// only when one precedes. Both follow loaded_box, so a box change shows
// from the pass after its reload.
void draw_box_arrows() {
    const int lower = ed.loaded_box == ed.last_box ? ArrowLastCell : ArrowDownCell;
    blit_at(app.images.box_arrows, {static_cast<Sint16>(lower), 0, ArrowSize, ArrowSize}, ArrowX,
            LowerArrowY);
    if (ed.loaded_box != 0)
        blit_at(app.images.box_arrows, {ArrowUpCell, 0, ArrowSize, ArrowSize}, ArrowX, UpperArrowY);
}

void draw_credits_and_labels() {
    draw_string(app.screen, CreditNameX, CreditNameY, "Brindle");
    draw_string(app.screen, WebAddressX, WebAddressY, MakerWebAddress);
    draw_string(app.screen, AddBoxX, AddBoxY, "Add Box");
    draw_string(app.screen, SaveStateX, SaveStateY, ed.dirty == DirtyClean ? SavedLabel : NotSavedLabel);
    draw_string(app.screen, DeleteBoxX, DeleteBoxY, "Delete Box");
}
