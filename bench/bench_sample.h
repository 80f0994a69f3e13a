// bench_sample.h - the full 4590-message sample set in memory, and the
// 200-byte box commit on it that several benchmarks measure.
//
// The sample comes from gen_sample (its default: the full table); when it
// cannot be run, a generated set of the same size stands in.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/store.h"
#include "tests/store/edit_fixtures.h"

namespace bench_sample {

using Bytes = std::vector<uint8_t>;

struct Sample {
    Bytes table, data;
    bool from_gen_sample = false;
};

inline Bytes read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline const Sample& sample() {
    static Sample s = [] {
        Sample out;
        const auto dir = std::filesystem::temp_directory_path() / "inkwright_bench_commit";
        std::filesystem::create_directories(dir);
        const std::string cmd = std::string("\"") + GEN_SAMPLE_PATH + "\" --quiet --out \"" + dir.string() + "\"";
        if (std::system(cmd.c_str()) == 0) {
            out.table = read_file(dir / TableFileName);
            out.data = read_file(dir / DataFileName);
            out.from_gen_sample = out.table.size() == 4590 * TableRecordSize && !out.data.empty();
        }
        std::filesystem::remove_all(dir);
        if (!out.from_gen_sample) {
            std::mt19937 rng(4590);
            const fixture::MessageSet set = fixture::random_set(rng, 4590, 4, 30, true);
            out.table = set.table;
            out.data = set.data;
        }
        return out;
    }();
    return s;
}

// Loads the sample, selects box 0 of record 10 (so nearly all the data lies
// behind it) and puts a box of `length` bytes in the EditBuffer, ending with
// the loaded box's own last byte.
inline void prepare(uint32_t length) {
    const Sample& s = sample();
    load_message_bytes(s.table, s.data);
    reset_edit_state();
    ed.entry_offset = 10 * TableRecordSize;
    refresh_current_entry();
    reload_step(true);
    ed.loaded_box = ed.box_index;
    const uint32_t old = edit_length();
    const uint8_t last = ed.EditBuffer[old - 1];
    std::memset(ed.EditBuffer, 'x', length - 1);
    ed.EditBuffer[length - 1] = last;
    ed.EditBuffer[length] = EndOfBuffer;
    ed.dirty = DirtyEdited;
}

// A box of about 200 bytes whose length differs from the loaded box's by a
// multiple of 4 (aligned) or not.
inline uint32_t box_length(bool aligned) {
    prepare(200);
    const uint32_t old = stored_box_end(ed.box_data_start + MessageHeaderSize) - (ed.box_data_start + MessageHeaderSize);
    uint32_t length = 200;
    while (((length - old) % 4 == 0) != aligned) ++length;
    return length;
}

}  // namespace bench_sample
