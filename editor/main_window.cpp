// main_window.cpp - drawing of the main window, the left 400 x 340 pixels.
//
// Each function is one step of the pass; the frame loop calls them in order.
// The window repaints whole every pass, so none of them keeps anything. The
// places come from the main window's layout table (app.h).
#include <cstdio>

#include "app.h"
#include "render/render.h"
#include "store/journal.h"
#include "store/store.h"

using namespace main_layout;

namespace {

constexpr int MessageIdTextSize = 24;  // "Message ID: FFFF" and its 0

// Cells of the box arrows image, each as large as an arrow.
constexpr int ArrowDownCell = 0;
constexpr int ArrowUpCell = 16;
constexpr int ArrowLastCell = 32;      // the square: no further box

// Colour 4 (yellow) for "Saved", colour 6 (magenta) for "Not Saved"; 0xD3
// ends the colour so nothing after the label inherits it.
constexpr char SavedLabel[] = "\x04 Saved\xD3";
constexpr char NotSavedLabel[] = "\x06 Not Saved\xD3";
// The recovery journal's notices stand where "Saved" would, each in a colour
// no label uses: green (2) when the last session's work came back, cyan (5)
// when something needs a look. (Orange and silver are not used: tinting
// multiplies modulo 256, which turns their font's softer pixels into other
// colours.)
constexpr char RecoveredNotice[] = "\x02 Work recovered\xD3";
constexpr char RecoveredInPartNotice[] = "\x05 Recovered in part\xD3";
constexpr char SetAsideNotice[] = "\x05 Recovery set aside\xD3";
constexpr char RecoveryOffNotice[] = "\x05 Crash recovery off\xD3";

void blit_at(SDL_Surface* image, SDL_Rect source, SDL_Rect place) {
    if (!image || !app.screen) return;
    SDL_BlitSurface(image, &source, app.screen, &place);
}

// The cell of the box arrows image drawn at an arrow's place.
SDL_Rect arrow_cell(int cell, const SDL_Rect& arrow) { return layout_rect(cell, 0, arrow.w, arrow.h); }

// "Not Saved" whenever the box holds an uncommitted edit; otherwise the
// journal's notice, if it has one, else "Saved".
const char* save_state_text() {
    if (ed.dirty != DirtyClean) return NotSavedLabel;
    switch (journal_notice()) {
    case JournalNotice::Recovered: return RecoveredNotice;
    case JournalNotice::RecoveredInPart: return RecoveredInPartNotice;
    case JournalNotice::SetAside: return SetAsideNotice;
    case JournalNotice::Off: return RecoveryOffNotice;
    case JournalNotice::None: break;
    }
    return SavedLabel;
}

}  // namespace

int box_tile_offset(uint8_t box_type) { return box_type_info(box_type).tile_offset; }

void draw_main_background() {
    use_screen_format(app.images.main_background, false);
    SDL_Surface* image = app.images.main_background;
    if (!image) return;
    blit_at(image, layout_rect(0, 0, image->w, image->h), Background);
}

// Box types without a tile show the main background through.
void draw_box_background() {
    const int offset = box_tile_offset(ed.box_type);
    if (offset >= NoBoxTile) return;
    use_screen_format(app.images.box_backgrounds, true);
    blit_at(app.images.box_backgrounds, shifted(BoxTile, offset, 0), BoxTile);
}

// The box as the game shows it. On the first pass the edit buffer holds
// nothing yet: the reload step at the end of that pass fills it.
void draw_edit_buffer() {
    if (app.first_frame) return;
    TextDrawRequest request;
    request.position = BoxText;
    request.target = app.screen;
    request.source_mode = SourceEditBuffer;
    request.edit_box_mode = true;
    request.icon_strip = app.images.icon_strip;
    request.pointer = &app.mouse;
    draw_text(request);
}

void draw_message_id() {
    char line[MessageIdTextSize];
    std::snprintf(line, sizeof line, "Message ID: %04X", static_cast<unsigned>(ed.message_id));
    draw_string(app.screen, MessageId, line);
}

// The lower arrow says whether another box follows; the upper one shows
// only when one precedes. Both follow loaded_box, so a box change shows
// from the pass after its reload.
void draw_box_arrows() {
    const int lower = ed.loaded_box == ed.last_box ? ArrowLastCell : ArrowDownCell;
    blit_at(app.images.box_arrows, arrow_cell(lower, LowerBoxArrow), LowerBoxArrow);
    if (ed.loaded_box != 0) blit_at(app.images.box_arrows, arrow_cell(ArrowUpCell, UpperBoxArrow), UpperBoxArrow);
}

void draw_credits_and_labels() {
    draw_string(app.screen, CreditName, "Brindle");
    draw_string(app.screen, WebAddress, MakerWebAddress);
    draw_string(app.screen, AddBoxLabel, "Add Box");
    draw_string(app.screen, SaveStateLabel, save_state_text());
    draw_string(app.screen, DeleteBoxLabel, "Delete Box");
}
