// edit_commit_test.cpp - the commit and its alignment pass, Add Box, Delete
// Box, navigation, and the elementary operations on the data and the table.
#include <gtest/gtest.h>

#include <cstring>

#include "store/edit_fixtures.h"
#include "store/literal_reference.h"

using namespace fixture;

namespace {

constexpr uint8_t S = SoundCode, BF = EndOfMessage;
const Bytes NewBoxText = {'T', 'e', 'x', 't', '!'};

// The end of one pass of the frame loop: refresh, reload (committing when
// dirty is 1), take loaded_box.
void end_pass() {
    refresh_current_entry();
    if (ed.reload) reload_step(false);
    ed.loaded_box = ed.box_index;
}

void set_buffer(const Bytes& bytes) {
    if (!bytes.empty()) std::memcpy(ed.EditBuffer, bytes.data(), bytes.size());
    ed.EditBuffer[bytes.size()] = EndOfBuffer;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

//-----------------------------------------------------------------------------
// Commit and alignment
//-----------------------------------------------------------------------------

TEST(Commit, UnchangedBoxOnlyClearsTheTypeBitsAndPads) {
    // Messages of 13, 14 and 13 bytes, back to back: the second is not on a
    // multiple of 4; the last record (the terminator) is never padded.
    const MessageSet set = build_set({{A, BF}, {B, C, BF}, {C, BF}}, false);
    start_on(set);
    ed.dirty = DirtyEdited;
    ed.reload = 1;
    end_pass();
    Bytes h0 = header_bytes();
    h0[0] = 0x05;
    EXPECT_EQ(data_bytes(), cat({h0, {A, BF, 0, 0, 0}, header_bytes(), {B, C, BF}, header_bytes(), {C, BF}}));
    EXPECT_EQ(record_offset(store.MessageTable, 1), 16u);
    EXPECT_EQ(record_offset(store.MessageTable, 2), 30u);
    EXPECT_EQ(store.MessageTable[4], 0x08);  // byte 4 of the address untouched
}

TEST(Commit, TypingOrDeletingOneByteMovesLaterMessagesByWholeWords) {
    struct Case {
        const char* name;
        bool type;
        Bytes text0;
        uint32_t next_offset;
    } cases[] = {
        {"typing moves them 4 on", true, {'X', A, B, BF}, 20},
        {"deleting puts them back where they were", false, {B, BF}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_on(build_set({{A, B, BF}, {C, BF}, {A, BF}}));
        ed.cursor = 0;
        if (c.type) edit_insert(0, 'X');
        else erase_at_cursor();
        ed.reload = 1;
        end_pass();
        EXPECT_EQ(message_text(0), c.text0);
        EXPECT_EQ(record_offset(store.MessageTable, 1), c.next_offset);
        EXPECT_EQ(record_offset(store.MessageTable, 2), c.next_offset + 16);
        EXPECT_EQ(message_text(1), (Bytes{C, BF}));
        EXPECT_EQ(message_text(2), (Bytes{A, BF}));
        EXPECT_EQ(ed.dirty, DirtyClean);
    }
}

TEST(Commit, TypedTextLandsInItsBox) {
    start_on(build_set({{H, 'i', 0x10, Y, 'o', BF}, {A, BF}}));
    ed.cursor = 2;
    edit_insert(ed.cursor, '!');
    ed.cursor += 1;
    ed.reload = 1;
    end_pass();
    EXPECT_EQ(message_text(0), (Bytes{H, 'i', '!', 0x10, Y, 'o', BF}));
    EXPECT_EQ(edit_bytes(), (Bytes{H, 'i', '!', 0x10}));
}

TEST(Commit, BoxSettingsGoIntoTheHeader) {
    start_on(build_set({{A, 0x10, B, BF}, {A, BF}}), 0, 1);
    ed.box_type = 0x0B;
    ed.box_position = 0x23;
    ed.icon = 0x40;
    ed.dirty = DirtyEdited;
    ed.reload = 1;
    end_pass();
    Bytes expected = header_bytes();
    expected[0] = 0x0B;
    expected[1] = 0x23;
    expected[2] = 0x40;
    const Bytes data = data_bytes();
    EXPECT_EQ(Bytes(data.begin(), data.begin() + MessageHeaderSize), expected);
}

// The buffers grow: a box far bigger than the data's spare room commits whole.
TEST(Commit, DataGrowsForABigBox) {
    start_on(build_set({{A, BF}, {B, BF}}));
    ASSERT_LT(store.data_capacity, 100u);
    Bytes big(4000, 'x');
    big.push_back(BF);
    set_buffer(big);
    ed.dirty = DirtyEdited;
    ed.reload = 1;
    end_pass();
    EXPECT_EQ(message_text(0), big);
    EXPECT_EQ(message_text(1), (Bytes{B, BF}));
    EXPECT_LT(store.data_length, store.data_capacity);
}

// A box loaded from one message and edited in the same pass in which an arrow
// moved to a later message: the edit and the box settings go to the message
// they were loaded from, and the later message's header stays as it was.
TEST(Commit, EditAfterAnArrowInTheSamePassGoesToTheLoadedMessage) {
    start_on(build_set({{A, B, BF}, {C, BF}, {A, BF}}));
    go_next_message();
    edit_insert(0, 'X');
    end_pass();
    EXPECT_EQ(message_text(0), (Bytes{'X', A, B, BF}));
    const Bytes data = data_bytes();
    EXPECT_EQ(data[0], 0x05);
    const uint32_t o1 = record_offset(store.MessageTable, 1);
    ASSERT_EQ(o1, 20u);
    EXPECT_EQ(Bytes(data.begin() + o1, data.begin() + o1 + MessageHeaderSize), header_bytes());
    EXPECT_EQ(Bytes(data.begin() + 15, data.begin() + 20), Bytes(5, 0));
    EXPECT_EQ(ed.message_offset, o1);
    EXPECT_EQ(edit_bytes(), (Bytes{C, BF}));
}

TEST(Alignment, OneRecordTableIsLeftAlone) {
    start_on(build_set({{A, B, BF}}));
    edit_insert(0, 'X');
    ed.reload = 1;
    end_pass();
    EXPECT_EQ(store.data_length, 15u);
    EXPECT_EQ(message_text(0), (Bytes{'X', A, B, BF}));
}

// Records out of data order (a broken table): padded one message at a time,
// exactly as the literal model does it.
TEST(Alignment, RecordsOutOfOrderMatchTheLiteralModel) {
    MessageSet set = build_set({{A, BF}, {B, C, BF}, {C, BF}, {A, B, C, BF}, {A, BF}}, false);
    // Swap the offsets of records 1 and 3.
    for (int i = 5; i < 8; ++i) std::swap(set.table[8 + i], set.table[24 + i]);
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    literal::Model& m = *new literal::Model;
    literal::load(m, set.table, set.data);
    alignment_pass();
    literal::alignment_pass(m);
    EXPECT_EQ(store.MessageTable, m.table);
    EXPECT_EQ(data_bytes(), Bytes(m.data.begin(), m.data.begin() + m.data_length));
    delete &m;
}

//-----------------------------------------------------------------------------
// Elementary operations
//-----------------------------------------------------------------------------

TEST(Offsets, ShiftWrapsInTwentyFourBitsAndSkipsStrayBytes) {
    Bytes table = {0x10, 0, 0, 0, 0x07, 0xFF, 0xFF, 0xF0, 0x10, 1, 0, 0, 0x07, 0x00, 0x00, 0x04, 0xEE, 0xEE, 0xEE};
    load_message_bytes(table, {0, 0, 0, 0});
    shift_offsets(0, 0x20);
    EXPECT_EQ(store.MessageTable[4], 0x07);
    EXPECT_EQ(message_offset_of_record(0), 0x10u);
    EXPECT_EQ(message_offset_of_record(8), 0x24u);
    EXPECT_EQ(Bytes(store.MessageTable.begin() + 16, store.MessageTable.end()), (Bytes{0xEE, 0xEE, 0xEE}));
    shift_offsets(8, -0x30);
    EXPECT_EQ(message_offset_of_record(8), 0xFFFFF4u);
    EXPECT_EQ(message_offset_of_record(0), 0x10u);
    shift_offsets(16, 5);  // no whole record there
    EXPECT_EQ(Bytes(store.MessageTable.begin() + 16, store.MessageTable.end()), (Bytes{0xEE, 0xEE, 0xEE}));
}

TEST(DataOperations, InsertDeleteAndRemoveStretch) {
    load_message_bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, {1, 2, 3, 4, 5, 6});
    reset_edit_state();
    data_insert(6, 7);
    data_insert(0, 0);
    data_insert(99, 9);  // past the data: nothing
    EXPECT_EQ(data_bytes(), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
    data_delete(6, 50);
    EXPECT_EQ(data_bytes(), (Bytes{0, 1, 2, 3, 4, 5}));
    ed.loaded_entry_offset = 0;
    remove_stretch(1, 2);  // moves the records after the loaded one
    EXPECT_EQ(data_bytes(), (Bytes{0, 3, 4, 5}));
    EXPECT_EQ(message_offset_of_record(0), 0u);
    EXPECT_EQ(message_offset_of_record(8), 2u);
    remove_stretch(3, 10);  // only what left the data moves them
    EXPECT_EQ(message_offset_of_record(8), 1u);
}

//-----------------------------------------------------------------------------
// Add Box
//-----------------------------------------------------------------------------

TEST(AddBox, AddsABoxAfterTheSelectedOne) {
    struct Case {
        const char* name;
        Bytes text;
        uint8_t box;
        Bytes expected;
        uint32_t last_box;
    } cases[] = {
        {"on the last box", {H, 'i', 0x10, Y, 'o', BF}, 1,
         cat({{H, 'i', 0x10, Y, 'o', 0x12}, NewBoxText, {BF}}), 2},
        {"on a box with one after it", {H, 'i', 0x10, Y, 'o', BF}, 0,
         cat({{H, 'i', 0x12}, NewBoxText, {0x12, Y, 'o', BF}}), 2},
        {"on a last box ending with a code before the end", {A, 0x10, BF}, 0,
         cat({{A, 0x12}, NewBoxText, {BF, BF}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_on(build_set({c.text, {A, BF}}), 0, c.box);
        add_box();
        EXPECT_EQ(ed.dirty, DirtyEdited);
        EXPECT_EQ(ed.reload, 1);
        end_pass();
        EXPECT_EQ(stored_text(0), c.expected);
        EXPECT_EQ(ed.last_box, c.last_box);
        EXPECT_EQ(ed.box_index, c.box);
        EXPECT_EQ(message_text(1), (Bytes{A, BF}));
    }
}

TEST(AddBox, NeedsALastByteAndRoomForSixMore) {
    start_on(build_set({{A, BF}}));
    set_buffer({});
    add_box();
    EXPECT_EQ(edit_length(), 0u);
    EXPECT_EQ(ed.reload, 0);
    EXPECT_EQ(ed.dirty, DirtyClean);

    Bytes text(MaxBoxTextLength - 6, 'a');
    text.back() = BF;
    set_buffer(text);  // 4089 bytes: just fits
    add_box();
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    EXPECT_EQ(ed.EditBuffer[MaxBoxTextLength - 1], BF);

    text.push_back(BF);  // 4090 bytes: does not
    set_buffer(text);
    ed.reload = 0;
    ed.dirty = DirtyClean;
    add_box();
    EXPECT_EQ(edit_bytes(), text);
    EXPECT_EQ(ed.reload, 0);
    EXPECT_EQ(ed.dirty, DirtyClean);
}

//-----------------------------------------------------------------------------
// Delete Box
//-----------------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    Bytes text;
    uint8_t box;
    uint32_t cursor;
    Bytes expected;        // the message's text afterwards
    uint8_t selected;      // box_index afterwards
    bool removes;
};

TEST(DeleteBox, RemovesTheSelectedBox) {
    const DeleteCase cases[] = {
        // A middle box with the cursor on its text.
        {"0x12 decides, ahead only: P goes", {A, 0x10, B, 0x12, C, BF}, 1, 0, {A, 0x12, C, BF}, 0, true},
        {"0x12 decides with both: only the text goes", {A, 0x12, B, 0x12, C, BF}, 1, 0, {A, 0x12, 0x12, C, BF}, 0,
         true},
        {"0x10 decides, ahead only", {A, 0x13, B, 0x10, C, BF}, 1, 0, {A, 0x10, C, BF}, 0, true},
        {"middle box of four", {A, 0x10, B, 0x10, C, 0x13, D, BF}, 2, 0, {A, 0x10, B, 0x13, D, BF}, 1, true},
        // A middle box with the cursor off its text: measured from its first byte.
        {"cursor past the box", {A, 0x10, B, C, 0x12, D, BF}, 1, 50, {A, 0x12, D, BF}, 0, true},
        {"cursor on the box's end code", {A, 0x10, B, C, 0x12, D, BF}, 1, 2, {A, 0x12, D, BF}, 0, true},
        // Box 0 of several: box 1 becomes box 0.
        {"first box", {A, 0x10, B, 0x12, C, BF}, 0, 0, {B, 0x12, C, BF}, 0, true},
        {"first box ended by a run", {A, 0x10, 0x13, B, BF}, 0, 1, {B, BF}, 0, true},
        // The last box of several: the run before it and its text go.
        {"last box", {A, 0x10, B, 0x12, C, BF}, 2, 0, {A, 0x10, B, BF}, 1, true},
        {"last box ending with a code before the end", {A, 0x12, B, 0x10, BF}, 1, 0, {A, BF}, 0, true},
        {"last box that is the end alone", {A, 0x10, 0x12, BF}, 1, 0, {A, BF}, 0, true},
        // The 0xBF right behind a sound code ends the message, as the box scan
        // reads it: it is no id byte, and nothing past it goes.
        {"last box ending in a sound code before the end", {A, 0x10, B, S, BF}, 1, 0, {A, BF}, 0, true},
        {"box before holds a sound id 0x13", {A, S, 0x29, 0x13, B, 0x10, C, BF}, 1, 0, {A, S, 0x29, 0x13, B, BF}, 0,
         true},
        // A one-box message keeps its box.
        {"only box", {A, B, BF}, 0, 1, {A, B, BF}, 0, false},
        {"only box ending with a code", {A, 0x10, BF}, 0, 0, {A, 0x10, BF}, 0, false},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageSet set = build_set({c.text, {A, BF}});
        start_on(set, 0, c.box);
        ed.cursor = c.cursor;
        delete_box();
        EXPECT_EQ(ed.reload, c.removes ? 1 : 0);
        EXPECT_EQ(ed.dirty, c.removes ? DirtyBoxDeleted : DirtyClean);
        EXPECT_EQ(message_text(0), c.expected);
        const uint32_t removed = static_cast<uint32_t>(c.text.size() - c.expected.size());
        EXPECT_EQ(record_offset(store.MessageTable, 1), record_offset(set.table, 1) - removed);
        EXPECT_EQ(message_text(1), (Bytes{A, BF}));
        end_pass();
        EXPECT_EQ(ed.box_index, c.selected);
        if (!c.removes) {
            EXPECT_EQ(data_bytes(), set.data);
        }
    }
}

// Delete Box takes the box from the data at once; keys and Add Box that
// follow in the same pass act on a buffer whose box is gone, and a second
// Delete Box would measure with stale box starts. Neither may touch the data.
TEST(DeleteBox, LaterActionsOfTheSamePassLeaveTheDataAlone) {
    struct Case {
        const char* name;
        void (*after)();
    } cases[] = {
        {"typing", [] { edit_insert(0, 'X'); }},
        {"Add Box", [] { add_box(); }},
        {"box settings", [] { ed.box_type = 3, ed.dirty = DirtyEdited; }},
        {"a second Delete Box", [] { delete_box(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_on(build_set({{A, 0x10, B, 0x12, C, 0x13, D, BF}, {A, BF}}), 0, 1);
        ed.cursor = 0;
        delete_box();
        const Bytes after_delete = data_bytes();
        c.after();
        end_pass();
        EXPECT_EQ(data_bytes(), after_delete);
        EXPECT_EQ(message_text(0), (Bytes{A, 0x12, C, 0x13, D, BF}));
        EXPECT_EQ(ed.box_index, 0);
        EXPECT_EQ(edit_bytes(), (Bytes{A, 0x12}));
        EXPECT_EQ(ed.dirty, DirtyClean);
    }
}

//-----------------------------------------------------------------------------
// Navigation
//-----------------------------------------------------------------------------

TEST(Navigation, MessageArrowsWrapOverWholeRecords) {
    MessageSet set = build_set({{A, BF}, {B, BF}, {C, BF}});
    set.table.insert(set.table.end(), {0x77, 0x77, 0x77});  // stray bytes after the last record
    start_on(set);
    go_previous_message();
    EXPECT_EQ(ed.entry_offset, 16u);
    EXPECT_EQ(ed.reload, 1);
    EXPECT_EQ(ed.dirty, DirtyClean);
    end_pass();
    EXPECT_EQ(edit_bytes(), (Bytes{C, BF}));
    go_next_message();
    EXPECT_EQ(ed.entry_offset, 0u);
    go_next_message();
    EXPECT_EQ(ed.entry_offset, 8u);

    start_on(build_set({{A, BF}}));
    go_next_message();
    EXPECT_EQ(ed.entry_offset, 0u);
    go_previous_message();
    EXPECT_EQ(ed.entry_offset, 0u);
}

TEST(Navigation, BoxArrowsStopAtTheEndsAndKeepDirty) {
    start_on(build_set({{A, 0x10, B, BF}}));
    edit_insert(0, 'X');
    go_previous_box();
    EXPECT_EQ(ed.reload, 0);
    EXPECT_EQ(ed.dirty, DirtyEdited);
    // The arrow to the next box drops the typed text.
    go_next_box();
    EXPECT_EQ(ed.dirty, DirtyClean);
    end_pass();
    EXPECT_EQ(message_text(0), (Bytes{A, 0x10, B, BF}));
    EXPECT_EQ(edit_bytes(), (Bytes{B, BF}));
    edit_insert(0, 'X');
    go_next_box();
    EXPECT_EQ(ed.reload, 0);
    EXPECT_EQ(ed.dirty, DirtyEdited);
    EXPECT_EQ(ed.box_index, 1);
}

TEST(Navigation, BoxIndexWrapsAfter255) {
    Bytes text;
    for (int i = 0; i < 300; ++i) text.insert(text.end(), {A, 0x10});
    text.push_back(BF);
    start_on(build_set({text}), 0, 255);
    EXPECT_EQ(ed.last_box, 299u);
    go_next_box();
    EXPECT_EQ(ed.box_index, 0);
}

// A box arrow clicked after a message arrow in the same pass still compares
// with the old message's boxes; the new message may have fewer.
TEST(Navigation, BoxPastTheNewMessagesLastLoadsItsLastBox) {
    start_on(build_set({{A, BF}, {A, 0x10, B, 0x10, C, BF}, {A, BF}}), 1);
    go_previous_message();
    go_next_box();
    EXPECT_EQ(ed.box_index, 1);
    end_pass();
    EXPECT_EQ(ed.box_index, 0);
    EXPECT_EQ(edit_bytes(), (Bytes{A, BF}));
    EXPECT_EQ(ed.box_data_start, 0u);
}

}  // namespace
