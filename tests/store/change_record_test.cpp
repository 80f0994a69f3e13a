// change_record_test.cpp - the change record: what the primitive mutators
// record, applying a record backward and forward, and refusing a record that
// does not fit the buffers.
//
// These drive the mutators and the commit directly: the user actions record
// into the undo history's steps instead (history_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/change.h"
#include "store/edit_fixtures.h"

using namespace fixture;

namespace {

constexpr uint8_t BF = EndOfMessage;

struct Buffers {
    Bytes table, data;
    bool operator==(const Buffers&) const = default;
};

Buffers buffers() { return {store.MessageTable, data_bytes()}; }

void set_buffer(const Bytes& bytes) {
    if (!bytes.empty()) std::memcpy(ed.EditBuffer, bytes.data(), bytes.size());
    ed.EditBuffer[bytes.size()] = EndOfBuffer;
}

// Records what `change` does to the buffers (no user action may run in it).
template <typename Change>
ChangeRecord record_of(Change change) {
    ChangeRecord record;
    record_changes_into(&record);
    change();
    record_changes_into(nullptr);
    return record;
}

//-----------------------------------------------------------------------------
// Random series of mutations, back and forth
//-----------------------------------------------------------------------------

// Any of the mutators at a random place, as well as whole commits (box
// replaced, records moved, every message padded).
void random_mutation(std::mt19937& rng, std::string& log) {
    const uint32_t length = store.data_length;
    switch (rand_below(rng, 8)) {
    case 0: {
        const uint32_t at = rand_below(rng, length + 2);
        data_insert(at, static_cast<uint8_t>(rand_below(rng, 256)));
        log += "insert" + std::to_string(at) + " ";
        break;
    }
    case 1: {
        const uint32_t at = rand_below(rng, length + 2);
        data_delete(at, rand_below(rng, 9));
        log += "delete" + std::to_string(at) + " ";
        break;
    }
    case 2: {
        const uint8_t bytes[5] = {1, 2, 3, 4, 5};
        const uint32_t at = rand_below(rng, length + 2);
        data_write(at, bytes, 1 + rand_below(rng, 5));
        log += "write" + std::to_string(at) + " ";
        break;
    }
    case 3: {
        const uint32_t t = rand_below(rng, store.table_size / TableRecordSize + 1) * TableRecordSize;
        shift_offsets(t, static_cast<int32_t>(rand_below(rng, 40)) - 20);
        log += "shift ";
        break;
    }
    case 4:
        table_write(rand_below(rng, store.table_size + 1), static_cast<uint8_t>(rand_below(rng, 256)));
        log += "table ";
        break;
    case 5: {  // a commit of the loaded box with other bytes
        Bytes box(rand_below(rng, 12), 'q');
        box.push_back(BF);
        set_buffer(box);
        ed.dirty = DirtyEdited;
        commit_box();
        log += "commit ";
        break;
    }
    case 6:
        alignment_pass();
        log += "align ";
        break;
    default: {  // a stretch of the loaded message, as Delete Box removes one
        const uint32_t at = ed.message_offset + rand_below(rng, 20);
        remove_stretch(at, rand_below(rng, 8));
        log += "stretch" + std::to_string(at) + " ";
        break;
    }
    }
    // The next commit works on a freshly loaded box.
    ed.dirty = DirtyClean;
    ed.box_index = static_cast<uint8_t>(rand_below(rng, ed.last_box + 1));
    reload_step(false);
    ed.loaded_box = ed.box_index;
}

TEST(ChangeRecord, RandomMutationsGoBackAndForthExactly) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        start_on(random_set(rng, 3 + rand_below(rng, 6), 4, 10, rand_below(rng, 2) == 0));
        const Buffers original = buffers();
        std::string log;
        const uint32_t count = 1 + rand_below(rng, 12);
        const ChangeRecord record = record_of([&] {
            for (uint32_t i = 0; i < count; ++i) random_mutation(rng, log);
        });
        const Buffers changed = buffers();
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + log);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(apply_change(record, ChangeDirection::Backward, change_mirror()));
            ASSERT_EQ(buffers(), original);
            ASSERT_TRUE(apply_change(record, ChangeDirection::Forward, change_mirror()));
            ASSERT_EQ(buffers(), changed);
        }
    }
}

//-----------------------------------------------------------------------------
// What a commit records
//-----------------------------------------------------------------------------

// A one-character edit of a long box keeps one byte of the box, not the box:
// the header byte whose type bits the commit clears, the new character, the
// later records moved by one and then by the three bytes of padding, and
// those three zeros.
TEST(ChangeRecord, CommitRecordsOnlyWhatChanged) {
    const Bytes long_box(200, 'a');
    Bytes text = long_box;
    text.push_back(BF);
    start_on(build_set({text, {A, BF}, {B, BF}}));
    const uint32_t next = record_offset(store.MessageTable, 1);
    edit_insert(100, 'x');
    const ChangeRecord record = record_of(commit_box);
    struct Expected {
        ChangeKind kind;
        uint32_t at, count, difference;
    };
    const Expected expected[] = {
        {ChangeKind::DataWrite, 0, 1, 0},                              // 0x35 -> 0x05
        {ChangeKind::DataInsert, MessageHeaderSize + 100, 1, 0},       // the 'x'
        {ChangeKind::OffsetShift, TableRecordSize, 0, 1},
        {ChangeKind::OffsetShift, TableRecordSize, 0, 3},
        {ChangeKind::DataInsert, next + 1, 3, 0},                      // padding
    };
    ASSERT_EQ(record.ops.size(), std::size(expected));
    for (size_t i = 0; i < record.ops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.ops[i].kind, expected[i].kind);
        EXPECT_EQ(record.ops[i].at, expected[i].at);
        EXPECT_EQ(record.ops[i].count, expected[i].count);
        EXPECT_EQ(record.ops[i].difference, expected[i].difference);
    }
    EXPECT_EQ(record.bytes, (Bytes{0x35, 0x05, 'x', 0, 0, 0}));
}

// A box whose length does not change records a write of the bytes that
// differ; a box committed unchanged on aligned data records nothing but the
// type bits.
TEST(ChangeRecord, ReplacedBytesOfTheSameLengthAreOneWrite) {
    start_on(build_set({{A, B, C, D, BF}, {A, BF}, {B, BF}}));
    edit_delete(1, 1);      // A C D
    edit_insert(2, 'z');    // A C z D
    const ChangeRecord record = record_of(commit_box);
    ASSERT_EQ(record.ops.size(), 2u);
    EXPECT_EQ(record.ops[1].kind, ChangeKind::DataWrite);
    EXPECT_EQ(record.ops[1].at, MessageHeaderSize + 1);
    EXPECT_EQ(record.ops[1].count, 2u);
    EXPECT_EQ(record.bytes, (Bytes{0x35, 0x05, B, C, C, 'z'}));
}

//-----------------------------------------------------------------------------
// Records that do not fit
//-----------------------------------------------------------------------------

struct MisfitCase {
    const char* name;
    void (*spoil)(ChangeRecord& record);  // what is wrong with the record or the buffers
    ChangeDirection direction;
};

TEST(ChangeRecord, ARecordThatDoesNotFitChangesNothing) {
    const MisfitCase cases[] = {
        {"taken back twice: the removed bytes are not there",
         [](ChangeRecord& r) { ASSERT_TRUE(apply_change(r, ChangeDirection::Backward, change_mirror())); },
         ChangeDirection::Backward},
        {"made twice: the bytes it removes are gone",
         [](ChangeRecord&) {}, ChangeDirection::Forward},
        {"a table byte changed behind its back, after the data operations",
         [](ChangeRecord&) { store.MessageTable[RecordStyleByte] ^= 0xFF; }, ChangeDirection::Backward},
        {"a removal past the data's end",
         [](ChangeRecord& r) { r.ops.push_back({ChangeKind::DataRemove, store.data_length + 5, 1, 0, 0}); },
         ChangeDirection::Forward},
        {"bytes outside its pool",
         [](ChangeRecord& r) { r.ops.push_back({ChangeKind::DataInsert, 0, 4, 1000000, 0}); },
         ChangeDirection::Backward},
    };
    for (const MisfitCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_on(build_set({{A, B, BF}, {C, BF}, {D, BF}}));
        // Data removed and inserted, records shifted, the style nibble set.
        ChangeRecord record = record_of([] {
            edit_insert(1, 'x');
            commit_box();
            table_write(RecordStyleByte, 0x50);
            remove_stretch(ed.message_offset + MessageHeaderSize, 1);
        });
        ASSERT_FALSE(record.ops.empty());
        c.spoil(record);
        const Buffers before = buffers();
        EXPECT_FALSE(apply_change(record, c.direction, change_mirror()));
        EXPECT_EQ(buffers(), before);
    }
}

//-----------------------------------------------------------------------------
// Changes made while nothing records
//-----------------------------------------------------------------------------

TEST(ChangeRecord, AChangeMadeWhileNothingRecordsIsNoted) {
    start_on(build_set({{A, B, BF}, {C, BF}}));
    take_unrecorded_change();
    data_insert(store.data_length + 1, 'x');  // past the data: no change
    table_write(RecordStyleByte, 0x40);
    table_write(RecordStyleByte, 0x40);        // the same byte again: no change
    EXPECT_TRUE(take_unrecorded_change());
    EXPECT_FALSE(take_unrecorded_change());
    table_write(RecordStyleByte, 0x40);
    EXPECT_FALSE(take_unrecorded_change());
    const ChangeRecord record = record_of([] { data_delete(0, 1); });
    EXPECT_FALSE(take_unrecorded_change());
    EXPECT_EQ(record.ops.size(), 1u);
}

}  // namespace
