// edit_actions_test.cpp - the user actions of the panels as the store makes
// them: the box's sound code, the colour wrap, the special characters, the
// header fields, the box_style nibble and a search result.
#include <gtest/gtest.h>

#include <cstring>

#include "store/edit_fixtures.h"

using namespace fixture;

namespace {

constexpr uint8_t S = SoundCode, BF = EndOfMessage;

void set_buffer(const Bytes& bytes) {
    if (!bytes.empty()) std::memcpy(ed.EditBuffer, bytes.data(), bytes.size());
    ed.EditBuffer[bytes.size()] = EndOfBuffer;
}

// A box of `length` bytes: 'x's and the message's 0xBF.
Bytes box_of(uint32_t length) {
    Bytes b(length - 1, 'x');
    b.push_back(BF);
    return b;
}

class Actions : public ::testing::Test {
protected:
    void SetUp() override { start_on(build_set({{A, B, BF}, {C, BF}, {D, BF}})); }
};

//-----------------------------------------------------------------------------
// Colour
//-----------------------------------------------------------------------------

struct ColourCase {
    const char* name;
    Bytes box;
    uint32_t start, end;
    Bytes after;
};

TEST_F(Actions, ColourWrapsTheSelectionOrNothing) {
    const ColourCase cases[] = {
        {"forwards", {A, B, C, BF}, 0, 1, {3, A, B, 0, C, BF}},
        {"backwards", {A, B, C, BF}, 1, 0, {3, A, B, 0, C, BF}},
        {"the last character", {A, B, C, BF}, 2, 2, {A, B, 3, C, 0, BF}},
        // The box-end scan passes over the sound code: its id 0x10 ends no box.
        {"behind a sound code whose id holds a box-end byte", {A, S, 0x29, 0x10, B, BF}, 4, 4,
         {A, S, 0x29, 0x10, 3, B, 0, BF}},
        {"across a sound code", {A, S, 0x29, 0x10, B, BF}, 0, 4, {3, A, S, 0x29, 0x10, B, 0, BF}},
        {"on the box's 0xBF", {A, B, BF}, 1, 2, {A, B, BF}},
        {"past the text", {A, B, BF}, 5, 1, {A, B, BF}},
        {"starting inside a sound code", {A, S, 0x29, 0x0B, B, BF}, 2, 4, {A, S, 0x29, 0x0B, B, BF}},
        {"ending on a sound code's first id byte", {A, S, 0x29, 0x0B, B, BF}, 0, 2, {A, S, 0x29, 0x0B, B, BF}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_buffer(c.box);
        ed.cursor = 1;
        ed.dirty = DirtyClean;
        uint32_t start = c.start, end = c.end;
        colour_text(start, end, 3);
        EXPECT_EQ(edit_bytes(), c.after);
        EXPECT_EQ(ed.cursor, 1u);
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

// Both codes or neither: a box with room for one more byte keeps its text.
TEST_F(Actions, ColourNeedsRoomForBothCodes) {
    for (uint32_t length : {MaxBoxTextLength - 1, MaxBoxTextLength - 2}) {
        SCOPED_TRACE(length);
        const Bytes box = box_of(length);
        set_buffer(box);
        uint32_t start = 0, end = 1;
        colour_text(start, end, 2);
        Bytes wrapped = box;
        if (length + 2 <= MaxBoxTextLength) {
            wrapped.insert(wrapped.begin() + 2, 0);
            wrapped.insert(wrapped.begin(), 2);
        }
        EXPECT_EQ(edit_bytes(), wrapped);
    }
}

//-----------------------------------------------------------------------------
// Sound code
//-----------------------------------------------------------------------------

struct SoundCase {
    const char* name;
    Bytes box;
    uint32_t cursor;
    uint32_t position;
    SoundMode mode;
    Bytes after;
    uint32_t cursor_after;
    DirtyState dirty_after;
};

TEST_F(Actions, SoundCodeIsReplacedInsertedAndRemovedWhole) {
    const SoundCase cases[] = {
        {"replace the first code", {A, S, 1, 2, S, 3, 4, BF}, 0, 0, SoundReplace, {A, S, 0x28, 0xD8, S, 3, 4, BF}, 0,
         DirtyEdited},
        {"replace without a code", {A, B, BF}, 0, 0, SoundReplace, {A, B, BF}, 0, DirtyClean},
        {"insert at the start, the cursor moves with its character", {A, B, BF}, 1, 0, SoundInsert,
         {S, 0x28, 0xD8, A, B, BF}, 4, DirtyEdited},
        {"insert behind the cursor", {A, B, BF}, 1, 2, SoundInsert, {A, B, S, 0x28, 0xD8, BF}, 1, DirtyEdited},
        {"insert inside a sound code: nothing", {A, S, 1, 2, BF}, 0, 2, SoundInsert, {A, S, 1, 2, BF}, 0,
         DirtyEdited},
        {"insert past the text: nothing", {A, BF}, 0, 5, SoundInsert, {A, BF}, 0, DirtyEdited},
        {"remove, the cursor behind it comes back", {A, S, 1, 2, B, BF}, 5, 0, SoundRemove, {A, B, BF}, 2,
         DirtyEdited},
        {"remove, the cursor inside it goes to its place", {A, S, 1, 2, B, BF}, 3, 0, SoundRemove, {A, B, BF}, 1,
         DirtyEdited},
        {"remove without a code", {A, B, BF}, 1, 0, SoundRemove, {A, B, BF}, 1, DirtyClean},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_buffer(c.box);
        ed.cursor = c.cursor;
        ed.dirty = DirtyClean;
        set_sound_code(c.position, 0x28D8, c.mode);
        EXPECT_EQ(edit_bytes(), c.after);
        EXPECT_EQ(ed.cursor, c.cursor_after);
        EXPECT_EQ(ed.dirty, c.dirty_after);
    }
}

// A box without room for the three bytes keeps its text: a partial code
// would leave bare id bytes.
TEST_F(Actions, SoundInsertNeedsRoomForTheWholeCode) {
    for (uint32_t length : {MaxBoxTextLength - 1, MaxBoxTextLength - 2, MaxBoxTextLength - 3}) {
        SCOPED_TRACE(length);
        const Bytes box = box_of(length);
        set_buffer(box);
        set_sound_code(0, 0x28D8, SoundInsert);
        Bytes with_code = box;
        if (length + 3 <= MaxBoxTextLength) with_code.insert(with_code.begin(), {S, 0x28, 0xD8});
        EXPECT_EQ(edit_bytes(), with_code);
    }
}

// 0xFF ends the EditBuffer, so no action puts one into the text: a sound id
// holding it is refused, and an inserted 0xFF goes nowhere.
TEST_F(Actions, NoActionWritesTheBufferEnd) {
    const Bytes box = {A, S, 1, 2, B, BF};
    for (uint16_t id : {0xFF01, 0x01FF}) {
        for (SoundMode mode : {SoundReplace, SoundInsert}) {
            set_buffer(box);
            set_sound_code(0, id, mode);
            EXPECT_EQ(edit_bytes(), box) << std::hex << id << " mode " << int(mode);
        }
    }
    set_buffer(box);
    ed.cursor = 0;
    insert_special_character(EndOfBuffer);
    type_byte(EndOfBuffer);
    edit_insert(4, EndOfBuffer);
    EXPECT_EQ(edit_bytes(), box);
}

//-----------------------------------------------------------------------------
// Special characters, header fields, box_style, search result
//-----------------------------------------------------------------------------

TEST_F(Actions, SpecialCharacterGoesInAtTheCursor) {
    set_buffer({A, S, 1, 2, B, BF});
    ed.cursor = 4;
    insert_special_character(0x9F);
    EXPECT_EQ(edit_bytes(), (Bytes{A, S, 1, 2, 0x9F, B, BF}));
    EXPECT_EQ(ed.cursor, 5u);
    // On a sound code's id byte nothing goes in; the cursor still moves on.
    ed.cursor = 2;
    insert_special_character(0x9F);
    EXPECT_EQ(edit_bytes(), (Bytes{A, S, 1, 2, 0x9F, B, BF}));
    EXPECT_EQ(ed.cursor, 3u);
}

TEST_F(Actions, HeaderFieldsWaitForTheCommit) {
    set_box_type(13);
    set_box_position(0x23);
    set_icon(0x05);
    EXPECT_EQ(ed.dirty, DirtyEdited);
    EXPECT_EQ(store.MessageData[0], 0x35);  // the header as loaded
    request_commit();
    reload_step(false);
    EXPECT_EQ(Bytes(store.MessageData.begin(), store.MessageData.begin() + 3), (Bytes{13, 0x23, 0x05}));
    EXPECT_EQ(ed.box_type, 13);
}

TEST_F(Actions, BoxStyleSetsTheHighNibbleOfTheCurrentRecordAtOnce) {
    ed.entry_offset = TableRecordSize;
    store.MessageTable[TableRecordSize + 2] = 0x3B;
    const Bytes before = store.MessageTable;
    set_box_style(5);
    Bytes expected = before;
    expected[TableRecordSize + 2] = 0x5B;
    EXPECT_EQ(store.MessageTable, expected);
    EXPECT_EQ(ed.dirty, DirtyClean);
    // A record past the table's end is not written.
    ed.entry_offset = store.table_size;
    set_box_style(4);
    EXPECT_EQ(store.MessageTable, expected);
}

TEST_F(Actions, SearchResultOpensTheMessageAtItsFirstBoxAndDropsTheEdit) {
    type_byte('z');
    ed.box_index = 1;
    open_message(2 * TableRecordSize);
    EXPECT_EQ(ed.dirty, DirtyClean);
    EXPECT_TRUE(ed.reload);
    refresh_current_entry();
    reload_step(false);
    EXPECT_EQ(ed.entry_offset, 2 * TableRecordSize);
    EXPECT_EQ(ed.box_index, 0);
    EXPECT_EQ(edit_bytes(), (Bytes{D, BF}));
    EXPECT_EQ(message_text(0), (Bytes{A, B, BF}));  // the typed 'z' was dropped
}

TEST_F(Actions, TypingIntoAFullBoxLeavesTheCursor) {
    set_buffer(box_of(MaxBoxTextLength));
    ed.cursor = 3;
    type_byte('y');
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    EXPECT_EQ(ed.cursor, 3u);
}

}  // namespace
