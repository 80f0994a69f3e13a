// script_fixture.h - what the script tests share: message sets built from a
// list of messages (with the gaps between them spelled out where a case
// needs them), sample sets from gen_sample, and export then import done
// in-process the way inktool does them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "romtool/romtool_support.h"
#include "store/script.h"

namespace script_fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Files {
    Bytes table;
    Bytes data;
};

inline Bytes plain_header() { return {0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; }

struct Message {
    uint16_t id = 0;
    Bytes text;                 // without the final 0xBF
    Bytes header = plain_header();
    uint8_t style = 0;
    bool own_gap = false;       // put `gap` in front instead of padding to 4
    Bytes gap;
    bool end = true;            // add the 0xBF
};

inline Message message(uint16_t id, const Bytes& text) {
    Message m;
    m.id = id;
    m.text = text;
    return m;
}

inline void put_offset(Bytes& table, size_t record, uint32_t offset) {
    table[record * 8 + 5] = static_cast<uint8_t>(offset >> 16);
    table[record * 8 + 6] = static_cast<uint8_t>(offset >> 8);
    table[record * 8 + 7] = static_cast<uint8_t>(offset);
}

inline uint32_t offset_of(const Bytes& table, size_t record) {
    return uint32_t(table[record * 8 + 5]) << 16 | uint32_t(table[record * 8 + 6]) << 8 | table[record * 8 + 7];
}

// Messages back to back in table order, each padded with zeros to a multiple
// of 4 unless it brings its own gap; `tail` after the last one.
inline Files build(const std::vector<Message>& messages, const Bytes& tail = {}) {
    Files f;
    for (const Message& m : messages) {
        if (m.own_gap) f.data.insert(f.data.end(), m.gap.begin(), m.gap.end());
        else while (f.data.size() % 4 != 0) f.data.push_back(0);
        const uint32_t o = static_cast<uint32_t>(f.data.size());
        f.table.insert(f.table.end(), {uint8_t(m.id >> 8), uint8_t(m.id), m.style, 0x00, 0x08, 0, 0, 0});
        put_offset(f.table, f.table.size() / 8 - 1, o);
        f.data.insert(f.data.end(), m.header.begin(), m.header.end());
        f.data.insert(f.data.end(), m.text.begin(), m.text.end());
        if (m.end) f.data.push_back(EndOfMessage);
    }
    f.data.insert(f.data.end(), tail.begin(), tail.end());
    return f;
}

inline std::string first_error(const ErrorList& e) {
    if (e.empty()) return "";
    return std::to_string(e.errors[0].at.line) + ":" + std::to_string(e.errors[0].at.column) + ": " +
           e.errors[0].message;
}

// The script of a set, as `inktool export` writes it.
inline std::string export_script(const Files& f, std::vector<LayoutNote>* notes = nullptr) {
    return write_script(read_message_set(f.table, f.data, notes));
}

// `inktool import` of a script onto the files `onto` (whose table gives the
// records); fails the test on any error.
inline Files import_script(const std::string& script, const Files& onto) {
    MessageSet set;
    ErrorList errors;
    const bool parsed = parse_script(script, set, errors) && match_script_to_table(set, onto.table, errors);
    EXPECT_TRUE(parsed) << first_error(errors);
    Files out;
    if (!parsed) return out;
    EXPECT_EQ(lay_out_message_set(set, onto.table, out.table, out.data), "");
    return out;
}

inline Files round_trip(const Files& f, std::vector<LayoutNote>* notes = nullptr) {
    return import_script(export_script(f, notes), f);
}

// A sample set from gen_sample: `entries` records, generator seed `seed`.
inline Files sample_set(uint32_t entries, uint64_t seed = 0x1A6D0C5D) {
    romtool_test::ScratchDir dir;
    const std::string cmd = std::string(GEN_SAMPLE_PATH) + " --entries " + std::to_string(entries) + " --seed " +
                            std::to_string(seed) + " --out '" + dir.path.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return {romtool_test::read_file(dir.path / TableFileName), romtool_test::read_file(dir.path / DataFileName)};
}

}  // namespace script_fixture
