// The panels' edits stay inside the box's text: neither a text cursor left
// behind a removed sound code nor a selection left behind by a longer box
// may put bytes after the box's end code, which on a message's last box
// means after its 0xBF, outside every message.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

class EditsStayInBox : public PanelTest {};

SDL_keysym key(SDLKey sym, uint16_t unicode = 0) {
    SDL_keysym k{};
    k.sym = sym;
    k.unicode = unicode;
    return k;
}

// The bytes of record r's message from its text's start up to the next
// record's offset (or the data's end): the text, its 0xBF and the padding.
std::vector<uint8_t> text_and_padding(uint32_t record) {
    const uint32_t start = message_offset_of_record(record * TableRecordSize) + MessageHeaderSize;
    const uint32_t next = (record + 1) * TableRecordSize < store.table_size
                              ? message_offset_of_record((record + 1) * TableRecordSize)
                              : store.data_length;
    return {store.MessageData.begin() + start, store.MessageData.begin() + next};
}

struct RemovalCase {
    uint32_t cursor_before, cursor_after;
};

// 'A', then the sound code at 1 to 3, then 'B' and the 0xBF.
TEST_F(EditsStayInBox, SoundRemovalKeepsTheCursorOnItsCharacter) {
    const RemovalCase cases[] = {
        {0, 0},   // before the code: untouched
        {1, 1},   // on the 0x1E: now on 'B'
        {2, 1},   // inside the code
        {3, 1},
        {4, 1},   // on 'B'
        {5, 2},   // on the 0xBF
    };
    for (const RemovalCase& c : cases) {
        set_edit_buffer({'A', SoundCode, 0x28, 0xD8, 'B', EndOfMessage});
        ed.cursor = c.cursor_before;
        set_sound(0, SoundCount, SoundRemove);
        EXPECT_EQ(edit_buffer(), (std::vector<uint8_t>{'A', 'B', EndOfMessage}));
        EXPECT_EQ(ed.cursor, c.cursor_after) << "cursor before " << c.cursor_before;
    }
}

// The whole road: cursor on the 0xBF, "<" on sound 0 removes the code, two
// Left presses and a typed character, then the commit. The character used
// to go in behind the 0xBF and reach the data between two messages.
TEST_F(EditsStayInBox, TypingAfterASoundRemovalStaysInTheMessage) {
    load_sample(build_sample({{0, 0, 0xFE, {'a', 'b', SoundCode, 0x28, 0xD8, EndOfMessage}},
                              {0, 0, 0xFE, bytes("Next\xBF")}}));
    app.panel = BoxOptionsPanel;
    ed.cursor = 5;
    app.box_sound = 0;
    box_options_press(panel_context(), 470, 110);
    handle_key(key(SDLK_LEFT));
    handle_key(key(SDLK_LEFT));
    handle_key(key(SDLK_z, 'z'));
    ed.reload = 1;
    reload_pass();
    // Two bytes shorter; the next record is the table's last, which the
    // alignment never moves, so the old padding follows the 0xBF.
    EXPECT_EQ(text_and_padding(0), (std::vector<uint8_t>{'z', 'a', 'b', EndOfMessage, 0, 0, 0}));
    EXPECT_EQ(text_and_padding(1), bytes("Next\xBF"));
}

struct StaleSelectionCase {
    const char* name;
    std::vector<uint8_t> box;
    uint32_t start, end;
    std::vector<uint8_t> after;
};

TEST_F(EditsStayInBox, SelectionPastTheBoxTextColoursNothing) {
    const std::vector<uint8_t> last = {'a', 'b', 'c', 'd', EndOfMessage};
    const std::vector<uint8_t> middle = {'a', 'b', 0x10};
    const std::vector<uint8_t> sound = {'a', SoundCode, 0x28, 0xD8, 'b', EndOfMessage};
    const StaleSelectionCase cases[] = {
        {"just past the last box's text", last, 5, 5, last},
        {"ending on the 0xBF", last, 2, 4, last},
        {"far past it", last, 9, 7, last},
        {"past a middle box's end code", middle, 3, 3, middle},
        {"on a middle box's end code", middle, 1, 2, middle},
        {"inside the text", last, 1, 2, {'a', 0x01, 'b', 'c', 0x00, 'd', EndOfMessage}},
        {"the text's last character", last, 3, 3, {'a', 'b', 'c', 0x01, 'd', 0x00, EndOfMessage}},
        {"behind a sound code", sound, 4, 4, {'a', SoundCode, 0x28, 0xD8, 0x01, 'b', 0x00, EndOfMessage}},
        {"past a sound code's box", sound, 5, 5, sound},
    };
    for (const StaleSelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_edit_buffer(c.box);
        app.mouse.selection_start = c.start;
        app.mouse.selection_end = c.end;
        ed.dirty = DirtyClean;
        colour_selection(panel_context(), 1);
        EXPECT_EQ(edit_buffer(), c.after);
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

// The whole road: a selection made on a long first message, then the next
// message, shorter, gets a swatch press and a commit. The colour code used
// to go in behind the short message's 0xBF.
TEST_F(EditsStayInBox, StaleSelectionOnAShorterMessageLeavesItsEndAlone) {
    load_sample(build_sample({{0, 0, 0xFE, bytes("Alpha one two\xBF")}, {0, 0, 0xFE, bytes("abcd\xBF")},
                              {0, 0, 0xFE, bytes("End\xBF")}}));
    app.mouse.selection_start = 5;
    app.mouse.selection_end = 8;
    go_next_message();
    reload_pass();
    app.panel = TextOptionsPanel;
    text_options_press(panel_context(), 645, 130);
    ed.reload = 1;
    reload_pass();
    EXPECT_EQ(text_and_padding(1), (std::vector<uint8_t>{'a', 'b', 'c', 'd', EndOfMessage}));
}

}  // namespace
