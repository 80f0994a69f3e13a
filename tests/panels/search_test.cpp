// Search panel: the field and its keys, search_messages, the button and the
// result presses.
#include <cstring>
#include <string>

#include "panel_fixture.h"

using namespace panel_test;

namespace {

class Search : public PanelTest {};

std::string field() { return reinterpret_cast<const char*>(search.search_text); }

void type_text(const char* text) {
    for (const char* c = text; *c; ++c) {
        SDL_keysym key{};
        key.sym = static_cast<SDLKey>(*c);
        key.unicode = static_cast<Uint16>(*c);
        app.mouse.mouse_mode = MouseSearchTyping;   // the field has the keyboard
        EXPECT_TRUE(search_key(panel_context(), key));
    }
}

void key(SDLKey sym, Uint16 unicode = 0) {
    SDL_keysym k{};
    k.sym = sym;
    k.unicode = unicode;
    app.mouse.mouse_mode = MouseSearchTyping;
    EXPECT_TRUE(search_key(panel_context(), k));
}

std::vector<uint32_t> run_search(const char* text) {
    uint8_t buf[SearchTextSize] = {};
    std::memcpy(buf, text, std::strlen(text));
    search_messages(buf);
    return search.results;
}

//---- Field and keys ------------------------------------------------------------

TEST_F(Search, StartsWithThePromptAndNothingTyped) {
    EXPECT_EQ(field(), "Text to search for.");
    EXPECT_EQ(search.search_length, 0);
    EXPECT_TRUE(search.results.empty());
    // Nothing typed yet, so "Search!" does nothing, prompt or not.
    load_sample(build_sample({{0, 0, 0xFE, bytes("Text to search for.\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    search_press(panel_context(), 480, 70);
    EXPECT_TRUE(search.results.empty());
    EXPECT_EQ(field(), "Text to search for.");
}

TEST_F(Search, ClearingEmptiesAllBytes) {
    search_clear_field();
    for (uint8_t b : search.search_text) EXPECT_EQ(b, 0);
    EXPECT_EQ(search.search_length, 0);
}

TEST_F(Search, TypingStopsAtTwentyAndBackspaceStopsAtEmpty) {
    search_clear_field();
    type_text("abcdefghijklmnopqrstu");   // 21 characters
    EXPECT_EQ(field(), "abcdefghijklmnopqrst");
    EXPECT_EQ(search.search_length, 20);
    key(SDLK_BACKSPACE, 8);
    EXPECT_EQ(field(), "abcdefghijklmnopqrs");
    for (int i = 0; i < 25; ++i) key(SDLK_BACKSPACE, 8);
    EXPECT_EQ(search.search_length, 0);
    for (uint8_t b : search.search_text) EXPECT_EQ(b, 0);
}

TEST_F(Search, OnlyPrintableCharactersAndBackspaceActOnTheField) {
    search_clear_field();
    type_text("ab");
    key(SDLK_RETURN, 13);
    key(SDLK_DELETE, 127);
    key(SDLK_LEFT);
    key(SDLK_TAB, 9);
    key(SDLK_WORLD_73, 0xE9);   // an accented letter
    key(SDLK_SPACE, ' ');
    key(SDLK_BACKQUOTE, '~');
    EXPECT_EQ(field(), "ab ~");
    EXPECT_EQ(search.search_length, 4);
}

// Without clearing first, typing overwrites the prompt from its start.
TEST_F(Search, TypingWithoutClearingWritesOverThePrompt) {
    type_text("XY");
    EXPECT_EQ(field(), "XYxt to search for.");
    EXPECT_EQ(search.search_length, 2);
}

//---- search_messages ----------------------------------------------------------

TEST_F(Search, MatchesAnyCaseStartingWithinTheFirst18BytesInTableOrder) {
    load_sample(build_sample({
        {0, 0, 0xFE, bytes("Find the TrEaSuRe here\xBF")},               // 0x00: found at byte 9
        {0, 0, 0xFE, bytes("0123456789ABCDEFGtreasure\xBF")},           // 0x08: starts at byte 17
        {0, 0, 0xFE, bytes("0123456789ABCDEFGHtreasure\xBF")},          // 0x10: byte 18, too late
        {0, 0, 0xFE, bytes("\x1E\x69\x80treasure\xBF")},                 // 0x18: behind a sound code
        {0, 0, 0xFE, bytes("trea\x1E\x29\x0Bsure\xBF")},                 // 0x20: a sound code inside
        {0, 0, 0xFE, bytes("treasure treasure\xBF")},                    // 0x28: listed once
        {0, 0, 0xFE, bytes("treasur\xBF")},                              // 0x30
        {0, 0, 0xFE, bytes("the treasure\xBF")},                         // 0x38: the terminator
    }));
    uint8_t text[SearchTextSize] = "treasure";
    search_messages(text);
    EXPECT_EQ(search.results, (std::vector<uint32_t>{0x00, 0x08, 0x18, 0x20, 0x28}));
    // The folded text stays in the buffer it was given.
    EXPECT_STREQ(reinterpret_cast<char*>(text), "TREASURE");
}

TEST_F(Search, FoldingAndTheBlankColourCode) {
    load_sample(build_sample({
        {0, 0, 0xFE, bytes("old\x01man\xBF")},     // 0x01 compares as a blank
        {0, 0, 0xFE, bytes("old man\xBF")},
        {0, 0, 0xFE, bytes("old\x02man\xBF")},     // other colour codes do not
        {0, 0, 0xFE, bytes("a{b}c~\xBF")},          // { } ~ fold like letters
        {0, 0, 0xFE, bytes("A[B]C^\xBF")},
        {0, 0, 0xFE, bytes("\xBF")},
    }));
    EXPECT_EQ(run_search("OLD MAN"), (std::vector<uint32_t>{0x00, 0x08}));
    EXPECT_EQ(run_search("a{b}c~"), (std::vector<uint32_t>{0x18, 0x20}));
}

// The message "AB" is followed directly by a message whose header spells the
// word; a start behind the 0xBF would find it there.
TEST_F(Search, TheScanStopsAtTheEndOfEachMessage) {
    TestMessage spelled{};
    spelled.header = bytes("TREASURE\x00\x00\x00");
    spelled.header.resize(11);
    spelled.text = bytes("x\xBF");
    load_sample(build_sample({{0, 0, 0xFE, bytes("AB\xBF")}, spelled, {0, 0, 0xFE, bytes("\xBF")}}, false));
    EXPECT_TRUE(run_search("TREASURE").empty());
}

TEST_F(Search, TheLastRecordIsNeverSearched) {
    load_sample(build_sample({{0, 0, 0xFE, bytes("lamp\xBF")}, {0, 0, 0xFE, bytes("lamp\xBF")}}));
    EXPECT_EQ(run_search("LAMP"), (std::vector<uint32_t>{0x00}));
    load_sample(build_sample({{0, 0, 0xFE, bytes("lamp\xBF")}}));
    EXPECT_TRUE(run_search("LAMP").empty());
}

TEST_F(Search, TheEditBufferIsNotSearched) {
    load_sample(build_sample({{0, 0, 0xFE, bytes("nothing\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    set_edit_buffer(bytes("treasure"));
    EXPECT_TRUE(run_search("TREASURE").empty());
}

// Offsets from a broken table must not lead the comparison past the data in
// use: the bytes behind data_length are not message text.
TEST_F(Search, ComparisonStaysWithinTheDataInUse) {
    Sample s = build_sample({{0, 0, 0xFE, bytes("abc\xBF")},
                             {0, 0, 0xFE, std::vector<uint8_t>(60, 'z')},
                             {0, 0, 0xFE, bytes("\xBF")}});
    s.data[16 + 11 + 59] = EndOfMessage;
    const uint32_t length = static_cast<uint32_t>(s.data.size());
    // A record whose message runs into the end of the data without its 0xBF,
    // one whose text would start behind the data, and one far past it.
    const uint32_t offsets[] = {length - 14, length, 0x00FFFFF0};
    std::vector<uint8_t> table;
    for (uint32_t at : offsets)
        table.insert(table.end(), {0x10, 0x00, 0x00, 0x00, 0x07, static_cast<uint8_t>(at >> 16),
                                   static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)});
    table.insert(table.end(), s.table.begin(), s.table.end());
    load_message_bytes(table, s.data);
    ASSERT_GE(store.data_capacity, length + 11 + 8);
    // The last three bytes of the data (the terminator's 0xBF among them)
    // start the word; the spare room behind the data would complete it.
    std::memcpy(&store.MessageData[length - 3], "TRE", 3);
    std::memcpy(&store.MessageData[length], "ASURE", 5);
    std::memcpy(&store.MessageData[length + 11], "TREASURE", 8);
    EXPECT_TRUE(run_search("TREASURE").empty());
    EXPECT_EQ(run_search("TRE"), (std::vector<uint32_t>{0x00}));
}

TEST_F(Search, ANewSearchReplacesTheResults) {
    load_sample(build_sample(
        {{0, 0, 0xFE, bytes("apple\xBF")}, {0, 0, 0xFE, bytes("pear\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    EXPECT_EQ(run_search("APPLE"), (std::vector<uint32_t>{0x00}));
    EXPECT_EQ(run_search("PEAR!"), (std::vector<uint32_t>{}));
    EXPECT_EQ(run_search("PEAR"), (std::vector<uint32_t>{0x08}));
}

//---- Presses ------------------------------------------------------------------

TEST_F(Search, SearchButtonNeedsFiveCharactersAndItsRegion) {
    load_sample(build_sample({{0, 0, 0xFE, bytes("a treasure\xBF")}, {0, 0, 0xFE, bytes("\xBF")}}));
    struct Case {
        const char* typed;
        int x, y;
        bool searched;
    };
    const Case cases[] = {
        {"treas", 462, 64, true}, {"treas", 512, 78, true}, {"treas", 461, 70, false},
        {"treas", 513, 70, false}, {"treas", 480, 63, false}, {"treas", 480, 79, false},
        {"trea", 480, 70, false},
    };
    for (const Case& c : cases) {
        search_clear_field();
        search.results.clear();
        type_text(c.typed);
        app.panel = NoPanel;
        search_press(panel_context(), c.x, c.y);
        EXPECT_EQ(!search.results.empty(), c.searched) << c.typed << " " << c.x << "," << c.y;
        EXPECT_EQ(field(), c.searched ? "TREAS" : c.typed);
        EXPECT_EQ(app.panel, SearchPanel);
    }
}

TEST_F(Search, ResultPressOpensTheRecordLikeTheMessageArrows) {
    search.results.clear();
    for (uint32_t i = 0; i < 20; ++i) search.results.push_back(0x100 + 8 * i);
    struct Case {
        int x, y;
        int result;   // -1: no result pressed
    };
    const Case cases[] = {
        {416, 88, 0},  {446, 104, 0}, {447, 95, -1}, {460, 95, -1}, {461, 88, 1},  {731, 100, 7},
        {416, 105, -1}, {416, 112, 8}, {470, 136, 17}, {800, 100, -1}, {416, 87, -1}, {600, 160, -1},
    };
    for (const Case& c : cases) {
        ed.entry_offset = 0x08;
        ed.box_index = 2;
        ed.dirty = DirtyEdited;
        ed.reload = 0;
        search_press(panel_context(), c.x, c.y);
        if (c.result < 0) {
            EXPECT_EQ(ed.entry_offset, 0x08u) << c.x << "," << c.y;
            EXPECT_EQ(ed.reload, 0);
            EXPECT_EQ(ed.dirty, DirtyEdited);
        } else {
            EXPECT_EQ(ed.entry_offset, search.results[c.result]) << c.x << "," << c.y;
            EXPECT_EQ(ed.box_index, 0);
            EXPECT_EQ(ed.dirty, DirtyClean);
            EXPECT_EQ(ed.reload, 1);
        }
    }
}

TEST_F(Search, PressingAResultDiscardsTheUncommittedEditAndShowsItsFirstBox) {
    load_sample(build_sample({{0, 0, 0xFE, bytes("one\x10two\xBF")},
                              {0, 0, 0xFE, bytes("the key\x10second box\xBF")},
                              {0, 0, 0xFE, bytes("\xBF")}}));
    search_clear_field();
    type_text("the key");
    search_press(panel_context(), 480, 70);
    ASSERT_EQ(search.results, (std::vector<uint32_t>{0x08}));
    edit_insert(0, 'X');
    search_press(panel_context(), 420, 95);
    reload_pass();
    EXPECT_EQ(ed.entry_offset, 0x08u);
    EXPECT_EQ(edit_buffer(), bytes("the key\x10"));
    EXPECT_EQ(store.MessageData[11], 'o');   // the edit of message 0 was dropped
}

}  // namespace
