// edit_fixtures.h - small message sets for the store's edit tests: built from
// message texts, or generated at random for the differential test.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "store/store.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t A = 'A', B = 'B', C = 'C', D = 'D', H = 'H', Y = 'Y';

struct MessageSet {
    Bytes table;
    Bytes data;
};

// Header used for every fixture message: box type 0x35 (high bits set on
// purpose), position 0x11, icon 0xFE, carried words 0x1234 / 0x5678, then
// four bytes that nothing reads.
inline Bytes header_bytes() { return {0x35, 0x11, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB, 0xCC, 0xDD}; }

// One record per text, in data order, each message (header + text) padded to a
// multiple of 4 when `aligned`; the last text belongs to the table's last
// record, the terminator. Ids count up from 0x1000; byte 4 is 0x08.
inline MessageSet build_set(const std::vector<Bytes>& texts, bool aligned = true) {
    MessageSet set;
    uint16_t id = 0x1000;
    for (const Bytes& text : texts) {
        if (aligned)
            while (set.data.size() % 4 != 0) set.data.push_back(0);
        const uint32_t o = static_cast<uint32_t>(set.data.size());
        set.table.insert(set.table.end(), {uint8_t(id >> 8), uint8_t(id), 0x20, 0x00, 0x08, uint8_t(o >> 16),
                                           uint8_t(o >> 8), uint8_t(o)});
        ++id;
        Bytes h = header_bytes();
        set.data.insert(set.data.end(), h.begin(), h.end());
        set.data.insert(set.data.end(), text.begin(), text.end());
    }
    return set;
}

// Loads a set into the store and starts a fresh edit state on record
// `record`, box `box`, as the frame loop would after its first passes.
inline void start_on(const MessageSet& set, uint32_t record = 0, uint8_t box = 0) {
    load_message_bytes(set.table, set.data);
    reset_edit_state();
    ed.entry_offset = record * TableRecordSize;
    ed.box_index = box;
    refresh_current_entry();
    reload_step(true);
    ed.loaded_box = ed.box_index;
}

inline Bytes data_bytes() { return Bytes(store.MessageData.begin(), store.MessageData.begin() + store.data_length); }
inline Bytes edit_bytes() { return Bytes(ed.EditBuffer, ed.EditBuffer + edit_length()); }
inline uint32_t record_offset(const Bytes& table, uint32_t record) {
    const uint32_t t = record * TableRecordSize;
    return uint32_t(table[t + 5]) << 16 | uint32_t(table[t + 6]) << 8 | table[t + 7];
}
// The text of record `record`'s message as stored now: from after the
// header up to and including the first 0xBF.
inline Bytes message_text(uint32_t record) {
    const uint32_t o = message_offset_of_record(record * TableRecordSize) + MessageHeaderSize;
    Bytes text;
    for (uint32_t i = o; i < store.data_length; ++i) {
        text.push_back(store.MessageData[i]);
        if (store.MessageData[i] == EndOfMessage) break;
    }
    return text;
}

// Everything stored between the message's header and the next record's
// message (or the data's end), without the zero padding.
inline Bytes stored_text(uint32_t record) {
    const uint32_t o = message_offset_of_record(record * TableRecordSize) + MessageHeaderSize;
    const uint32_t next = (record + 1) * TableRecordSize < table_records_end()
                              ? message_offset_of_record((record + 1) * TableRecordSize)
                              : store.data_length;
    Bytes text(store.MessageData.begin() + o, store.MessageData.begin() + next);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

//-----------------------------------------------------------------------------
// Random, well-formed message sets
//-----------------------------------------------------------------------------

inline uint8_t pick(std::mt19937& rng, std::initializer_list<uint8_t> values) {
    std::uniform_int_distribution<size_t> d(0, values.size() - 1);
    return *(values.begin() + d(rng));
}

inline uint32_t rand_below(std::mt19937& rng, uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

// A byte the store treats as plain text.
inline uint8_t text_byte(std::mt19937& rng) {
    switch (rand_below(rng, 8)) {
    case 0: return NewLine;
    case 1: return static_cast<uint8_t>(rand_below(rng, 9));       // colour codes
    case 2: return static_cast<uint8_t>(0x7F + rand_below(rng, 0x3D));  // special characters
    case 3: return pick(rng, {0x0C, 0x16, 0x0A, 0xC5, 0xD3});
    default: return static_cast<uint8_t>(0x20 + rand_below(rng, 0x5F));
    }
}

// A sound code; now and then its id holds a box-end code or another 0x1E.
inline void append_sound(std::mt19937& rng, Bytes& out) {
    out.push_back(SoundCode);
    for (int i = 0; i < 2; ++i)
        out.push_back(rand_below(rng, 6) == 0 ? pick(rng, {0x10, 0x12, 0x13, 0x15, 0x19, 0x1E}) : text_byte(rng));
}

inline uint8_t end_code(std::mt19937& rng) { return pick(rng, {0x10, 0x12, 0x13, 0x15, 0x19}); }

inline Bytes random_text(std::mt19937& rng, uint32_t max_boxes, uint32_t max_box_len) {
    Bytes out;
    const uint32_t boxes = 1 + rand_below(rng, max_boxes);
    for (uint32_t b = 0; b < boxes; ++b) {
        const uint32_t units = rand_below(rng, max_box_len + 1);
        for (uint32_t u = 0; u < units; ++u) {
            if (rand_below(rng, 12) == 0) append_sound(rng, out);
            else out.push_back(text_byte(rng));
        }
        // Never a box end right after a sound code whose id could join it.
        if (b + 1 < boxes) {
            out.push_back(end_code(rng));
            if (rand_below(rng, 4) == 0) out.push_back(end_code(rng));
        } else {
            switch (rand_below(rng, 6)) {
            case 0: out.push_back(end_code(rng)); break;                              // A 0x10 0xBF
            case 1: out.push_back(end_code(rng)); out.push_back(end_code(rng)); break;  // last box is 0xBF alone
            default: break;
            }
            out.push_back(EndOfMessage);
        }
    }
    return out;
}

inline MessageSet random_set(std::mt19937& rng, uint32_t messages, uint32_t max_boxes, uint32_t max_box_len,
                             bool aligned) {
    std::vector<Bytes> texts;
    for (uint32_t i = 0; i < messages; ++i) texts.push_back(random_text(rng, max_boxes, max_box_len));
    return build_set(texts, aligned);
}

}  // namespace fixture
