// go_to_test.cpp - the go-to field: Ctrl+G, the typed id, Return, the notice
// for a missing id, and Escape or a press closing it without anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app.h"
#include "message_fixture.h"
#include "panels/panels.h"
#include "store/store.h"

namespace {

SDL_keysym key(SDLKey sym, uint16_t unicode = 0, SDLMod mod = KMOD_NONE) {
    SDL_keysym k{};
    k.sym = sym;
    k.unicode = unicode;
    k.mod = mod;
    return k;
}
const SDL_keysym CtrlG = key(SDLK_g, 0x07, KMOD_LCTRL);

// Five records; the id 0x0101 appears twice, so "the first record with that
// id" can be told apart from another.
std::vector<fixture::Message> messages() {
    return {
        {0x0100, std::string("Alpha\x10" "Beta\xBF")},
        {0x0101, std::string("First 0101\xBF")},
        {0x0A5C, std::string("Other\xBF")},
        {0x0101, std::string("Second 0101\xBF")},
        {0xFFFF, std::string("End\xBF")},
    };
}

class GoTo : public ::testing::Test {
protected:
    void SetUp() override {
        const fixture::Files f = fixture::build(messages());
        load_message_bytes(f.table, f.data);
        reset_edit_state();
        refresh_current_entry();
        reload_step(false);
        reset_app();
        reset_search();
    }
    static void type(const std::string& text) {
        for (char c : text) handle_key(key(static_cast<SDLKey>(c | 0x20), static_cast<uint8_t>(c)));
    }
    // The state a visit to another message changes.
    static void expect_untouched(const char* why) {
        EXPECT_EQ(ed.entry_offset, 0u) << why;
        EXPECT_EQ(ed.box_index, 1) << why;
        EXPECT_EQ(ed.dirty, DirtyEdited) << why;
        EXPECT_FALSE(ed.reload) << why;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), 5), "Beta\xBF") << why;
    }
    // On box 1 of the first message with an uncommitted edit pending.
    static void on_second_box_with_an_edit() {
        ed.box_index = 1;
        reload_step(false);
        ed.dirty = DirtyEdited;
        ed.reload = false;
    }
};

TEST_F(GoTo, CtrlGOpensTheFieldAndNothingElse) {
    on_second_box_with_an_edit();
    handle_key(CtrlG);
    EXPECT_TRUE(app.go_to.open);
    EXPECT_EQ(app.go_to.length, 0);
    expect_untouched("opening the field");
    // G without Ctrl is a letter like any other.
    close_go_to();
    handle_key(key(SDLK_g, 'g'));
    EXPECT_FALSE(app.go_to.open);
    EXPECT_EQ(ed.EditBuffer[0], 'g');
}

TEST_F(GoTo, TakesUpToFourHexDigitsAsTyped) {
    struct Case {
        const char* typed;
        const char* field;
    };
    const Case cases[] = {
        {"1a", "1a"},        {"0A5c", "0A5c"},      {"12345", "1234"},
        {"g1z-2 ", "12"},    {"fFfF9", "fFfF"},     {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        close_go_to();
        handle_key(CtrlG);
        type(c.typed);
        EXPECT_STREQ(app.go_to.digits, c.field);
        EXPECT_EQ(app.go_to.length, std::string(c.field).size());
        EXPECT_EQ(ed.EditBuffer[0], 'A') << "nothing reaches the box";
    }
    // Backspace takes the last digit back, and does nothing on an empty field.
    close_go_to();
    handle_key(CtrlG);
    type("ab");
    handle_key(key(SDLK_BACKSPACE, '\b'));
    EXPECT_STREQ(app.go_to.digits, "a");
    handle_key(key(SDLK_BACKSPACE, '\b'));
    handle_key(key(SDLK_BACKSPACE, '\b'));
    EXPECT_STREQ(app.go_to.digits, "");
    EXPECT_TRUE(app.go_to.open);
}

// Return opens the first record with the id like a search result: its first
// box, the uncommitted edit dropped. The field closes.
TEST_F(GoTo, ReturnGoesToTheFirstRecordWithTheId) {
    struct Case {
        const char* typed;
        uint32_t record;
    };
    const Case cases[] = {{"101", 8}, {"0101", 8}, {"a5c", 16}, {"A5C", 16}, {"ffff", 32}, {"100", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetUp();
        on_second_box_with_an_edit();
        handle_key(CtrlG);
        type(c.typed);
        handle_key(key(SDLK_RETURN, '\r'));
        EXPECT_FALSE(app.go_to.open);
        EXPECT_EQ(ed.entry_offset, c.record);
        EXPECT_EQ(ed.box_index, 0);
        EXPECT_EQ(ed.dirty, DirtyClean);
        EXPECT_TRUE(ed.reload);
        refresh_current_entry();
        reload_step(false);
        EXPECT_EQ(ed.message_id, message_id_of_record(c.record));
    }
    // The keypad's Enter does the same.
    SetUp();
    handle_key(CtrlG);
    type("a5c");
    handle_key(key(SDLK_KP_ENTER, '\r'));
    EXPECT_EQ(ed.entry_offset, 16u);
}

// A missing id says so in the field and goes nowhere; the field stays open
// with its digits, and the next change to them takes the notice away.
TEST_F(GoTo, AMissingIdLeavesEverythingAndSaysSo) {
    on_second_box_with_an_edit();
    handle_key(CtrlG);
    type("beef");
    handle_key(key(SDLK_RETURN, '\r'));
    EXPECT_TRUE(app.go_to.open);
    EXPECT_TRUE(app.go_to.not_found);
    EXPECT_STREQ(app.go_to.digits, "beef");
    expect_untouched("a missing id");
    handle_key(key(SDLK_BACKSPACE, '\b'));
    EXPECT_FALSE(app.go_to.not_found);
    // Return on an empty field goes nowhere and says nothing.
    close_go_to();
    handle_key(CtrlG);
    handle_key(key(SDLK_RETURN, '\r'));
    EXPECT_TRUE(app.go_to.open);
    EXPECT_FALSE(app.go_to.not_found);
    expect_untouched("an empty field");
}

// Escape closes the field and, this once, does not quit; the next Escape
// quits as always.
TEST_F(GoTo, EscapeClosesWithoutQuitting) {
    on_second_box_with_an_edit();
    handle_key(CtrlG);
    type("10");
    handle_key(key(SDLK_ESCAPE, 0x1B));
    EXPECT_FALSE(app.go_to.open);
    EXPECT_TRUE(app.running);
    expect_untouched("Escape");
    handle_key(key(SDLK_ESCAPE, 0x1B));
    EXPECT_FALSE(app.running);
}

// A press anywhere, with any button, closes the field and does nothing more:
// not on Quit, not on an arrow, not on a panel button.
TEST_F(GoTo, APressAnywhereOnlyCloses) {
    struct Case {
        const char* name;
        int x, y;
        Uint8 button;
    };
    const Case cases[] = {
        {"Quit", 225, 38, SDL_BUTTON_LEFT},         {"next message", 379, 218, SDL_BUTTON_RIGHT},
        {"upper box arrow", 200, 178, SDL_BUTTON_MIDDLE}, {"Box button", 356, 38, SDL_BUTTON_WHEELUP},
        {"Add Box", 40, 300, SDL_BUTTON_WHEELDOWN}, {"nowhere in particular", 100, 100, SDL_BUTTON_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        on_second_box_with_an_edit();
        handle_key(CtrlG);
        type("a5c");
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = c.button;
        press.button.state = SDL_PRESSED;
        press.button.x = static_cast<Uint16>(c.x);
        press.button.y = static_cast<Uint16>(c.y);
        dispatch_event(press);
        EXPECT_FALSE(app.go_to.open);
        EXPECT_TRUE(app.running);
        EXPECT_EQ(app.panel, NoPanel);
        EXPECT_EQ(app.mouse.mouse_mode, MouseIdle);
        expect_untouched(c.name);
        // The next press acts as usual.
        handle_press(225, 38);
        EXPECT_FALSE(app.running);
    }
}

// The field takes the keyboard from the search field too, and gives it back
// when it closes.
TEST_F(GoTo, OpensOverTheSearchField) {
    app.mouse.mouse_mode = MouseSearchTyping;
    search_clear_field();
    handle_key(CtrlG);
    type("a5c");
    EXPECT_EQ(search.search_length, 0);
    handle_key(key(SDLK_ESCAPE, 0x1B));
    type("abc");
    EXPECT_EQ(search.search_length, 3);
    EXPECT_TRUE(app.running);
}

TEST_F(GoTo, FindMessageIdLooksAtWholeRecordsOnly) {
    EXPECT_EQ(find_message_id(0x0101), 8u);
    EXPECT_EQ(find_message_id(0xFFFF), 32u);
    EXPECT_EQ(find_message_id(0x1234), table_records_end());
    // A table cut inside its last record: the stray bytes are no record, even
    // when they start with the id.
    fixture::Files f = fixture::build(messages());
    f.table.resize(f.table.size() - 3);
    load_message_bytes(f.table, f.data);
    EXPECT_EQ(find_message_id(0xFFFF), table_records_end());
    EXPECT_FALSE(go_to_message_id(0xFFFF));
    EXPECT_TRUE(go_to_message_id(0x0A5C));
    EXPECT_EQ(ed.entry_offset, 16u);
}

}  // namespace
