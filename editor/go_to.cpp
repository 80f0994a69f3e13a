// go_to.cpp - the go-to field: Ctrl+G, an id typed into the message id line,
// Return to go there.
//
// While the field is open it owns the keyboard: Escape only closes it (it
// never quits from here), and no key reaches the box text or the search
// field. Going there is the store's, like a search result: the message opens
// at its first box and an uncommitted edit is dropped. The field shows the
// digits as they were typed, in cyan, so the line reads differently from the
// id it normally shows.
//
// Index
//   [SECTION] Opening and closing
//   [SECTION] Keys
//   [SECTION] Drawing
#include <cstdio>

#include "app.h"
#include "store/store.h"

using namespace main_layout;

namespace {

// Interface strings use the game's colour codes: 0x05 cyan for the field,
// 0x01 red for the notice.
constexpr char FieldFormat[] = "Message ID: \x05%s%s%s";
constexpr char TypingMark[] = "_";
constexpr char NotFoundNotice[] = "\x01 none";
constexpr int FieldTextSize = 40;

bool is_hex_digit(uint16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint16_t typed_id() {
    uint16_t id = 0;
    for (int i = 0; i < app.go_to.length; ++i) {
        const char c = app.go_to.digits[i];
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        id = static_cast<uint16_t>(id << 4 | v);
    }
    return id;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Opening and closing
//-----------------------------------------------------------------------------

bool is_go_to_key(const SDL_keysym& key) { return key.sym == SDLK_g && (key.mod & KMOD_CTRL); }

void open_go_to() { app.go_to = GoToField{true}; }

void close_go_to() { app.go_to = GoToField{}; }

//-----------------------------------------------------------------------------
// [SECTION] Keys
//-----------------------------------------------------------------------------

namespace {

void add_digit(char c) {
    GoToField& f = app.go_to;
    if (f.length >= GoToDigitsMax) return;
    f.digits[f.length++] = c;
    f.digits[f.length] = 0;
    f.not_found = false;
}

void drop_digit() {
    GoToField& f = app.go_to;
    if (f.length == 0) return;
    f.digits[--f.length] = 0;
    f.not_found = false;
}

// An empty field goes nowhere. A miss keeps the field open with its digits,
// so the id can be mended.
void go_to_typed_id() {
    if (app.go_to.length == 0) return;
    if (go_to_message_id(typed_id()))
        close_go_to();
    else
        app.go_to.not_found = true;
}

}  // namespace

void go_to_key(const SDL_keysym& key) {
    switch (key.sym) {
    case SDLK_ESCAPE: close_go_to(); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: go_to_typed_id(); return;
    case SDLK_BACKSPACE: drop_digit(); return;
    default: break;
    }
    if (is_hex_digit(key.unicode)) add_digit(static_cast<char>(key.unicode));
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

// In the message id line's place, instead of it: the digits so far, a mark
// where the next one goes while there is room, or the notice after a miss.
void draw_go_to_field() {
    const GoToField& f = app.go_to;
    const char* mark = !f.not_found && f.length < GoToDigitsMax ? TypingMark : "";
    char line[FieldTextSize];
    std::snprintf(line, sizeof line, FieldFormat, f.digits, mark, f.not_found ? NotFoundNotice : "");
    draw_string(app.screen, MessageId, line);
}
