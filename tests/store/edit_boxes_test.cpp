// edit_boxes_test.cpp - the box scan, the reload step, the EditBuffer
// operations (with Backspace and Delete) and the lookups around the cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "store/edit_fixtures.h"

using namespace fixture;

namespace {

constexpr uint8_t S = SoundCode, BF = EndOfMessage;

// Loads one message and box `box` of it; the message starts at M = 0.
void load_text(const Bytes& text, uint8_t box = 0) { start_on(build_set({text}), 0, box); }

void set_buffer(const Bytes& bytes) {
    if (!bytes.empty()) std::memcpy(ed.EditBuffer, bytes.data(), bytes.size());
    ed.EditBuffer[bytes.size()] = EndOfBuffer;
}

//-----------------------------------------------------------------------------
// Box scan and reload
//-----------------------------------------------------------------------------

struct ScanCase {
    const char* name;
    Bytes text;
    std::vector<uint32_t> starts;  // BoxStarts[0..last_box]
    std::vector<Bytes> boxes;      // what each box loads as
};

TEST(BoxScan, FindsBoxesAndLoadsTheirStoredBytes) {
    const ScanCase cases[] = {
        {"two boxes", {H, 'i', 0x10, Y, 'o', BF}, {0, 14}, {{H, 'i', 0x10}, {Y, 'o', BF}}},
        {"a run is one boundary", {A, 0x12, 0x10, B, BF}, {0, 14}, {{A, 0x12, 0x10}, {B, BF}}},
        {"one code before the end belongs to the last box", {A, 0x10, BF}, {0}, {{A, 0x10}}},
        {"a run before the end makes a box of the end alone", {A, 0x10, 0x12, BF}, {0, 14}, {{A, 0x10, 0x12}, {BF}}},
        {"sound id bytes are no boundary", {S, 0x10, 0x12, A, BF}, {0}, {{S, 0x10, 0x12, A, BF}}},
        {"a code right after a sound code is one", {S, 0x29, 0x01, 0x10, B, BF}, {0, 15}, {{S, 0x29, 0x01, 0x10}, {B, BF}}},
        {"all five codes end boxes", {A, 0x13, B, 0x15, C, 0x19, A, BF}, {0, 13, 15, 17},
         {{A, 0x13}, {B, 0x15}, {C, 0x19}, {A, BF}}},
        {"0x0C and 0x11 end nothing", {A, 0x0C, 0x11, B, BF}, {0}, {{A, 0x0C, 0x11, B, BF}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        load_text(c.text);
        ASSERT_EQ(ed.last_box + 1, c.starts.size());
        for (uint32_t k = 0; k < c.starts.size(); ++k) EXPECT_EQ(ed.BoxStarts[k], c.starts[k]) << "box " << k;
        for (uint8_t k = 0; k < c.boxes.size(); ++k) {
            load_text(c.text, k);
            EXPECT_EQ(edit_bytes(), c.boxes[k]) << "box " << int(k);
            EXPECT_EQ(ed.box_data_start, c.starts[k]) << "box " << int(k);
            // The stored end agrees with what the reload copied.
            const uint32_t s = c.starts[k] + (k == 0 ? MessageHeaderSize : 0);
            EXPECT_EQ(stored_box_end(s) - s, c.boxes[k].size()) << "box " << int(k);
        }
    }
}

TEST(Reload, ReadsTheHeaderAndResetsTheFlags) {
    load_text({A, BF});
    ed.dirty = DirtyBoxDeleted;
    ed.reload = 1;
    ed.entry_offset = 0;
    reload_step(false);
    EXPECT_EQ(ed.box_type, 0x05);  // the high bits of 0x35 are ignored
    EXPECT_EQ(ed.box_position, 0x11);
    EXPECT_EQ(ed.icon, 0xFE);
    EXPECT_EQ(0, std::memcmp(ed.header_copy, header_bytes().data(), MessageHeaderSize));
    EXPECT_EQ(ed.dirty, DirtyClean);
    EXPECT_EQ(ed.reload, 0);
}

TEST(Reload, FirstPassDoesNotCommit) {
    load_text({A, BF});
    set_buffer({'X', BF});
    ed.dirty = DirtyEdited;
    reload_step(true);
    EXPECT_EQ(message_text(0), (Bytes{A, BF}));
    EXPECT_EQ(edit_bytes(), (Bytes{A, BF}));
}

// A cursor past the new box's text comes back to its end; one within it
// stays.
TEST(Reload, CursorPastTheTextComesBackToItsEnd) {
    struct Case {
        const char* name;
        Bytes text;
        uint32_t cursor, expected;
    } cases[] = {
        {"shorter box", {'a', 'b', 'c', 'd', BF}, 18, 4},
        {"within the text", {'a', 'b', 'c', 'd', BF}, 2, 2},
        {"at the text end", {'a', 'b', 'c', 'd', BF}, 4, 4},
        {"on the second code of a run", {A, 0x10, 0x12, B, BF}, 2, 1},
        {"a sound id holding 0x13 ends nothing", {A, S, 0x29, 0x13, B, 0x10, C, BF}, 50, 5},
        {"a sound code at the start", {S, 0x10, 0x10, BF}, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load_text(c.text);
        ed.cursor = c.cursor;
        ed.reload = 1;
        reload_step(false);
        EXPECT_EQ(ed.cursor, c.expected);
    }
}

TEST(Reload, CursorComesBackWhenMovingToAShorterBox) {
    Bytes text(19, 'x');
    text.push_back(0x10);
    text.insert(text.end(), {'a', 'b', 'c', 'd', BF});
    load_text(text);
    ed.cursor = 18;
    go_next_box();
    reload_step(false);
    EXPECT_EQ(edit_bytes(), (Bytes{'a', 'b', 'c', 'd', BF}));
    EXPECT_EQ(ed.cursor, 4u);
    // Typing now lands in the text, before the 0xBF.
    edit_insert(ed.cursor, '!');
    EXPECT_EQ(edit_bytes(), (Bytes{'a', 'b', 'c', 'd', '!', BF}));
}

TEST(BoxScan, StopsRecordingAtTheLastEntryOfBoxStarts) {
    Bytes text;
    for (int i = 0; i < 450; ++i) text.insert(text.end(), {A, 0x10});
    text.push_back(BF);
    load_text({A, BF});
    load_message_bytes(build_set({text}).table, build_set({text}).data);
    std::memset(ed.header_copy, 0x5A, sizeof ed.header_copy);  // lies right after BoxStarts
    box_scan(0);
    EXPECT_EQ(ed.last_box, MaxBoxes - 1);
    EXPECT_EQ(ed.BoxStarts[MaxBoxes - 1], 11u + 2 * (MaxBoxes - 1));
    for (uint8_t b : ed.header_copy) EXPECT_EQ(b, 0x5A);
}

// Broken offsets and a message without its 0xBF: every scan stops at the
// data's end.
TEST(BoxScan, BrokenDataStaysInsideTheBuffers) {
    MessageSet set = build_set({{A, 0x10, B}});  // no 0xBF at all
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    refresh_current_entry();
    reload_step(true);
    EXPECT_EQ(ed.last_box, 1u);
    EXPECT_EQ(edit_bytes(), (Bytes{A, 0x10}));
    // The last box runs to the data's end; with no box-ending byte in it the
    // cursor comes back to its length.
    ed.cursor = 9;
    go_next_box();
    reload_step(false);
    EXPECT_EQ(edit_bytes(), (Bytes{B}));
    EXPECT_EQ(ed.cursor, 1u);
    EXPECT_EQ(stored_box_end(13), 14u);
    EXPECT_EQ(stored_box_end(500), 500u);

    // A record that points past the data: an empty box that commits nothing.
    set.table[5] = 0xFF, set.table[6] = 0xFF, set.table[7] = 0xF0;
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    refresh_current_entry();
    reload_step(true);
    EXPECT_EQ(edit_length(), 0u);
    edit_insert(0, 'X');
    reload_step(false);
    EXPECT_EQ(data_bytes(), set.data);
    EXPECT_EQ(store.MessageTable, set.table);
}

// A box longer than the EditBuffer is loaded in its first 4095 bytes, and a
// commit replaces exactly those: nothing of the rest is lost.
TEST(Reload, OverlongBoxKeepsItsTail) {
    Bytes text(5000, 'x');
    text[4999] = 'y';
    text.push_back(BF);
    load_text(text);
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    edit_delete(0, 1);
    ed.reload = 1;
    reload_step(false);
    Bytes expected(4998, 'x');
    expected.insert(expected.end(), {'y', BF});
    EXPECT_EQ(message_text(0), expected);
}

// A stored 0xFF would end the EditBuffer early: only the text before it is
// loaded and replaced by a commit, so the rest of the box and the message's
// 0xBF stay.
TEST(Reload, StoredEndOfBufferByteKeepsTheRestOfTheBox) {
    load_text({A, 'l', 0xFF, B, 'e', BF});
    EXPECT_EQ(edit_bytes(), (Bytes{A, 'l'}));
    edit_insert(0, 'x');
    ed.reload = 1;
    reload_step(false);
    EXPECT_EQ(message_text(0), (Bytes{'x', A, 'l', 0xFF, B, 'e', BF}));
}

//-----------------------------------------------------------------------------
// EditBuffer operations
//-----------------------------------------------------------------------------

TEST(EditBuffer, InsertPassesOverSoundCodes) {
    const Bytes base = {S, 0x29, 0x01, A};
    struct Case {
        uint32_t index;
        Bytes expected;
    } cases[] = {
        {0, {'X', S, 0x29, 0x01, A}}, {1, base}, {2, base}, {3, {S, 0x29, 0x01, 'X', A}},
        {4, {S, 0x29, 0x01, A, 'X'}}, {5, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        set_buffer(base);
        ed.dirty = DirtyClean;
        edit_insert(c.index, 'X');
        EXPECT_EQ(edit_bytes(), c.expected);
        EXPECT_EQ(ed.dirty, DirtyEdited);
    }
}

TEST(EditBuffer, InsertIntoAFullBoxInsertsNothing) {
    Bytes full(MaxBoxTextLength - 1, 'a');
    set_buffer(full);
    edit_insert(0, 'X');
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    EXPECT_EQ(ed.EditBuffer[0], 'X');
    edit_insert(0, 'Y');
    EXPECT_EQ(edit_length(), MaxBoxTextLength);
    EXPECT_EQ(ed.EditBuffer[0], 'X');
    EXPECT_EQ(ed.EditBuffer[MaxBoxTextLength], EndOfBuffer);
}

TEST(EditBuffer, DeleteRemovesAnyBytes) {
    set_buffer({S, 0x29, 0x01, A});
    ed.dirty = DirtyClean;
    EXPECT_EQ(edit_delete(1, 1), 3u);
    EXPECT_EQ(edit_bytes(), (Bytes{S, 0x01, A}));
    EXPECT_EQ(ed.dirty, DirtyEdited);
    EXPECT_EQ(edit_delete(2, 100), 2u);  // a count past the end stops at it
    EXPECT_EQ(edit_bytes(), (Bytes{S, 0x01}));
    EXPECT_EQ(edit_delete(7, 1), 2u);
}

struct EraseCase {
    const char* name;
    Bytes buffer;
    uint32_t cursor;
    Bytes expected;
    uint32_t expected_cursor;
    uint8_t expected_dirty;
};

TEST(EditBuffer, BackspaceKeepsTerminatorsAndSoundCodesWhole) {
    const EraseCase cases[] = {
        {"plain byte", {A, B, 0x10}, 2, {A, 0x10}, 1, DirtyEdited},
        {"at the start", {A, B, 0x10}, 0, {A, B, 0x10}, 0, DirtyClean},
        {"after the box's end code", {A, B, 0x10}, 3, {A, B, 0x10}, 3, DirtyClean},
        {"after the message's end", {A, BF}, 2, {A, BF}, 2, DirtyClean},
        {"after the second code of a run", {A, 0x10, 0x12}, 3, {A, 0x10, 0x12}, 3, DirtyClean},
        {"past the buffer's end", {A, B}, 3, {A, B}, 3, DirtyClean},
        {"after a sound code", {A, S, 0x29, 0x01, B}, 4, {A, B}, 1, DirtyEdited},
        {"after a sound id byte 0x13", {A, S, 0x29, 0x13, B}, 4, {A, B}, 1, DirtyEdited},
        {"inside a sound code", {A, S, 0x29, 0x13, B}, 3, {A, B}, 1, DirtyEdited},
        {"after the 0x1E", {A, S, 0x29, 0x13, B}, 2, {A, B}, 1, DirtyEdited},
        {"a 0x1E inside a sound id is an id byte", {S, S, 0x29, A}, 2, {A}, 0, DirtyEdited},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_buffer(c.buffer);
        ed.cursor = c.cursor;
        ed.dirty = DirtyClean;
        erase_before_cursor();
        EXPECT_EQ(edit_bytes(), c.expected);
        EXPECT_EQ(ed.cursor, c.expected_cursor);
        EXPECT_EQ(ed.dirty, c.expected_dirty);
    }
}

TEST(EditBuffer, DeleteKeyTestsTheByteByValueAndKeepsSoundCodesWhole) {
    const EraseCase cases[] = {
        {"plain byte", {A, B, 0x10}, 0, {B, 0x10}, 0, DirtyEdited},
        {"on the end code", {A, B, 0x10}, 2, {A, B, 0x10}, 2, DirtyClean},
        {"on the 0xBF", {A, BF}, 1, {A, BF}, 1, DirtyClean},
        {"on the 0xFF", {A, B}, 2, {A, B}, 2, DirtyClean},
        {"past the 0xFF", {A, B}, 5, {A, B}, 5, DirtyClean},
        {"on a 0x1E", {A, S, 0x29, 0x01, B}, 1, {A, B}, 1, DirtyEdited},
        {"on a sound id byte", {A, S, 0x29, 0x01, B}, 3, {A, B}, 1, DirtyEdited},
        {"on a sound id byte equal to an end code", {A, S, 0x29, 0x13, B}, 3, {A, S, 0x29, 0x13, B}, 3, DirtyClean},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_buffer(c.buffer);
        ed.cursor = c.cursor;
        ed.dirty = DirtyClean;
        erase_at_cursor();
        EXPECT_EQ(edit_bytes(), c.expected);
        EXPECT_EQ(ed.cursor, c.expected_cursor);
        EXPECT_EQ(ed.dirty, c.expected_dirty);
    }
}

//-----------------------------------------------------------------------------
// Lookups around the cursor
//-----------------------------------------------------------------------------

// Text A, 0x10, B, 0x12, C, 0xBF at M = 0: A at 11, 0x10 at 12, B at 13,
// 0x12 at 14, C at 15, 0xBF at 16.
TEST(Lookups, MeasureFromTheCursorsDataPosition) {
    load_text({A, 0x10, B, 0x12, C, BF}, 1);
    ed.loaded_box = 1;
    struct Case {
        uint32_t cursor;
        uint32_t previous, next_past, next_at;
        bool before_10, before_12, ahead_10, ahead_12;
    } cases[] = {
        {0, 12, 15, 14, true, false, false, true},   // on B
        {1, 14, 15, 14, false, true, false, true},   // on the box's 0x12
        {2, 14, 16, 16, false, true, false, false},  // on C (box 2's text)
        {3, 17, 16, 16, false, false, false, false}, // on the 0xBF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        ed.cursor = c.cursor;
        ed.previous_box = 77;
        EXPECT_EQ(previous_boundary(cursor_data_position()), c.previous);
        EXPECT_EQ(ed.previous_box, 0);
        EXPECT_EQ(next_boundary(cursor_data_position(), true), c.next_past);
        EXPECT_EQ(next_boundary(cursor_data_position(), false), c.next_at);
        EXPECT_EQ(code_before(cursor_data_position(), 0x10), c.before_10);
        EXPECT_EQ(code_before(cursor_data_position(), 0x12), c.before_12);
        EXPECT_EQ(code_ahead(cursor_data_position(), 0x10), c.ahead_10);
        EXPECT_EQ(code_ahead(cursor_data_position(), 0x12), c.ahead_12);
    }
}

TEST(Lookups, PreviousBoundaryWithoutOneKeepsPreviousBox) {
    // Box 0 of the first message: nothing but header bytes before it.
    load_message_bytes({0x10, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, A, B, BF});
    reset_edit_state();
    refresh_current_entry();
    reload_step(true);
    ed.previous_box = 9;
    ed.cursor = 1;
    EXPECT_EQ(previous_boundary(cursor_data_position()), 0u);
    EXPECT_EQ(ed.previous_box, 9);
    // A cursor far past the data is measured at the data's end.
    ed.cursor = 100000;
    EXPECT_EQ(next_boundary(cursor_data_position(), true), store.data_length);
    EXPECT_FALSE(code_ahead(cursor_data_position(), 0x10));
}

}  // namespace
