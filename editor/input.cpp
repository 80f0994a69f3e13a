// input.cpp - keyboard and mouse dispatch of the main window.
//
// Input never draws and never writes files. It changes the edit state, the
// open panel and the loop's `running` flag, edits the EditBuffer through the
// store's operations and hands presses to the open panel. Everything it asks
// for (reload, commit, drawing, saving) happens later in the same pass.
//
// Index
//   [SECTION] Hit regions of the main window
//   [SECTION] Dispatch by event type
//   [SECTION] Keys
//   [SECTION] Presses
//   [SECTION] Releases
#include "app.h"

#include "../panels/panels.h"
#include "../store/store.h"

//-----------------------------------------------------------------------------
// [SECTION] Hit regions of the main window
//-----------------------------------------------------------------------------
// Bounds are inclusive on all four sides. The button pictures themselves are
// part of the main background image; only their hit regions live here.

namespace {

struct Region {
    int left, top, right, bottom;
};

constexpr bool inside(const Region& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

constexpr int MainRightEdge = MainWidth;   // x 0..400 counts as the main window

constexpr Region QuitButton{211, 24, 239, 52};
constexpr Region CollapseButton{248, 40, 276, 68};
constexpr Region SearchField{395, 40, 779, 56};
constexpr Region LowerBoxArrow{192, 250, 208, 266};
constexpr Region UpperBoxArrow{192, 170, 208, 186};
constexpr Region PreviousMessageArrow{14, 205, 38, 231};
constexpr Region NextMessageArrow{367, 205, 391, 231};
constexpr Region AddBoxLabel{16, 292, 76, 308};
constexpr Region DeleteBoxLabel{16, 312, 91, 328};
constexpr Region BoxButton{344, 26, 368, 50};
constexpr Region TextButton{320, 50, 344, 74};     // shares (344, 50) with Box
constexpr Region SearchButton{288, 24, 312, 48};
constexpr Region SaveStateLabel{116, 290, 188, 302};

constexpr uint16_t FirstTypedChar = 32;
constexpr uint16_t LastTypedChar = 126;

// The byte at the cursor, or the buffer end when the cursor lies outside the
// buffer, so every test of "the byte at the cursor" stays inside it.
uint8_t byte_at_cursor() {
    return ed.cursor < EditBufferSize ? ed.EditBuffer[ed.cursor] : EndOfBuffer;
}

// One typed byte goes in before the cursor. A box that already holds the
// most bytes an EditBuffer can carry takes nothing more, and then the cursor
// stays too, so it never runs past the box's end.
void type_byte(uint8_t byte) {
    if (edit_length() >= MaxBoxTextLength) return;
    edit_insert(ed.cursor, byte);
    ed.cursor += 1;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Dispatch by event type
//-----------------------------------------------------------------------------

void dispatch_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        handle_key(event.key.keysym);
        break;
    case SDL_MOUSEMOTION:
        app.pointer_x = event.motion.x;
        app.pointer_y = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Every button counts, the wheel steps included: the button number
        // is never looked at.
        app.pointer_x = event.button.x;
        app.pointer_y = event.button.y;
        handle_press(event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        app.pointer_x = event.button.x;
        app.pointer_y = event.button.y;
        handle_release(event.button.x, event.button.y);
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
// Escape quits from anywhere, also while the search field has the keyboard.
// Otherwise the keys edit the EditBuffer byte by byte; the store's erase
// operations keep a box's terminator and a sound code's three bytes together.

void handle_key(const SDL_keysym& key) {
    if (key.sym == SDLK_ESCAPE) app.running = false;

    if (ed.mouse_mode == MouseSearchTyping) {
        search_key(key);
        return;
    }

    // Only plain ASCII is typed; the game's special characters come from the
    // Text Options panel.
    if (key.unicode >= FirstTypedChar && key.unicode <= LastTypedChar)
        type_byte(static_cast<uint8_t>(key.unicode));

    switch (key.sym) {
    case SDLK_RETURN:
        type_byte(NewLine);
        break;
    case SDLK_BACKSPACE:
        if (ed.cursor > 0) erase_before_cursor();
        break;
    case SDLK_DELETE:
        if (!is_terminator(byte_at_cursor())) erase_at_cursor();
        break;
    case SDLK_RIGHT:
        // The cursor never moves past the box's terminator.
        if (!is_terminator(byte_at_cursor())) ed.cursor += 1;
        break;
    case SDLK_LEFT:
        if (ed.cursor > 0) ed.cursor -= 1;
        break;
    default:
        break;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Presses
//-----------------------------------------------------------------------------
// Every step runs for every press: a hit does not end the tests. The regions
// only meet at (344, 50), where Box and then Text both fire and Text wins.
// Steps 5 to 8 drop an uncommitted edit (navigation clears `dirty` before
// it asks for the reload); Add Box and the "Not Saved" label commit it.

void handle_press(int x, int y) {
    // 1: any press on the main window may start a text selection; the
    // renderer decides whether it lands on a character.
    if (x >= 0 && x <= MainRightEdge) ed.mouse_mode = MousePressed;

    // 2: Quit works at any time.
    if (inside(QuitButton, x, y)) app.running = false;

    // 3 and 4: Collapse only works while a panel is open, and takes the
    // press away from the search field.
    bool collapsed = false;
    if (inside(CollapseButton, x, y) && app.window_width == WideWidth) {
        app.panel = NoPanel;
        collapsed = true;
    }
    if (!collapsed && inside(SearchField, x, y) && app.panel == SearchPanel) {
        ed.mouse_mode = MouseSearchTyping;
        search_clear_field();
    }

    // 5 to 8: box and message arrows. The box arrows test box_index, which
    // may already have moved in this pass; the store checks the bounds.
    if (inside(LowerBoxArrow, x, y)) go_next_box();
    if (inside(UpperBoxArrow, x, y)) go_previous_box();
    if (inside(PreviousMessageArrow, x, y)) go_previous_message();
    if (inside(NextMessageArrow, x, y)) go_next_message();

    // 9 and 10: Add Box commits in this pass's reload step; Delete Box has
    // already changed the data when it returns.
    if (inside(AddBoxLabel, x, y)) add_box();
    if (inside(DeleteBoxLabel, x, y)) delete_box();

    // 11 to 13: the panel buttons. The window widens on the next pass.
    if (inside(BoxButton, x, y)) app.panel = BoxOptionsPanel;
    if (inside(TextButton, x, y)) app.panel = TextOptionsPanel;
    bool search_button = false;
    if (inside(SearchButton, x, y)) {
        search_press(x, y);
        app.panel = SearchPanel;
        search_button = true;
    }

    // 14: the open panel sees every press, wherever it lies, including the
    // press on the button that just opened it.
    if (!search_button) {
        switch (app.panel) {
        case BoxOptionsPanel: box_options_press(x, y); break;
        case TextOptionsPanel: text_options_press(x, y); break;
        case SearchPanel: search_press(x, y); break;
        default: break;
        }
    }

    // 15: "Not Saved" commits; "Saved" does nothing.
    if (inside(SaveStateLabel, x, y) && ed.dirty != DirtyClean) ed.reload = 1;
}

//-----------------------------------------------------------------------------
// [SECTION] Releases
//-----------------------------------------------------------------------------
// A release on the main window ends a press (back to idle) or a drag (the
// selection stays shown). Releases over the panel side are ignored, so a
// drag that ends there keeps extending the selection.

void handle_release(int x, int /*y*/) {
    if (x > MainRightEdge) return;
    if (ed.mouse_mode == MousePressed)
        ed.mouse_mode = MouseIdle;
    else if (ed.mouse_mode == MouseDragging)
        ed.mouse_mode = MouseReleased;
}
