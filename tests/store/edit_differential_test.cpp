// edit_differential_test.cpp - random sessions of every user action (keys,
// the panels' edits, Add Box, Delete Box, navigation, search results) and
// commits, run on the store and on the literal model side by side, compared
// byte for byte after every pass of the frame loop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
    const uint32_t records = store.table_size / TableRecordSize;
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

// A byte of the Text Options grid: the special characters, 0x5C and the face.
uint8_t special_byte(std::mt19937& rng) {
    switch (rand_below(rng, 8)) {
    case 0: return 0x5C;
    case 1: return FaceGlyph;
    default: return static_cast<uint8_t>(0x7F + rand_below(rng, 0x3D));
    }
}

// One random user action, applied to both sides the way the input and the
// panels apply it: the store's action on one side, the model's on the other.
void random_action(std::mt19937& rng, literal::Model& m, std::string& log) {
    const uint32_t action = rand_below(rng, 124);
    if (action < 30) {  // typing, Return
        const uint8_t c = rand_below(rng, 5) == 0 ? NewLine : text_byte(rng);
        type_byte(c);
        literal::type(m, c);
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
        switch (rand_below(rng, 3)) {
        case 0: {
            const uint32_t c = rand_below(rng, text_end() + 1);  // the renderer's hit-test stops at the end
            place_cursor(c);
            m.cursor = c;
            log += "move" + std::to_string(c) + " ";
            break;
        }
        case 1:
            cursor_left();
            literal::cursor_left(m);
            log += "left ";
            break;
        default:
            cursor_right();
            literal::cursor_right(m);
            log += "right ";
            break;
        }
    } else if (action < 61) {  // the Box Options sound arrows, mostly at the box's start
        const uint8_t hi = rand_below(rng, 3) == 0 ? 0x29 : text_byte(rng);
        const uint8_t lo = rand_below(rng, 3) == 0 ? end_code(rng) : text_byte(rng);
        const uint16_t id = static_cast<uint16_t>(hi << 8 | lo);
        const SoundMode mode = static_cast<SoundMode>(rand_below(rng, 3));
        const uint32_t at = rand_below(rng, 4) == 0 ? rand_below(rng, edit_length() + 3) : 0;
        set_sound_code(at, id, mode);
        literal::set_sound(m, at, id, mode);
        log += "sound" + std::to_string(mode) + "@" + std::to_string(at) + " ";
    } else if (action < 64) {  // the header fields
        const uint8_t t = static_cast<uint8_t>(rand_below(rng, 16)), p = pick(rng, {0x00, 0x11, 0x23});
        const uint8_t i = static_cast<uint8_t>(rand_below(rng, 256));
        switch (rand_below(rng, 3)) {
        case 0: set_box_type(t); literal::set_box_type(m, t); break;
        case 1: set_box_position(p); literal::set_box_position(m, p); break;
        default: set_icon(i); literal::set_icon(m, i); break;
        }
        log += "settings ";
    } else if (action < 74) {  // the save-state label
        request_commit();
        if (m.dirty != 0) m.reload = 1;
        log += "save ";
    } else if (action < 80) {
        add_box();
        literal::add_box(m);
        log += "add ";
    } else if (action < 87) {
        delete_box();
        literal::delete_box(m);
        log += "delbox ";
    } else if (action < 92) {
        go_next_box();
        literal::next_box(m);
        log += "nextbox ";
    } else if (action < 96) {
        go_previous_box();
        literal::previous_box(m);
        log += "prevbox ";
    } else if (action < 99) {
        go_next_message();
        literal::next_message(m);
        log += "nextmsg ";
    } else if (action < 102) {
        go_previous_message();
        literal::previous_message(m);
        log += "prevmsg ";
    } else if (action < 110) {  // a swatch on the selection, current or stale
        const uint32_t limit = edit_length() + 3;
        const uint32_t a = rand_below(rng, limit), b = rand_below(rng, 3) == 0 ? a : rand_below(rng, limit);
        const uint8_t c = static_cast<uint8_t>(rand_below(rng, 9));
        uint32_t store_a = a, store_b = b, model_a = a, model_b = b;
        colour_text(store_a, store_b, c);
        literal::colour(m, model_a, model_b, c);
        ASSERT_EQ(store_a, model_a);
        ASSERT_EQ(store_b, model_b);
        log += "colour" + std::to_string(a) + "-" + std::to_string(b) + " ";
    } else if (action < 116) {  // the special-character grid
        const uint8_t c = special_byte(rng);
        insert_special_character(c);
        literal::special_character(m, c);
        log += "special ";
    } else if (action < 120) {  // the box_style words
        const uint8_t nibble = pick(rng, {4, 5});
        set_box_style(nibble);
        literal::set_box_style(m, nibble);
        log += "style ";
    } else {  // a search result: any record but the terminator, or it
        const uint32_t records = store.table_size / TableRecordSize;
        const uint32_t e = rand_below(rng, records) * TableRecordSize;
        open_message(e);
        literal::open_message(m, e);
        log += "result ";
    }
}

void run_session(uint32_t seed, uint32_t messages, uint32_t max_boxes, uint32_t max_box_len, uint32_t passes) {
    std::mt19937 rng(seed);
    MessageSet set = random_set(rng, messages, max_boxes, max_box_len, rand_below(rng, 3) != 0);
    // Any box_style byte, so that the nibble the panel keeps is seen.
    for (uint32_t r = 0; r < messages; ++r) set.table[r * TableRecordSize + 2] = static_cast<uint8_t>(rng());
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    const std::unique_ptr<literal::Model> model = std::make_unique<literal::Model>();
    literal::Model& m = *model;
    literal::load(m, set.table, set.data);
    ed.entry_offset = m.entry_offset = rand_below(rng, messages) * TableRecordSize;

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
