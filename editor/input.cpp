// input.cpp - keyboard and mouse dispatch of the main window.
//
// Input never draws, never writes files and never edits the message itself:
// it decides what a key or a press means and calls the store's action for it
// (store.h, "User actions"), sets the mouse mode and the open panel, clears
// the loop's `running` flag, and hands presses to the open panel. Everything
// it asks for (reload, commit, drawing, saving) happens later in the same
// pass. Mouse positions arrive in window pixels and are divided down to the
// 1x picture's pixels first, so every hit test is the same at every scale.
// An undo or redo completes a reload asked for before it.
//
// Each key and each press is one user action for the undo history: whatever
// the store's actions it calls change is one step (begin_action, end_action).
//
// Index
//   [SECTION] Dispatch by event type
//   [SECTION] Keys
//   [SECTION] Undo and redo
//   [SECTION] Presses
//   [SECTION] Releases
#include "app.h"

#include "panels/panels.h"
#include "format/text_layout.h"
#include "store/script.h"
#include "store/store.h"

using namespace main_layout;

namespace {

constexpr uint16_t FirstTypedChar = 32;
constexpr uint16_t LastTypedChar = 126;

// The byte a key's character types: plain ASCII as itself, a character of
// the font's own as its byte; 0 for a character the font lacks.
uint8_t typed_byte(uint16_t unicode) {
    if (unicode >= FirstTypedChar && unicode <= LastTypedChar) return static_cast<uint8_t>(unicode);
    return font_byte_of(unicode);
}

void set_pointer(int x, int y) {
    app.mouse.x = x;
    app.mouse.y = y;
}

// A window pixel to the picture's pixel it shows.
int unscaled(int window_pixel) { return window_pixel / app.scale; }

// Up and Down: the nearest place on the line above or below, by the widths
// the box is drawn with.
void cursor_to_adjacent_line(int direction) {
    place_cursor(caret_on_adjacent_line(ed.EditBuffer, edit_length(), ed.cursor, direction));
}
void cursor_up() { cursor_to_adjacent_line(-1); }
void cursor_down() { cursor_to_adjacent_line(+1); }

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Dispatch by event type
//-----------------------------------------------------------------------------

void dispatch_event(const SDL_Event& event) {
    // The history keeps the selection with each step: it is told the one
    // the last draw left, and an undo hands back its own (undo_key).
    note_selection({app.mouse.selection_start, app.mouse.selection_end});
    switch (event.type) {
    case SDL_KEYDOWN:
        handle_key(event.key.keysym);
        break;
    case SDL_MOUSEMOTION:
        set_pointer(unscaled(event.motion.x), unscaled(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Every button counts, the wheel steps included: the button number
        // is never looked at.
        set_pointer(unscaled(event.button.x), unscaled(event.button.y));
        handle_press(app.mouse.x, app.mouse.y);
        break;
    case SDL_MOUSEBUTTONUP:
        set_pointer(unscaled(event.button.x), unscaled(event.button.y));
        handle_release(app.mouse.x, app.mouse.y);
        break;
    case SDL_QUIT:
        app.running = false;
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Keys
//-----------------------------------------------------------------------------
// The go-to field, while open, takes every key (Escape only closes it);
// Ctrl+G opens it from anywhere. Otherwise Escape quits from anywhere, also
// while the search field has the keyboard, and each key is one action of the
// store on the EditBuffer or the navigation, or an undo or redo. With Ctrl
// held, SDL translates a letter into a control character, which types
// nothing, so Ctrl+Z and Ctrl+Y only undo and redo.

namespace {

void undo_key(bool redo);

bool is_editing_key(SDLKey sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
    case SDLK_RIGHT:
    case SDLK_LEFT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN: return true;
    default: return false;
    }
}

bool undo_or_redo_key(const SDL_keysym& key) {
    return (key.mod & KMOD_CTRL) && (key.sym == SDLK_z || key.sym == SDLK_y);
}

}  // namespace

void handle_key(const SDL_keysym& key) {
    if (app.go_to.open) {
        go_to_key(key);
        return;
    }
    if (is_go_to_key(key)) {
        open_go_to();
        return;
    }

    if (key.sym == SDLK_ESCAPE) app.running = false;

    // A panel may take the key first (Search, while its field has the
    // keyboard).
    const PanelContext context = panel_context();
    for (const Panel& panel : Panels)
        if (panel.key && panel.key(context, key)) return;

    if (undo_or_redo_key(key)) {
        undo_key(key.sym == SDLK_y || (key.mod & KMOD_SHIFT));
        return;
    }

    // Plain ASCII is typed as itself, and a letter of the font's own (é, ñ,
    // ¿ ...) as the byte the font draws it with; any other character does
    // nothing. Typed characters in a row are one step; a key that does
    // nothing (Shift for a capital, a function key) is no action and does
    // not end the run.
    const uint8_t letter = typed_byte(key.unicode);
    const bool typed = letter != 0;
    if (!typed && !is_editing_key(key.sym)) return;
    begin_action(typed ? ActionKind::Typing : ActionKind::Other);
    if (typed) type_byte(letter);

    switch (key.sym) {
    case SDLK_RETURN: type_byte(NewLine); break;
    case SDLK_BACKSPACE: erase_before_cursor(); break;
    case SDLK_DELETE: erase_at_cursor(); break;
    case SDLK_RIGHT: cursor_right(); break;
    case SDLK_LEFT: cursor_left(); break;
    case SDLK_UP: cursor_up(); break;
    case SDLK_DOWN: cursor_down(); break;
    case SDLK_HOME: cursor_to_text_start(); break;
    case SDLK_END: cursor_to_text_end(); break;
    // The message arrows' keys: the same wrap, the same dropped edit.
    case SDLK_PAGEUP: go_previous_message(); break;
    case SDLK_PAGEDOWN: go_next_message(); break;
    default: break;
    }
    end_action();
}

//-----------------------------------------------------------------------------
// [SECTION] Undo and redo
//-----------------------------------------------------------------------------
// Ctrl+Z undoes the last change; Ctrl+Y and Ctrl+Shift+Z redo. A reload that
// an earlier event of this pass asked for (a commit, Add Box, Delete Box, an
// arrow) runs first, so the step it completes is the one undone; whenever a
// box was loaded anew, the Box Options panel's icon page follows it, as after
// the pass's own reload step.

namespace {

void undo_key(bool redo) {
    const bool reloaded = settle_pending_reload();
    const bool restored = redo ? redo_change() : undo_change();
    if (restored) {
        const Selection selection = noted_selection();
        app.mouse.selection_start = selection.start;
        app.mouse.selection_end = selection.end;
    }
    if (reloaded || restored) panels_on_reload();
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Presses
//-----------------------------------------------------------------------------
// The tests run in this order, and every one runs for every press: a hit
// does not end them. The regions only meet at (344, 50), where Box and then
// Text both fire and Text wins.
//   1. A press on the main window may start a text selection.
//   2. Quit.
//   3. Collapse, while a panel is open.
//   4 to 7. The box arrows, then the message arrows: they drop an
//      uncommitted edit.
//   8, 9. Add Box (commits in this pass), Delete Box.
//   10. The Box, Text and Search buttons open their panels.
//   11. The open panel sees every press, wherever it lies, the one on the
//      button that just opened it included (the Search panel's text field
//      lies on its side: a press there gives it the keyboard).
//   12. "Not Saved" commits.
// While the go-to field is open, a press anywhere only closes it.

void handle_press(int x, int y) {
    if (app.go_to.open) {
        close_go_to();
        return;
    }
    begin_action(ActionKind::Other);
    if (x >= 0 && x <= RightEdge) app.mouse.mouse_mode = MousePressed;

    if (hits(QuitButton, x, y)) app.running = false;

    if (hits(CollapseButton, x, y) && app.window_width == WideWidth) close_panel();

    // The box arrows test box_index, which may already have moved in this
    // pass; the store checks the bounds.
    if (hits(LowerBoxArrow, x, y)) go_next_box();
    if (hits(UpperBoxArrow, x, y)) go_previous_box();
    if (hits(PreviousMessageArrow, x, y)) go_previous_message();
    if (hits(NextMessageArrow, x, y)) go_next_message();

    // Delete Box has already changed the data when it returns.
    if (hits(AddBoxLabel, x, y)) add_box();
    if (hits(DeleteBoxLabel, x, y)) delete_box();

    // The window widens on the next pass.
    for (const PanelButton& button : PanelButtons)
        if (hits(button.region, x, y)) open_panel(button.panel);

    const Panel& panel = panel_entry(app.panel);
    if (panel.press) panel.press(panel_context(), x, y);

    if (hits(SaveStatePress, x, y)) request_commit();
    end_action();
}

//-----------------------------------------------------------------------------
// [SECTION] Releases
//-----------------------------------------------------------------------------
// A release on the main window ends a press (back to idle) or a drag (the
// selection stays shown). Releases over the panel side are ignored, so a
// drag that ends there keeps extending the selection.

void handle_release(int x, int /*y*/) {
    if (x > RightEdge) return;
    if (app.mouse.mouse_mode == MousePressed)
        app.mouse.mouse_mode = MouseIdle;
    else if (app.mouse.mouse_mode == MouseDragging)
        app.mouse.mouse_mode = MouseReleased;
}
