// box_walk_test.cpp - every box the store loads, commits or deletes is
// delimited by the box-end rule (box_step), the same rule that finds where a
// message ends. Random messages of any bytes hold the store to that rule; the
// fixtures are the cases where walking text unit by unit disagrees with it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "store/edit_fixtures.h"
#include "store/script_internal.h"

using namespace fixture;

namespace {

// The script's own MessageSet and record_offset stand beside these.
using fixture::MessageSet;
using fixture::record_offset;

constexpr uint8_t S = SoundCode, BF = EndOfMessage;

// A message of any bytes, with the bytes that matter to the rule (the sound
// code, the box-end codes, the 0xBF, the 0xFF) made common.
Bytes any_text(std::mt19937& rng) {
    Bytes text;
    const uint32_t length = rand_below(rng, 40);
    for (uint32_t i = 0; i < length; ++i) {
        switch (rand_below(rng, 6)) {
        case 0: text.push_back(S); break;
        case 1: text.push_back(end_code(rng)); break;
        case 2: text.push_back(rand_below(rng, 3) == 0 ? EndOfBuffer : BF); break;
        default: text.push_back(static_cast<uint8_t>(rand_below(rng, 256))); break;
        }
    }
    if (rand_below(rng, 4) != 0) text.push_back(BF);
    return text;
}

// The commit writes the box type without its high bits; a header without
// them lets an unchanged commit be compared byte for byte.
MessageSet any_set(std::mt19937& rng) {
    std::vector<Bytes> texts;
    const uint32_t messages = 1 + rand_below(rng, 4);
    for (uint32_t i = 0; i < messages; ++i) texts.push_back(any_text(rng));
    MessageSet set = build_set(texts);
    for (uint32_t r = 0; r < messages; ++r) set.data[record_offset(set.table, r)] &= BoxTypeMask;
    return set;
}

TEST(BoxWalk, LoadedStretchesStayInTheirMessageLoadAloneAndCommitUnchanged) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const MessageSet set = any_set(rng);
        const uint32_t records = static_cast<uint32_t>(set.table.size() / TableRecordSize);
        for (uint32_t r = 0; r < records; ++r) {
            start_on(set, r, 0);
            const uint32_t boxes = ed.last_box + 1;
            for (uint8_t k = 0; k < boxes; ++k) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " record " + std::to_string(r) + " box " +
                             std::to_string(k));
                start_on(set, r, k);
                const uint32_t text = ed.message_offset + MessageHeaderSize;
                const size_t message_end = scan_message_end(set.data.data(), text, set.data.size());
                const uint64_t start = static_cast<uint64_t>(ed.box_data_start) + (k == 0 ? MessageHeaderSize : 0);
                // The loaded stretch reaches the message's 0xBF at most.
                EXPECT_LE(start + edit_length(), std::min<uint64_t>(message_end + 1, set.data.size()));
                EXPECT_LE(edit_text_end(), edit_length());
                // A program without the window loads the same box.
                LoadedBoxText room;
                uint32_t found = 0;
                const BoxView view = load_box(set.table, set.data, r, k, room, found);
                EXPECT_EQ(found, ed.last_box + 1);
                EXPECT_EQ(Bytes(view.text, view.text + edit_length() + 1),
                          Bytes(ed.EditBuffer, ed.EditBuffer + edit_length() + 1));
                EXPECT_EQ(view.box_type, ed.box_type);
                EXPECT_EQ(view.icon, ed.icon);
                // Committing the box as loaded writes back the same bytes.
                ed.dirty = DirtyEdited;
                commit_box();
                ASSERT_EQ(data_bytes(), set.data);
                ASSERT_EQ(store.MessageTable, set.table);
            }
        }
    }
}

// A 0xBF right behind a sound code ends the message: it is no id byte. The
// box of the first message stops there and does not take in the second
// message's header and text.
TEST(BoxWalk, SoundCodeBeforeTheEndKeepsTheNextMessageOut) {
    MessageSet set = build_set({{A, S, BF}, {B, C, BF}});
    const uint32_t second = record_offset(set.table, 1);
    ASSERT_EQ(second, 16u);
    // No box-end code in the second header either (its first carried word
    // holds one in the other fixtures), so a walk that passes the 0xBF runs
    // on to the second message's own 0xBF.
    set.data[second + HeaderCarriedByte] = 0x22;
    set.data[HeaderTypeByte] &= BoxTypeMask;  // the commit drops the high bits
    start_on(set, 0, 0);
    EXPECT_EQ(edit_bytes(), (Bytes{A, S, BF}));
    EXPECT_EQ(edit_text_end(), 2u);
    // Deleting the second message's first letter where the box would hold it
    // finds nothing there; the commit leaves the second message in place.
    const uint32_t box_start = MessageHeaderSize;
    edit_delete(second + MessageHeaderSize - box_start, 1);
    commit_box();
    EXPECT_EQ(record_offset(store.MessageTable, 1), 16u);
    EXPECT_EQ(message_text(1), (Bytes{B, C, BF}));
    EXPECT_EQ(message_text(0), (Bytes{A, S, BF}));
    EXPECT_EQ(data_bytes(), set.data);
}

// Delete Box on a middle box whose sound code holds box-end codes in its id:
// the box ends at its own end code, and the sound code goes whole.
TEST(BoxWalk, DeleteBoxPassesOverSoundIdsThatHoldEndCodes) {
    const MessageSet set = build_set({{A, 0x10, B, S, 0x12, 0x10, C, 0x13, D, BF}, {A, BF}});
    start_on(set, 0, 1);
    ASSERT_EQ(ed.last_box, 2u);
    ed.cursor = 0;
    delete_box();
    EXPECT_EQ(message_text(0), (Bytes{A, 0x13, D, BF}));
    EXPECT_EQ(message_text(1), (Bytes{A, BF}));
}

}  // namespace
