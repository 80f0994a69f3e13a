// cursor_keys_test.cpp - Up, Down, Home and End on boxes of several lines, and
// Page Up and Page Down against the message arrows, through the key handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app.h"
#include "message_fixture.h"
#include "store/store.h"

namespace {

void set_buffer(const std::string& text) {
    std::copy(text.begin(), text.end(), ed.EditBuffer);
    ed.EditBuffer[text.size()] = EndOfBuffer;
}

SDL_keysym key(SDLKey sym) {
    SDL_keysym k{};
    k.sym = sym;
    return k;
}

class CursorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        reset_edit_state();
        app.scale = MinScale;
        app.panel = NoPanel;
        app.running = true;
        app.go_to = GoToField{};
        app.mouse = TextPointer{};
    }
};

// The texts, with the place (line, x from the line's start) of every index
// at which the cursor can stand, by the font's widths:
//
// Lines: "Wide" NL "il" NL "mmm", ended by a box end. W 14, i 3, d 7, e 7,
// l 3, m 11. Places: 0 (0,0) 1 (0,14) 2 (0,17) 3 (0,24) 4 (0,31); 5 (1,0)
// 6 (1,3) 7 (1,6); 8 (2,0) 9 (2,11) 10 (2,22) 11 (2,33).
const std::string Lines = "Wide\x11" "il\x11" "mmm\x10";
// Codes in the way: "A", a sound code (three bytes), "B", NL, colour 1, "CD",
// colour reset, "E", the message's end. A 11, B 8, C 11, D 11, E 7; codes
// move nothing. Places: 0 (0,0) 1 (0,11) 4 (0,11) 5 (0,19); 6 (1,0) 7 (1,0)
// 8 (1,11) 9 (1,22) 10 (1,22) 11 (1,29). Indices 2 and 3, the sound id,
// have no place of their own: they stand where index 1 does.
const std::string Codes = std::string("A\x1E\x69\x03" "B\x11\x01" "CD") + '\0' + "E\xBF";
// The face (advance 16) and a hidden three-byte code: "ab" NL, face, "x",
// 0x1B with two argument bytes, "y", box end. a, b, x, y 7. Places: 0 (0,0)
// 1 (0,7) 2 (0,14); 3 (1,0) 4 (1,16) 5 (1,23) 8 (1,23) 9 (1,30).
const std::string Face = std::string("ab\x11\x16x\x1B") + '\0' + '\0' + "y\x10";
// The drawing stops at 0x0C: the newline after it starts no line on screen.
const std::string Stop = "ab\x0C\x11" "cd\x10";

struct MoveCase {
    const char* name;
    const std::string* text;
    uint32_t cursor;
    SDLKey sym;
    uint32_t after;
};

TEST_F(CursorKeys, UpDownHomeEndByTheTable) {
    const MoveCase cases[] = {
        {"down to the nearest place on a shorter line", &Lines, 3, SDLK_DOWN, 7},
        {"down to the nearer of two places", &Lines, 7, SDLK_DOWN, 9},
        {"down from a line's start", &Lines, 5, SDLK_DOWN, 8},
        {"up from a wide line onto a narrow one", &Lines, 10, SDLK_UP, 7},
        {"up to the line's start when it is nearer", &Lines, 7, SDLK_UP, 0},
        {"up on the first line stays", &Lines, 2, SDLK_UP, 2},
        {"down on the last line stays", &Lines, 11, SDLK_DOWN, 11},
        {"up from the box's end", &Lines, 11, SDLK_UP, 7},
        {"down past a sound code's place", &Codes, 4, SDLK_DOWN, 8},
        {"down from inside a sound code", &Codes, 2, SDLK_DOWN, 8},
        {"up: of two places alike, the one before the sound code", &Codes, 8, SDLK_UP, 1},
        {"up to the nearest, behind the sound code", &Codes, 10, SDLK_UP, 5},
        {"down: of two places alike, the one before the colour code", &Codes, 0, SDLK_DOWN, 6},
        {"up from behind a colour code", &Codes, 7, SDLK_UP, 0},
        {"down from the end of the first line", &Codes, 5, SDLK_DOWN, 9},
        {"up from the face's far side", &Face, 4, SDLK_UP, 2},
        {"down onto the face's far side", &Face, 2, SDLK_DOWN, 4},
        {"down: the face is wide", &Face, 1, SDLK_DOWN, 3},
        {"up from behind a hidden code", &Face, 9, SDLK_UP, 2},
        {"up from inside a hidden code", &Face, 6, SDLK_UP, 2},
        {"no line below a draw stop", &Stop, 1, SDLK_DOWN, 1},
        {"home from the last line", &Lines, 10, SDLK_HOME, 0},
        {"home at the start", &Lines, 0, SDLK_HOME, 0},
        {"end: in front of the box end", &Lines, 1, SDLK_END, 11},
        {"end: in front of the message's end", &Codes, 2, SDLK_END, 11},
        {"end: past a draw stop, as far as Right goes", &Stop, 0, SDLK_END, 6},
        {"end at the end", &Face, 9, SDLK_END, 9},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (cursor " + std::to_string(c.cursor) + ")");
        reset_edit_state();
        set_buffer(*c.text);
        ed.cursor = c.cursor;
        ed.reload = false;
        handle_key(key(c.sym));
        EXPECT_EQ(ed.cursor, c.after);
        // Moving the cursor changes nothing else.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), c.text->size()), *c.text);
        EXPECT_EQ(ed.dirty, DirtyClean);
        EXPECT_FALSE(ed.reload);
    }
}

// Down then Up comes back where it started whenever the places line up.
TEST_F(CursorKeys, DownThenUpReturns) {
    for (uint32_t start : {0u, 4u, 5u}) {
        SCOPED_TRACE(start);
        set_buffer(Codes);
        ed.cursor = start;
        handle_key(key(SDLK_DOWN));
        handle_key(key(SDLK_UP));
        EXPECT_EQ(ed.cursor, start == 4 ? 1u : start) << "index 4 shares its place with 1";
    }
}

// Page Up and Page Down are the message arrows: the same record, the same
// wrap at both ends, the same dropped edit, the first box.
TEST_F(CursorKeys, PageKeysMoveLikeTheMessageArrows) {
    const fixture::Files f = fixture::build(fixture::messages());
    struct Case {
        SDLKey sym;
        int arrow_x;           // the arrow with the same effect
        uint32_t record;
    };
    const Case cases[] = {
        {SDLK_PAGEUP, 26, 0}, {SDLK_PAGEUP, 26, 16},
        {SDLK_PAGEDOWN, 379, 8}, {SDLK_PAGEDOWN, 379, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.record) + (c.sym == SDLK_PAGEUP ? " page up" : " page down"));
        uint32_t by_key = 0, by_arrow = 0;
        for (bool key_press : {true, false}) {
            load_message_bytes(f.table, f.data);
            reset_edit_state();
            ed.entry_offset = c.record;
            refresh_current_entry();
            reload_step(false);
            ed.box_index = 2;
            ed.dirty = DirtyEdited;
            ed.reload = false;
            if (key_press)
                handle_key(key(c.sym));
            else
                handle_press(c.arrow_x, 218);
            EXPECT_EQ(ed.box_index, 0);
            EXPECT_EQ(ed.dirty, DirtyClean);
            EXPECT_TRUE(ed.reload);
            (key_press ? by_key : by_arrow) = ed.entry_offset;
        }
        EXPECT_EQ(by_key, by_arrow);
    }
    // And the wrap itself: before the first record comes the last.
    load_message_bytes(f.table, f.data);
    reset_edit_state();
    handle_key(key(SDLK_PAGEUP));
    EXPECT_EQ(ed.entry_offset, 24u);
    handle_key(key(SDLK_PAGEDOWN));
    EXPECT_EQ(ed.entry_offset, 0u);
}

// While the search field has the keyboard, the new keys do nothing either.
TEST_F(CursorKeys, SearchFieldKeepsTheNewKeys) {
    set_buffer(Lines);
    ed.cursor = 3;
    ed.reload = false;
    app.mouse.mouse_mode = MouseSearchTyping;
    for (SDLKey sym : {SDLK_DOWN, SDLK_UP, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN})
        handle_key(key(sym));
    EXPECT_EQ(ed.cursor, 3u);
    EXPECT_FALSE(ed.reload);
}

}  // namespace
