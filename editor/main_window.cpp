// main_window.cpp - drawing of the main window, the left 400 x 340 pixels.
//
// Each function is one step of the pass; the frame loop calls them in order.
// The window repaints whole every pass, so none of them keeps anything. The
// places come from the main window's layout table (app.h).
#include <cstdio>
#include <string_view>

#include "app.h"
#include "render/render.h"
#include "store/journal.h"
#include "store/store.h"

using namespace main_layout;

namespace {

constexpr int MessageIdTextSize = 24;  // "Message ID: FFFF" and its 0
constexpr int BoxCounterTextSize = 24; // "Box 400/400" and its 0
constexpr int NoticeTextSize = 64;     // a notice with its reason and its 0

// Cells of the box arrows image, each as large as an arrow.
constexpr int ArrowDownCell = 0;
constexpr int ArrowUpCell = 16;
constexpr int ArrowLastCell = 32;      // the square: no further box

// Colour 4 (yellow) for "Saved", colour 6 (magenta) for "Not Saved"; 0xD3
// ends the colour so nothing after the label inherits it.
constexpr char SavedLabel[] = "\x04 Saved\xD3";
constexpr char NotSavedLabel[] = "\x06 Not Saved\xD3";

void blit_at(SDL_Surface* image, SDL_Rect source, SDL_Rect place) {
    if (!image || !app.screen) return;
    SDL_BlitSurface(image, &source, app.screen, &place);
}

// The cell of the box arrows image drawn at an arrow's place.
SDL_Rect arrow_cell(int cell, const SDL_Rect& arrow) { return layout_rect(cell, 0, arrow.w, arrow.h); }

// A notice at the notice line: on one line when it ends before the credit
// name, else broken at the last blank that does, the rest on the line below
// in the same colour (behind a blank when the first line has one after its
// colour code). Texts are a colour code, the words, and 0xD3.
void draw_notice(const char* text) {
    const std::string_view all(text);
    int width = 0;
    size_t blank = std::string_view::npos;  // the last blank before which the first line fits
    for (size_t i = 0; i < all.size(); i++) {
        const auto byte = static_cast<uint8_t>(all[i]);
        if (byte == ' ' && i > 1 && NoticeLine.x + width <= NoticeLineEnd) blank = i;
        width += glyph_width(byte);
    }
    if (NoticeLine.x + width <= NoticeLineEnd || blank == std::string_view::npos || all.size() < 2) {
        draw_string(app.screen, NoticeLine, text);
        return;
    }
    char first[NoticeTextSize];
    char rest[NoticeTextSize];
    std::snprintf(first, sizeof first, "%.*s\xD3", static_cast<int>(blank), text);
    std::snprintf(rest, sizeof rest, "%c%s%s", all[0], all[1] == ' ' ? " " : "", text + blank + 1);
    draw_string(app.screen, NoticeLine, first);
    draw_string(app.screen, NoticeSecondLine, rest);
}

// What stands in the save-state label's place, in this order: a save that
// failed (it outranks all, as the files are not written), "Not Saved"
// whenever the box holds an uncommitted edit, the read-only notice of a
// folder another window holds, until the first change what
// start-up found of an unfinished save, the journal's notice from start-up
// if it has one, else "Saved".
void draw_save_state() {
    if (save_failure_shown()) {
        char line[NoticeTextSize];
        std::snprintf(line, sizeof line, SaveFailedNotice.text, save_error_text(app.save_error));
        draw_notice(line);
        return;
    }
    if (ed.dirty != DirtyClean) {
        draw_string(app.screen, SaveStateLabel, NotSavedLabel);
        return;
    }
    const PlacedText* notice = app.read_only ? &ReadOnlyNotice : nullptr;
    if (!notice && store.changes == app.changes_at_start) {
        switch (app.unfinished_save) {
        case Unfinished::Completed: notice = &SaveCompletedNotice; break;
        case Unfinished::RolledBack: notice = &SaveRolledBackNotice; break;
        case Unfinished::Failed: notice = &SaveUnfinishedNotice; break;
        case Unfinished::None: break;
        }
    }
    if (!notice) {
        switch (journal_notice()) {
        case JournalNotice::Recovered: notice = &RecoveredNotice; break;
        case JournalNotice::RecoveredInPart: notice = &RecoveredInPartNotice; break;
        case JournalNotice::SetAside: notice = &SetAsideNotice; break;
        case JournalNotice::Off: notice = &RecoveryOffNotice; break;
        case JournalNotice::None: break;
        }
    }
    if (notice)
        draw_notice(notice->text);
    else
        draw_string(app.screen, SaveStateLabel, SavedLabel);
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
void draw_box_background() { draw_box_tile(app.screen, app.images.box_backgrounds, ed.box_type); }

BoxView edit_box_view() {
    BoxView box;
    box.text = ed.EditBuffer;
    box.size = EditBufferSize;
    box.box_type = ed.box_type;
    box.icon = ed.icon;
    box.cursor = ed.cursor;
    return box;
}

// The renderer's draw_box, as any program draws a box, with the window's
// pointer; the tile was drawn at its own step of the pass.
void draw_edit_box(SDL_Rect place, bool overflow_marks) {
    const BoxView box = edit_box_view();
    BoxDrawing drawing;
    drawing.target = app.screen;
    drawing.place = place;
    drawing.icon_strip = app.images.icon_strip;
    const PointerView pointer = pointer_view(app.mouse);
    drawing.pointer = &pointer;
    drawing.overflow_marks = overflow_marks;
    const TextDrawResult drawn = draw_box(drawing, box);
    app.box_sound = drawn.sound_index;
    apply_pointer_hit(app.mouse, drawn.hit);
    note_selection({app.mouse.selection_start, app.mouse.selection_end});
    if (drawn.hit.press_index != PointerHit::None) place_cursor(drawn.hit.press_index);
}

// The box as the game shows it. On the first pass the edit buffer holds
// nothing yet: the reload step at the end of that pass fills it.
void draw_edit_buffer() {
    if (app.first_frame) return;
    draw_edit_box(BoxText);
}

// The go-to field, while it is open, takes the line's place.
void draw_message_id() {
    if (app.go_to.open) {
        draw_go_to_field();
        return;
    }
    char line[MessageIdTextSize];
    std::snprintf(line, sizeof line, "Message ID: %04X", static_cast<unsigned>(ed.message_id));
    draw_string(app.screen, MessageId, line);
}

// The lower arrow says whether another box follows; the upper one shows
// only when one precedes; the counter beside them says which box of how
// many. All follow loaded_box, so a box change shows from the pass after its
// reload.
void draw_box_arrows() {
    const int lower = ed.loaded_box == ed.last_box ? ArrowLastCell : ArrowDownCell;
    blit_at(app.images.box_arrows, arrow_cell(lower, LowerBoxArrow), LowerBoxArrow);
    if (ed.loaded_box != 0) blit_at(app.images.box_arrows, arrow_cell(ArrowUpCell, UpperBoxArrow), UpperBoxArrow);
    char counter[BoxCounterTextSize];
    std::snprintf(counter, sizeof counter, "Box %u/%u", static_cast<unsigned>(ed.loaded_box) + 1,
                  static_cast<unsigned>(ed.last_box) + 1);
    draw_string(app.screen, BoxCounter, counter);
}

void draw_credits_and_labels() {
    draw_string(app.screen, CreditName, "Brindle");
    draw_string(app.screen, WebAddress, MakerWebAddress);
    draw_string(app.screen, AddBoxLabel, "Add Box");
    draw_save_state();
    draw_string(app.screen, DeleteBoxLabel, "Delete Box");
}
