// message_fixture.h - a small message set for the editor tests, written as
// texts so the expected bytes of a case can be read off directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store.h"

namespace fixture {

struct Message {
    uint16_t id;
    std::string text;   // from the first text byte up to and including 0xBF
};

// Four messages; the first has three boxes. The last record is the table's
// terminator, but it points at a real message so the arrows can show it.
inline std::vector<Message> messages() {
    return {
        {0x0100, std::string("Alpha one\x10" "Beta two\x12" "Gamma three\xBF")},
        {0x0101, std::string("Second message\xBF")},
        {0x0102, std::string("Third\x11" "line two\xBF")},
        {0xFFFF, std::string("End\xBF")},
    };
}

// No icon (0xFE), box type 0, position 0: the default message's header.
inline std::vector<uint8_t> header() {
    return {0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
}

struct Files {
    std::vector<uint8_t> table;
    std::vector<uint8_t> data;
};

// Messages back to back, each padded with zeros to a multiple of 4.
inline Files build(const std::vector<Message>& list) {
    Files f;
    for (const Message& m : list) {
        const uint32_t offset = static_cast<uint32_t>(f.data.size());
        f.table.insert(f.table.end(), {uint8_t(m.id >> 8), uint8_t(m.id), 0, 0, 0x07,
                                       uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)});
        std::vector<uint8_t> h = header();
        f.data.insert(f.data.end(), h.begin(), h.end());
        f.data.insert(f.data.end(), m.text.begin(), m.text.end());
        while (f.data.size() % 4 != 0) f.data.push_back(0);
    }
    return f;
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline uint32_t offset_of(const Files& f, uint32_t record) {
    const uint8_t* r = &f.table[record * 8];
    return (uint32_t(r[5]) << 16) | (uint32_t(r[6]) << 8) | r[7];
}

// Adds d (mod 2^24) to the offsets of the records from `first` on.
inline void shift_from(Files& f, uint32_t first, int64_t d) {
    for (uint32_t r = first; r < f.table.size() / 8; ++r) {
        uint32_t o = uint32_t((offset_of(f, r) + d) & 0xFFFFFF);
        f.table[r * 8 + 5] = uint8_t(o >> 16);
        f.table[r * 8 + 6] = uint8_t(o >> 8);
        f.table[r * 8 + 7] = uint8_t(o);
    }
}

// What a commit of record `record` stores, done the plain way: the box's
// old bytes (`old_length` of them from `start`) give way to `box`, the later
// records move, then every record but the last is padded to a multiple of 4
// with zeros put in front of its message.
inline Files commit_model(Files f, uint32_t record, uint32_t start, uint32_t old_length,
                          const std::vector<uint8_t>& box) {
    f.data.erase(f.data.begin() + start, f.data.begin() + start + old_length);
    f.data.insert(f.data.begin() + start, box.begin(), box.end());
    shift_from(f, record + 1, int64_t(box.size()) - int64_t(old_length));
    const uint32_t records = uint32_t(f.table.size() / 8);
    for (uint32_t r = 0; records > 1 && r + 1 < records; ++r) {
        const uint32_t o = offset_of(f, r);
        if (o % 4 == 0) continue;
        const uint32_t n = 4 - o % 4;
        shift_from(f, r, n);
        f.data.insert(f.data.begin() + o, n, 0);
    }
    return f;
}

// A stretch removed straight from the data (Delete Box): no padding follows.
inline Files remove_model(Files f, uint32_t record, uint32_t start, uint32_t count) {
    f.data.erase(f.data.begin() + start, f.data.begin() + start + count);
    shift_from(f, record + 1, -int64_t(count));
    return f;
}

}  // namespace fixture
