// edit_differential_test.cpp - random sessions of edits, Add Box, Delete Box,
// navigation and commits, run on the store and on the literal model side by
// side, compared byte for byte after every pass of the frame loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/edit_fixtures.h"
#include "store/literal_reference.h"

using namespace fixture;

namespace {

std::string hex(const Bytes& b) {
    std::string s;
    char tmp[4];
    for (uint8_t x : b) {
        std::snprintf(tmp, sizeof tmp, "%02X ", x);
        s += tmp;
    }
    return s;
}

// Everything the two sides must agree on.
void expect_same(const literal::Model& m, const std::string& where) {
    ASSERT_EQ(store.data_length, m.data_length) << where;
    ASSERT_EQ(0, std::memcmp(store.MessageData.data(), m.data.data(), m.data_length)) << where;
    ASSERT_EQ(store.MessageTable, m.table) << where;
    ASSERT_EQ(edit_bytes(), Bytes(m.buffer, m.buffer + literal::buffer_length(m))) << where;
    ASSERT_EQ(ed.cursor, m.cursor) << where;
    ASSERT_EQ(ed.dirty, m.dirty) << where;
    ASSERT_EQ(ed.reload, m.reload) << where;
    ASSERT_EQ(ed.box_index, m.box_index) << where;
    ASSERT_EQ(ed.loaded_box, m.loaded_box) << where;
    ASSERT_EQ(ed.last_box, m.last_box) << where;
    for (uint32_t k = 0; k <= ed.last_box; ++k) ASSERT_EQ(ed.BoxStarts[k], m.box_starts[k]) << where << " box " << k;
    ASSERT_EQ(ed.entry_offset, m.entry_offset) << where;
    ASSERT_EQ(ed.message_offset, m.message_offset) << where;
    ASSERT_EQ(ed.box_data_start, m.box_data_start) << where;
    ASSERT_EQ(ed.loaded_entry_offset, m.loaded_entry_offset) << where;
    ASSERT_EQ(ed.previous_box, m.previous_box) << where;
    ASSERT_EQ(ed.box_type, m.box_type) << where;
    ASSERT_EQ(ed.box_position, m.box_position) << where;
    ASSERT_EQ(ed.icon, m.icon) << where;
    ASSERT_EQ(0, std::memcmp(ed.header_copy, m.header_copy, MessageHeaderSize)) << where;
}

// After a commit: every record but the terminator on a multiple of 4, the
// records in data order, every message ending with its 0xBF before the next
// one's padding.
void expect_layout(const std::string& where) {
    const uint32_t records = store.table_size / TableEntrySize;
    for (uint32_t r = 0; r + 1 < records; ++r) {
        const uint32_t o = record_offset(store.MessageTable, r);
        const uint32_t next = record_offset(store.MessageTable, r + 1);
        ASSERT_EQ(o % 4, 0u) << where << " record " << r;
        ASSERT_LT(o + MessageHeaderSize, next) << where << " record " << r;
        uint32_t last = next - 1;
        while (last > o && store.MessageData[last] == 0) --last;
        ASSERT_EQ(store.MessageData[last], EndOfMessage) << where << " record " << r << ": "
                                                         << hex(message_text(r)) << " whole: "
            << hex(Bytes(store.MessageData.begin() + o, store.MessageData.begin() + next));
    }
    const uint32_t final_offset = record_offset(store.MessageTable, records - 1);
    ASSERT_LT(final_offset, store.data_length) << where;
    ASSERT_EQ(store.MessageData[store.data_length - 1], EndOfMessage) << where;
}

// Index of the first box-ending byte of the EditBuffer, sound codes whole.
uint32_t text_end() {
    uint32_t i = 0;
    while (ed.EditBuffer[i] != EndOfBuffer && !is_box_end_code(ed.EditBuffer[i]) && ed.EditBuffer[i] != EndOfMessage)
        i += ed.EditBuffer[i] == SoundCode ? 3 : 1;
    return i;
}

// One random user action, applied to both sides the way the input and the
// panels apply it.
void random_action(std::mt19937& rng, literal::Model& m, std::string& log) {
    const uint32_t action = rand_below(rng, 100);
    if (action < 30) {  // typing, Return, a special character
        const uint8_t c = rand_below(rng, 5) == 0 ? NewLine : text_byte(rng);
        edit_insert(ed.cursor, c);
        ed.cursor += 1;
        literal::buffer_insert(m, m.cursor, c);
        m.cursor += 1;
        log += "type ";
    } else if (action < 40) {
        erase_before_cursor();
        literal::backspace(m);
        log += "bksp ";
    } else if (action < 47) {
        erase_at_cursor();
        literal::delete_key(m);
        log += "del ";
    } else if (action < 55) {  // a click into the text, Left or Right
        const uint32_t len = edit_length();
        uint32_t c;
        switch (rand_below(rng, 3)) {
        case 0: c = rand_below(rng, text_end() + 1); break;  // the renderer's hit-test stops at the end
        case 1: c = ed.cursor > 0 ? ed.cursor - 1 : 0; break;
        default: c = ed.cursor < len && !is_terminator(ed.EditBuffer[ed.cursor]) ? ed.cursor + 1 : ed.cursor; break;
        }
        ed.cursor = c;
        m.cursor = c;
        log += "move" + std::to_string(c) + " ";
    } else if (action < 59) {  // the Box Options panel adds a sound code
        const uint8_t hi = rand_below(rng, 3) == 0 ? 0x29 : text_byte(rng);
        const uint8_t lo = rand_below(rng, 3) == 0 ? end_code(rng) : text_byte(rng);
        for (uint8_t b : {lo, hi, SoundCode}) {
            edit_insert(ed.cursor, b);
            literal::buffer_insert(m, m.cursor, b);
        }
        log += "sound ";
    } else if (action < 62) {  // box settings
        const uint8_t t = static_cast<uint8_t>(rand_below(rng, 16)), p = pick(rng, {0x00, 0x11, 0x23});
        const uint8_t i = static_cast<uint8_t>(rand_below(rng, 256));
        ed.box_type = m.box_type = t;
        ed.box_position = m.box_position = p;
        ed.icon = m.icon = i;
        ed.dirty = m.dirty = DirtyEdited;
        log += "settings ";
    } else if (action < 72) {  // the save-state label
        if (ed.dirty != 0) ed.reload = 1;
        if (m.dirty != 0) m.reload = 1;
        log += "save ";
    } else if (action < 78) {
        add_box();
        literal::add_box(m);
        log += "add ";
    } else if (action < 85) {
        delete_box();
        literal::delete_box(m);
        log += "delbox ";
    } else if (action < 90) {
        go_next_box();
        literal::next_box(m);
        log += "nextbox ";
    } else if (action < 94) {
        go_previous_box();
        literal::previous_box(m);
        log += "prevbox ";
    } else if (action < 97) {
        go_next_message();
        literal::next_message(m);
        log += "nextmsg ";
    } else {
        go_previous_message();
        literal::previous_message(m);
        log += "prevmsg ";
    }
}

void run_session(uint32_t seed, uint32_t messages, uint32_t max_boxes, uint32_t max_box_len, uint32_t passes) {
    std::mt19937 rng(seed);
    const MessageSet set = random_set(rng, messages, max_boxes, max_box_len, rand_below(rng, 3) != 0);
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    literal::Model& m = *new literal::Model;
    literal::load(m, set.table, set.data);
    ed.entry_offset = m.entry_offset = rand_below(rng, messages) * TableEntrySize;

    std::string log;
    uint32_t commits = 0;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const bool first = pass == 0;
        refresh_current_entry();
        literal::refresh(m);
        if (!first) {
            const uint32_t events = rand_below(rng, 3);
            for (uint32_t e = 0; e < events; ++e) random_action(rng, m, log);
        }
        refresh_current_entry();
        literal::refresh(m);
        const bool commits_now = ed.reload && ed.dirty == DirtyEdited && !first && !m.deleted_since_reload;
        if (ed.reload) reload_step(first);
        if (m.reload) literal::reload_step(m, first);
        ed.loaded_box = ed.box_index;
        m.loaded_box = m.box_index;
        log += "| ";
        const std::string where = "seed " + std::to_string(seed) + " pass " + std::to_string(pass) + ": " +
                                  log.substr(log.size() > 300 ? log.size() - 300 : 0);
        expect_same(m, where);
        if (::testing::Test::HasFatalFailure()) break;
        // Whatever happened, the last message still ends the data with its 0xBF.
        ASSERT_EQ(store.MessageData[store.data_length - 1], EndOfMessage) << where;
        if (commits_now) {
            ++commits;
            expect_layout(where);
            if (::testing::Test::HasFatalFailure()) break;
        }
    }
    delete &m;
    EXPECT_GT(commits, 0u) << "seed " << seed << " never committed";
}

TEST(EditDifferential, SmallSetsManyBoxes) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        run_session(seed, 3 + seed % 6, 6, 8, 300);
        if (HasFatalFailure()) return;
    }
}

TEST(EditDifferential, LargerSetsLongerBoxes) {
    for (uint32_t seed = 1000; seed < 1030; ++seed) {
        run_session(seed, 40, 4, 60, 400);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
