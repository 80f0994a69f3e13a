// dispatch_test.cpp - the event dispatch of the main window, as tables:
// key -> buffer, cursor and dirty; press point -> state; release -> mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app.h"
#include "message_fixture.h"
#include "panels/panels.h"
#include "store/store.h"

namespace {

// Writes the text's bytes from index 0 and puts EndOfBuffer right after them, so buffer_text reads
// back exactly this text. Nothing past that marker is touched.
void set_buffer(const std::string& text) {
    std::copy(text.begin(), text.end(), ed.EditBuffer);
    ed.EditBuffer[text.size()] = EndOfBuffer;
}

// Reads up to the first EndOfBuffer, or up to EditBufferSize if no marker comes first. Each byte
// becomes one char, so a byte such as 0x9D compares equal to the "\x9D" in a table row.
std::string buffer_text() {
    std::string s;
    for (uint32_t i = 0; i < EditBufferSize && ed.EditBuffer[i] != EndOfBuffer; ++i)
        s.push_back(static_cast<char>(ed.EditBuffer[i]));
    return s;
}

// Only sym and unicode are set. The modifier stays zero, so handle_key sees a key with no Ctrl or
// Shift held; ctrl_key adds the modifier where a test needs one.
SDL_keysym key(SDLKey sym, uint16_t unicode) {
    SDL_keysym k{};
    k.sym = sym;
    k.unicode = unicode;
    return k;
}

// Puts every app field a handler may change back to its starting value. A Quit press clears
// running and the panel buttons change panel, so the press table calls this again before each row.
void reset_app() {
    app.scale = MinScale;
    app.go_to = GoToField{};
    app.window_width = MainWidth;
    app.panel = NoPanel;
    app.running = true;
    app.first_frame = 0;
    // The mouse too: a test that leaves the search field with the keyboard
    // (mode 8) would otherwise keep every later key from the box.
    app.mouse = TextPointer{};
}

// Loads the fixture set and box `box` of record `record`, as a reload at the
// end of a pass would leave it.
void load_box(const std::vector<fixture::Message>& list, uint32_t record, uint8_t box) {
    fixture::Files f = fixture::build(list);
    load_message_bytes(f.table, f.data);
    reset_edit_state();
    // The offset is the record number times the record size. In the press table, moving back from
    // record 2 ends at entry 8, the offset of record 1, and wrapping back from record 0 ends at
    // 24, the last of the four records.
    ed.entry_offset = record * TableRecordSize;
    ed.box_index = box;
    refresh_current_entry();
    reload_step(false);
    // Makes loaded_box agree with box_index, as after a finished pass. Presses made later move
    // only box_index, so loaded_box lags until a reload runs.
    ed.loaded_box = ed.box_index;
    // Typing then lands before the box's first byte: "ab" on box 0 gives "abAlpha one".
    ed.cursor = 0;
}

// SetUp runs once per TEST_F. The table tests therefore reset state again inside their loops, once
// per row.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        reset_edit_state();
        reset_app();
    }
};

//---- Keys ---------------------------------------------------------------------

struct KeyCase {
    // One row: the buffer and cursor before, the key as SDL reports it, and the buffer, cursor and
    // dirty flag expected after. The typed character follows unicode, not sym: SDLK_1 with '!'
    // types '!'. Key codes with unicode 0, such as arrows, Shift or F5, type nothing.
    const char* name;
    std::string before;
    uint32_t cursor;
    SDLKey sym;
    uint16_t unicode;
    std::string after;
    uint32_t cursor_after;
    uint8_t dirty_after;
};

// Two letters and the byte 0x10, one of the terminators checked further down. Cursor 3 sits on
// that 0x10, which is why Backspace there changes nothing.
const std::string Hi = "Hi\x10";

std::vector<KeyCase> key_cases() {
    // A sound code is removed as one unit of three bytes, 0x1E and the two after it. In
    // "A\x1E\x29\x01B", Backspace at 4 removes bytes 1 to 3 and moves the cursor to 1. Delete at 1
    // removes the same three bytes and leaves the cursor at 1. Both give "AB".
    std::vector<KeyCase> cases = {
        {"letter goes in at the cursor", Hi, 1, SDLK_a, 'a', "Hai\x10", 2, 1},
        {"space, first typed character", Hi, 0, SDLK_SPACE, ' ', " Hi\x10", 1, 1},
        {"tilde, last typed character", Hi, 2, SDLK_BACKQUOTE, '~', "Hi~\x10", 3, 1},
        {"shifted character by its unicode", Hi, 0, SDLK_1, '!', "!Hi\x10", 1, 1},
        {"character 31 is not typed", Hi, 0, SDLK_UNKNOWN, 31, Hi, 0, 0},
        // The font's own letters type the byte it draws them with, never the
        // code point's value (U+00BF would be the message's end byte).
        {"e acute types the font's byte", Hi, 0, SDLK_WORLD_73, 0xE9, "\x9DHi\x10", 1, 1},
        {"n tilde", Hi, 2, SDLK_WORLD_81, 0xF1, "Hi\xA4\x10", 3, 1},
        {"inverted question mark", Hi, 0, SDLK_WORLD_63, 0xBF, "\xAEHi\x10", 1, 1},
        {"inverted exclamation mark", Hi, 0, SDLK_WORLD_33, 0xA1, "\xADHi\x10", 1, 1},
        {"capital U umlaut", Hi, 1, SDLK_WORLD_92, 0xDC, "H\x95i\x10", 2, 1},
        {"the yen sign types 0x5C", Hi, 0, SDLK_WORLD_37, 0xA5, "\x5CHi\x10", 1, 1},
        {"a letter the font lacks is not typed", Hi, 0, SDLK_WORLD_95, 0xFF, Hi, 0, 0},
        {"a typographic apostrophe is not typed", Hi, 0, SDLK_UNKNOWN, 0x2019, Hi, 0, 0},
        {"the euro sign is not typed", Hi, 0, SDLK_UNKNOWN, 0x20AC, Hi, 0, 0},
        {"a C1 control character is not typed", Hi, 0, SDLK_UNKNOWN, 0x85, Hi, 0, 0},
        {"arrow key with character 0", Hi, 1, SDLK_UP, 0, Hi, 1, 0},
        {"shift alone", Hi, 1, SDLK_LSHIFT, 0, Hi, 1, 0},
        {"function key", Hi, 1, SDLK_F5, 0, Hi, 1, 0},
        {"Return inserts exactly one 0x11", Hi, 2, SDLK_RETURN, '\r', "Hi\x11\x10", 3, 1},
        {"Backspace at 0 does nothing", Hi, 0, SDLK_BACKSPACE, '\b', Hi, 0, 0},
        {"Backspace removes the byte before", Hi, 2, SDLK_BACKSPACE, '\b', "H\x10", 1, 1},
        {"Backspace takes a sound code whole", "A\x1E\x29\x01" "B\x10", 4, SDLK_BACKSPACE, '\b',
         "AB\x10", 1, 1},
        {"Backspace keeps the box's end code", Hi, 3, SDLK_BACKSPACE, '\b', Hi, 3, 0},
        {"Delete removes the byte at the cursor", Hi, 0, SDLK_DELETE, 0x7F, "i\x10", 0, 1},
        {"Delete takes a sound code whole", "A\x1E\x29\x01" "B\x10", 1, SDLK_DELETE, 0x7F,
         "AB\x10", 1, 1},
        {"Delete on the buffer end", "Hi", 2, SDLK_DELETE, 0x7F, "Hi", 2, 0},
        {"Right moves over text", Hi, 1, SDLK_RIGHT, 0, Hi, 2, 0},
        {"Right passes a draw stop, which ends no box", "A\x0C" "B\x10", 1, SDLK_RIGHT, 0,
         "A\x0C" "B\x10", 2, 0},
        {"Right on the buffer end", "Hi", 2, SDLK_RIGHT, 0, "Hi", 2, 0},
        {"Left at 0 does nothing", Hi, 0, SDLK_LEFT, 0, Hi, 0, 0},
        {"Left moves back", Hi, 2, SDLK_LEFT, 0, Hi, 1, 0},
        {"Escape edits nothing", Hi, 1, SDLK_ESCAPE, 0x1B, Hi, 1, 0},
    };
    // Delete and Right never act on a box's terminator, whatever its kind.
    for (char end : {'\x10', '\x12', '\x13', '\x15', '\x19', '\xBF'}) {
        // Each terminator is put after "Hi" with the cursor on it at 2. Delete and Right must
        // leave the text, the cursor and the dirty flag as they were.
        std::string text = std::string("Hi") + end;
        cases.push_back({"Delete on a terminator", text, 2, SDLK_DELETE, 0x7F, text, 2, 0});
        cases.push_back({"Right on a terminator", text, 2, SDLK_RIGHT, 0, text, 2, 0});
    }
    return cases;
}

// Each row rebuilds the buffer from a fresh edit state. reload is zeroed first, so the last check
// shows that handle_key itself never asks for a reload.
TEST_F(Dispatch, KeysEditTheBufferByTheTable) {
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(std::string(c.name) + " (cursor " + std::to_string(c.cursor) + ")");
        reset_edit_state();
        set_buffer(c.before);
        ed.cursor = c.cursor;
        ed.reload = 0;
        handle_key(key(c.sym, c.unicode));
        EXPECT_EQ(buffer_text(), c.after);
        EXPECT_EQ(ed.cursor, c.cursor_after);
        EXPECT_EQ(ed.dirty, c.dirty_after);
        EXPECT_EQ(ed.reload, 0) << "keys never ask for a reload";
    }
}

// Only Escape clears app.running. A typed letter and Return before it keep the run going.
TEST_F(Dispatch, EscapeQuitsAndOtherKeysDoNot) {
    set_buffer(Hi);
    handle_key(key(SDLK_a, 'a'));
    handle_key(key(SDLK_RETURN, '\r'));
    EXPECT_TRUE(app.running);
    handle_key(key(SDLK_ESCAPE, 0x1B));
    EXPECT_FALSE(app.running);
}

// A full box takes no more characters, and the cursor does not run on.
TEST_F(Dispatch, FullBufferTakesNoMoreTyping) {
    // MaxBoxTextLength 'x' bytes, then the marker. Neither 'a' nor Return may grow the text, move
    // the cursor from 10 or overwrite the EndOfBuffer at index MaxBoxTextLength.
    set_buffer(std::string(MaxBoxTextLength, 'x'));
    ed.cursor = 10;
    handle_key(key(SDLK_a, 'a'));
    handle_key(key(SDLK_RETURN, '\r'));
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    EXPECT_EQ(ed.cursor, 10u);
    EXPECT_EQ(ed.EditBuffer[MaxBoxTextLength], EndOfBuffer);
}

// While the search field has the keyboard, the edit buffer sees nothing; only
// Escape still quits.
TEST_F(Dispatch, SearchFieldTakesTheKeysInMode8) {
    set_buffer(Hi);
    ed.cursor = 1;
    // Mode 8 is set directly, as a press on the search field would leave it.
    app.mouse.mouse_mode = MouseSearchTyping;
    // The search field is global state that neither reset function clears. Emptying it first makes
    // search_length count only this test's 'a'.
    search_clear_field();
    handle_key(key(SDLK_a, 'a'));
    handle_key(key(SDLK_RETURN, '\r'));
    handle_key(key(SDLK_DELETE, 0x7F));
    handle_key(key(SDLK_LEFT, 0));
    EXPECT_EQ(buffer_text(), Hi);
    EXPECT_EQ(ed.cursor, 1u);
    EXPECT_EQ(ed.dirty, 0);
    ASSERT_EQ(search.search_length, 1);
    EXPECT_EQ(search.search_text[0], 'a');
    EXPECT_TRUE(app.running);

    // Escape quits even here, but it leaves the mouse in search-typing mode.
    handle_key(key(SDLK_ESCAPE, 0x1B));
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.mouse.mouse_mode, MouseSearchTyping);
}

//---- Undo and redo ------------------------------------------------------------

SDL_keysym ctrl_key(SDLKey sym, SDLMod mod) {
    // The unicode is the control code SDL gives for Ctrl and a letter: SDLK_z gives 26 and SDLK_y
    // gives 25. Like character 31 in the key table, such codes type nothing, so only the undo
    // handling can act on them.
    SDL_keysym k = key(sym, static_cast<uint16_t>(sym - SDLK_a + 1));  // what SDL translates Ctrl+letter to
    k.mod = mod;
    return k;
}

// keys are pressed after the common start. after is the whole buffer expected once they are
// handled.
struct UndoKeyCase {
    const char* name;
    std::vector<SDL_keysym> keys;   // after "ab" typed and Return
    std::string after;
};

// Typing "ab" is one step, Return another. Ctrl+Z undoes, Ctrl+Y and
// Ctrl+Shift+Z redo, either Ctrl key; without Ctrl the letters are typed,
// and with it they type nothing.
TEST_F(Dispatch, CtrlZUndoesCtrlYAndCtrlShiftZRedo) {
    // right_ctrl appears in one row to show that either Ctrl key undoes.
    const SDLMod ctrl = KMOD_LCTRL, right_ctrl = KMOD_RCTRL;
    const SDLMod ctrl_shift = static_cast<SDLMod>(KMOD_LCTRL | KMOD_LSHIFT);
    // Traced rows: after "ab", Return, then c, Shift, D, F5 and e, one Ctrl+Z takes away all of
    // "cDe", since Shift and F5 type nothing and do not split the run. After an undo of Return,
    // typing q is a new step, and the Ctrl+Y after it finds nothing left to redo.
    const UndoKeyCase cases[] = {
        {"nothing pressed", {}, "ab\x11" "Alpha one\x10"},
        {"Ctrl+Z undoes Return", {ctrl_key(SDLK_z, ctrl)}, "abAlpha one\x10"},
        {"twice undoes the typing too", {ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, right_ctrl)}, "Alpha one\x10"},
        {"more than there is to undo", {ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, ctrl)},
         "Alpha one\x10"},
        {"Ctrl+Y redoes", {ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_y, ctrl)},
         "abAlpha one\x10"},
        {"Ctrl+Shift+Z redoes", {ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, ctrl), ctrl_key(SDLK_z, ctrl_shift),
                                 ctrl_key(SDLK_z, ctrl_shift)},
         "ab\x11" "Alpha one\x10"},
        {"z and y without Ctrl are typed", {key(SDLK_z, 'z'), key(SDLK_y, 'y')}, "ab\x11" "zyAlpha one\x10"},
        {"Shift for a capital does not end a run of typing",
         {key(SDLK_c, 'c'), key(SDLK_LSHIFT, 0), key(SDLK_d, 'D'), key(SDLK_F5, 0), key(SDLK_e, 'e'),
          ctrl_key(SDLK_z, ctrl)},
         "ab\x11" "Alpha one\x10"},
        {"a new change drops what could be redone",
         {ctrl_key(SDLK_z, ctrl), key(SDLK_q, 'q'), ctrl_key(SDLK_y, ctrl)}, "abqAlpha one\x10"},
    };
    for (const UndoKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from box 0 of record 0, "Alpha one\x10", with the cursor at 0 and an
        // edit state reset by load_box. The "ab" and Return that follow form two undo steps.
        load_box(fixture::messages(), 0, 0);
        handle_key(key(SDLK_a, 'a'));
        handle_key(key(SDLK_b, 'b'));
        handle_key(key(SDLK_RETURN, '\r'));
        for (const SDL_keysym& k : c.keys) handle_key(k);
        EXPECT_EQ(buffer_text(), c.after);
    }
}

// While the search field has the keyboard, Ctrl+Z goes there (and types
// nothing): the box keeps its text.
TEST_F(Dispatch, UndoWaitsWhileTheSearchFieldHasTheKeyboard) {
    load_box(fixture::messages(), 0, 0);
    handle_key(key(SDLK_a, 'a'));
    // The mode is set without clearing the search field. The check is only that the box keeps "a"
    // while the field has the keyboard.
    app.mouse.mouse_mode = MouseSearchTyping;
    handle_key(ctrl_key(SDLK_z, KMOD_LCTRL));
    EXPECT_EQ(buffer_text(), "aAlpha one\x10");
    app.mouse.mouse_mode = MouseIdle;
    // Back in Idle, the same Ctrl+Z now reaches the box and undoes the 'a' typed before.
    handle_key(ctrl_key(SDLK_z, KMOD_LCTRL));
    EXPECT_EQ(buffer_text(), "Alpha one\x10");
}

// One press is one step, whatever it sets: on the left of "Faint Blue" it
// sets the box type and the record's box_style nibble, and one Ctrl+Z takes
// back both. A commit clicked in the same pass as the Ctrl+Z is made and
// then undone, which shows the text as not saved again.
TEST_F(Dispatch, OnePressIsOneStepAndACommitInTheSamePassIsUndone) {
    load_box(fixture::messages(), 0, 0);
    // A copy of the table to compare against after the undo.
    const std::vector<uint8_t> table = store.MessageTable;
    app.panel = BoxOptionsPanel;
    app.window_width = WideWidth;
    // With the Box panel open at WideWidth, this press sets box type 2 and also changes a byte of
    // the message table.
    handle_press(460, 255);
    EXPECT_EQ(ed.box_type, 2);
    EXPECT_NE(store.MessageTable, table);
    handle_key(ctrl_key(SDLK_z, KMOD_LCTRL));
    EXPECT_EQ(ed.box_type, 0);
    EXPECT_EQ(store.MessageTable, table);

    // Only the first data_length bytes of the data are compared, the part in use.
    const std::vector<uint8_t> data(store.MessageData.begin(), store.MessageData.begin() + store.data_length);
    handle_key(key(SDLK_x, 'x'));
    handle_press(150, 296);   // "Not Saved"
    // The press on "Not Saved" asks for a commit through reload. The Ctrl+Z in the same pass
    // withdraws it, and the buffer and DirtyEdited remain.
    EXPECT_TRUE(ed.reload);
    handle_key(ctrl_key(SDLK_z, KMOD_LCTRL));
    EXPECT_FALSE(ed.reload);
    EXPECT_EQ(std::vector<uint8_t>(store.MessageData.begin(), store.MessageData.begin() + store.data_length), data);
    EXPECT_EQ(buffer_text(), "xAlpha one\x10");
    EXPECT_EQ(ed.dirty, DirtyEdited);
}

//---- Presses ------------------------------------------------------------------

struct PressCase {
    // Columns of a press row: the state before the press, the press point, then the state expected
    // after. In the panel column, 0 is no panel, and 1, 2 and 3 are what the Box, Text and Search
    // buttons open.
    const char* name;
    // state before
    uint32_t record;
    uint8_t box;
    uint8_t panel;
    int32_t width;
    uint8_t dirty;
    uint8_t mode;
    int x, y;
    // state after
    uint8_t mode_after;
    bool running_after;
    uint8_t panel_after;
    uint32_t entry_after;
    uint8_t box_after;
    uint8_t dirty_after;
    uint8_t reload_after;
};

// Short names so the mode columns of the rows fit their width.
constexpr uint8_t Idle = MouseIdle, Pressed = MousePressed, Released = MouseReleased,
                  Typing = MouseSearchTyping;

// Traced rows: Quit spans x 211 to 239 and y 24 to 52, since 240 misses. Previous message from
// record 0 box 1 wraps to entry 24 box 0, drops the edit (dirty 0) and asks for a reload. At (344,
// 50) both Box and Text match, and Text, tested later, sets the panel. Collapse only acts once the
// window is wide. The lower arrow on box 2, the last, changes nothing.
const std::vector<PressCase> press_cases = {
    // name                                 ent box pan  width dirty mode  x    y   -> mode run  pan ent box dirty reload
    {"plain press on the box",               0, 0, 0, 400, 0, Idle, 100, 100,   Pressed, true, 0, 0, 0, 0, 0},
    {"x 400 is still the main window",       0, 0, 0, 400, 0, Idle, 400, 100,   Pressed, true, 0, 0, 0, 0, 0},
    {"x 401 leaves the mode alone",          0, 0, 0, 400, 0, Released, 401, 100, Released, true, 0, 0, 0, 0, 0},
    {"Quit, top left corner",                0, 0, 0, 400, 0, Idle, 211, 24,    Pressed, false, 0, 0, 0, 0, 0},
    {"Quit, bottom right corner",            0, 0, 0, 400, 0, Idle, 239, 52,    Pressed, false, 0, 0, 0, 0, 0},
    {"just right of Quit",                   0, 0, 0, 400, 0, Idle, 240, 52,    Pressed, true, 0, 0, 0, 0, 0},
    {"Collapse closes the open panel",       0, 0, 2, 800, 0, Idle, 262, 54,    Pressed, true, 0, 0, 0, 0, 0},
    {"Collapse before the window widened",   0, 0, 1, 400, 0, Idle, 262, 54,    Pressed, true, 1, 0, 0, 0, 0},
    {"search field with Search open",        0, 0, 3, 800, 0, Idle, 500, 48,    Typing, true, 3, 0, 0, 0, 0},
    {"search field's left end, main window", 0, 0, 3, 800, 0, Idle, 397, 48,    Typing, true, 3, 0, 0, 0, 0},
    {"lower arrow drops the edit",           0, 0, 0, 400, 1, Idle, 200, 258,   Pressed, true, 0, 0, 1, 0, 1},
    {"lower arrow on the last box",          0, 2, 0, 400, 1, Idle, 192, 250,   Pressed, true, 0, 0, 2, 1, 0},
    {"upper arrow on the first box",         0, 0, 0, 400, 1, Idle, 208, 186,   Pressed, true, 0, 0, 0, 1, 0},
    {"upper arrow on box 2",                 0, 2, 0, 400, 1, Idle, 200, 178,   Pressed, true, 0, 0, 1, 0, 1},
    {"previous message wraps to the last",   0, 1, 0, 400, 1, Idle, 14, 205,    Pressed, true, 0, 24, 0, 0, 1},
    {"previous message",                     2, 0, 0, 400, 0, Idle, 38, 231,    Pressed, true, 0, 8, 0, 0, 1},
    {"next message wraps to the first",      3, 0, 0, 400, 1, Idle, 391, 231,   Pressed, true, 0, 0, 0, 0, 1},
    {"next message from box 1",              0, 1, 0, 400, 0, Idle, 367, 205,   Pressed, true, 0, 8, 0, 0, 1},
    {"Add Box asks for a commit",            0, 0, 0, 400, 0, Idle, 16, 292,    Pressed, true, 0, 0, 0, 1, 1},
    {"Delete Box on a middle box",           0, 1, 0, 400, 1, Idle, 91, 328,    Pressed, true, 0, 0, 0, 2, 1},
    {"Box button",                           0, 0, 0, 400, 0, Idle, 356, 38,    Pressed, true, 1, 0, 0, 0, 0},
    {"Text button",                          0, 0, 0, 400, 0, Idle, 330, 60,    Pressed, true, 2, 0, 0, 0, 0},
    {"(344, 50): Box, then Text wins",       0, 0, 0, 400, 0, Idle, 344, 50,    Pressed, true, 2, 0, 0, 0, 0},
    {"Box button while Text is open",        0, 0, 2, 800, 0, Idle, 368, 26,    Pressed, true, 1, 0, 0, 0, 0},
    {"Search button",                        0, 0, 0, 400, 0, Idle, 300, 36,    Pressed, true, 3, 0, 0, 0, 0},
    {"Not Saved commits",                    0, 0, 0, 400, 1, Idle, 116, 290,   Pressed, true, 0, 0, 0, 1, 1},
    {"Not Saved after Delete Box",           0, 0, 0, 400, 2, Idle, 188, 302,   Pressed, true, 0, 0, 0, 2, 1},
    {"Saved does nothing",                   0, 0, 0, 400, 0, Idle, 150, 296,   Pressed, true, 0, 0, 0, 0, 0},
    {"just right of the save label",         0, 0, 0, 400, 1, Idle, 189, 302,   Pressed, true, 0, 0, 0, 1, 0},
};

// Each row loads its own record and box, then resets app, because an earlier row may have quit or
// opened a panel. reload is cleared last so reload_after reflects this press alone.
TEST_F(Dispatch, PressesChangeStateByTheTable) {
    for (const PressCase& c : press_cases) {
        SCOPED_TRACE(c.name);
        load_box(fixture::messages(), c.record, c.box);
        reset_app();
        app.panel = static_cast<PanelState>(c.panel);
        app.window_width = c.width;
        ed.dirty = static_cast<DirtyState>(c.dirty);
        app.mouse.mouse_mode = static_cast<MouseMode>(c.mode);
        ed.reload = 0;
        handle_press(c.x, c.y);
        EXPECT_EQ(app.mouse.mouse_mode, c.mode_after);
        EXPECT_EQ(app.running, c.running_after);
        EXPECT_EQ(app.panel, c.panel_after);
        EXPECT_EQ(ed.entry_offset, c.entry_after);
        EXPECT_EQ(ed.box_index, c.box_after);
        EXPECT_EQ(ed.dirty, c.dirty_after);
        EXPECT_EQ(ed.reload, c.reload_after);
    }
}

// The search field only takes the keyboard while the Search panel is open
// (the other panels may still act on the same press).
TEST_F(Dispatch, SearchFieldNeedsTheSearchPanel) {
    // The width follows the panel so that x 500 lies inside the window. Whatever the other panels
    // do with the press, the mouse stays Idle.
    for (PanelState panel : {NoPanel, BoxOptionsPanel, TextOptionsPanel}) {
        SCOPED_TRACE(int(panel));
        load_box(fixture::messages(), 0, 0);
        app.panel = panel;
        app.window_width = panel == NoPanel ? MainWidth : WideWidth;
        handle_press(500, 48);
        EXPECT_EQ(app.mouse.mouse_mode, MouseIdle);
    }
}

// Add Box changes only the edit buffer; the commit comes with the reload.
TEST_F(Dispatch, AddBoxExtendsTheEditBuffer) {
    load_box(fixture::messages(), 0, 0);
    // The box's end code 0x10 becomes 0x12, and a new box "Text!" ending in 0x12 follows it in the
    // same buffer.
    handle_press(40, 300);
    EXPECT_EQ(buffer_text(), std::string("Alpha one\x12" "Text!\x12"));
}

// Both presses land before the reload: the box arrows test box_index, not
// the box that is loaded, and stop at the last box.
TEST_F(Dispatch, SeveralArrowPressesInOnePass) {
    load_box(fixture::messages(), 0, 0);
    // Each press reads box_index, which the previous press moved: 0 to 1, then 1 to 2. A third
    // press stops at box 2, and loaded_box stays 0 because no reload has run.
    handle_press(200, 258);
    handle_press(200, 258);
    EXPECT_EQ(ed.box_index, 2);
    handle_press(200, 258);
    EXPECT_EQ(ed.box_index, 2);
    EXPECT_EQ(ed.loaded_box, 0u);
}

TEST_F(Dispatch, MessageArrowsStayOnAOneRecordTable) {
    // A table with one record, message 0x1000, whose text ends in 0xBF.
    const std::vector<fixture::Message> one = {{0x1000, std::string("Only\xBF")}};
    for (int x : {20, 380}) {
        SCOPED_TRACE(x);
        load_box(one, 0, 0);
        ed.reload = 0;
        ed.dirty = DirtyEdited;
        // Both arrows, at x 20 and x 380, wrap onto the same record. The offset stays 0, yet the
        // edit is dropped and a reload is still asked for.
        handle_press(x, 215);
        EXPECT_EQ(ed.entry_offset, 0u);
        EXPECT_EQ(ed.box_index, 0);
        EXPECT_EQ(ed.dirty, 0);
        EXPECT_EQ(ed.reload, 1);
    }
}

//---- Whole events ---------------------------------------------------------------

SDL_Event button_event(Uint8 type, Uint8 button, int x, int y) {
    // Both the event's type and the button's own type are set, and state follows from the type.
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    return e;
}

// The button number is never examined: every button quits on Quit.
TEST_F(Dispatch, EveryButtonClicks) {
    // The wheel "buttons" are included. (225, 38) lies inside Quit, so each of them ends the run.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELUP,
                         SDL_BUTTON_WHEELDOWN}) {
        SCOPED_TRACE(int(button));
        reset_app();
        dispatch_event(button_event(SDL_MOUSEBUTTONDOWN, button, 225, 38));
        EXPECT_FALSE(app.running);
    }
}

// The pointer position follows motion, press and release alike. Only the press changes the mode.
TEST_F(Dispatch, PointerFollowsEveryMouseEvent) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    dispatch_event(motion);
    EXPECT_EQ(app.mouse.x, 10);
    EXPECT_EQ(app.mouse.y, 20);
    EXPECT_EQ(app.mouse.mouse_mode, Idle) << "motion alone presses nothing";

    dispatch_event(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40));
    EXPECT_EQ(app.mouse.x, 30);
    EXPECT_EQ(app.mouse.y, 40);
    EXPECT_EQ(app.mouse.mouse_mode, Pressed);

    dispatch_event(button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 500, 60));
    EXPECT_EQ(app.mouse.x, 500);
    EXPECT_EQ(app.mouse.y, 60);
    // As in the release table, a release right of x 400 leaves Pressed as it was.
    EXPECT_EQ(app.mouse.mouse_mode, Pressed) << "a release over the panel side is ignored";
}

TEST_F(Dispatch, WindowCloseQuits) {
    // The window's close event alone clears app.running.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    dispatch_event(quit);
    EXPECT_FALSE(app.running);
}

//---- Releases -----------------------------------------------------------------

struct ReleaseCase {
    // The mouse mode before the release, the release's x, and the mode expected after. y is fixed
    // at 100.
    uint8_t mode;
    int x;
    uint8_t mode_after;
};

TEST_F(Dispatch, ReleasesEndPressesAndDragsOnTheMainWindow) {
    // On the main window, up to x 400, a press ends in Idle and a drag ends in Released. Idle,
    // Released and search typing stay as they are. Right of x 400 neither a press nor a drag ends.
    const ReleaseCase cases[] = {
        {MouseIdle, 100, MouseIdle},           {MousePressed, 100, MouseIdle},
        {MouseDragging, 100, MouseReleased},   {MouseReleased, 100, MouseReleased},
        {MouseSearchTyping, 100, MouseSearchTyping},
        {MouseDragging, 400, MouseReleased},   {MousePressed, 400, MouseIdle},
        // After a drag over to the panel side the selection keeps following.
        {MouseDragging, 401, MouseDragging},   {MousePressed, 600, MousePressed},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at x " + std::to_string(c.x));
        app.mouse.mouse_mode = static_cast<MouseMode>(c.mode);
        handle_release(c.x, 100);
        EXPECT_EQ(app.mouse.mouse_mode, c.mode_after);
    }
}

}  // namespace
