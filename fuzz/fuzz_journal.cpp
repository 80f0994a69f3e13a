// fuzz_journal.cpp - libFuzzer target for reading recovery files: the input
// becomes the bytes of a recovery file, which is replayed onto a small fixed
// message set in memory (nothing touches the disk), and the checks below run.
//
// Input layout:
//   byte 0      framing (taken modulo 3):
//               0  the rest is the whole file as it is;
//               1  a header made from the message set, then the rest as it is;
//               2  a header made from the message set, then records framed
//                  here: the rest is a series of [length, 2 bytes big-endian]
//                  [payload], and each payload gets its size field, its
//                  sequence number (written over its first four bytes) and
//                  its checksum made right, so the operations themselves are
//                  what the fuzzer varies.
//
// What must hold: nothing crashes or reads out of bounds; a file that does
// not belong to the set changes nothing; the whole records found are exactly
// those that replay alone, without what follows them, to the same buffers;
// the data never reaches past its capacity.
//
// The store_tests replay the seed corpus and generated inputs through
// run_journal_input(), so the same checks run in every CI build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/journal.h"
#include "store/store.h"

namespace fuzz_journal {

using Bytes = std::vector<uint8_t>;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "recovery file invariant broken: %s\n", what);
    std::abort();
}

// Three messages, each padded to a multiple of 4 but the last: 59 bytes of
// data, three records. The seed corpus is written against these bytes.
inline void load_set() {
    static const char* const texts[] = {"Hello\xBF", "World\x10two\xBF", "End\xBF"};
    Bytes table, data;
    for (int m = 0; m < 3; ++m) {
        const uint32_t offset = static_cast<uint32_t>(data.size());
        table.insert(table.end(), {0x10, static_cast<uint8_t>(m), 0, 0, 0x07, static_cast<uint8_t>(offset >> 16),
                                   static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)});
        data.insert(data.end(), {0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        data.insert(data.end(), texts[m], texts[m] + std::strlen(texts[m]));
        while (m < 2 && data.size() % 4 != 0) data.push_back(0);
    }
    load_message_bytes(table, data);
}

inline void put32(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// The file the input stands for (the set must be loaded: its header names it).
inline Bytes file_of(const uint8_t* input, size_t size) {
    if (size == 0) return {};
    const uint8_t framing = input[0] % 3;
    const uint8_t* rest = input + 1;
    size_t left = size - 1;
    if (framing == 0) return Bytes(rest, rest + left);
    Bytes file = encode_journal_header(journal_base_of_store());
    if (framing == 1) {
        file.insert(file.end(), rest, rest + left);
        return file;
    }
    for (uint32_t sequence = 0; left >= 2; ++sequence) {
        size_t length = static_cast<size_t>(rest[0]) << 8 | rest[1];
        rest += 2;
        left -= 2;
        if (length > left) length = left;
        Bytes payload(rest, rest + length);
        rest += length;
        left -= length;
        if (payload.size() < 4) payload.resize(4);
        put32(payload, 0, sequence);
        const size_t start = file.size();
        file.resize(start + 4);
        put32(file, start, static_cast<uint32_t>(payload.size()));
        file.insert(file.end(), payload.begin(), payload.end());
        const uint32_t checksum = journal_checksum(file.data() + start, file.size() - start);
        file.resize(file.size() + 4);
        put32(file, file.size() - 4, checksum);
    }
    return file;
}

inline Bytes data_bytes() { return Bytes(store.MessageData.begin(), store.MessageData.begin() + store.data_length); }

inline void run_journal_input(const uint8_t* input, size_t size) {
    load_set();
    const Bytes table = store.MessageTable, data = data_bytes();
    const Bytes file = file_of(input, size);
    const JournalReplay r = replay_journal(file.data(), file.size());

    if (r.whole_length > file.size()) fail("whole records reach past the file");
    if (store.data_length >= store.data_capacity) fail("the data reaches its capacity");
    if (store.MessageTable.size() != store.table_size) fail("the table changed its size");
    if (r.verdict != JournalReplay::Belongs) {
        if (r.records != 0 || r.whole_length != 0) fail("records counted in a file that does not belong");
        if (store.MessageTable != table || data_bytes() != data) fail("a file that does not belong changed the buffers");
        return;
    }
    if (r.damaged != (r.whole_length < file.size())) fail("damage does not match the bytes left over");
    if (r.whole_length < JournalHeaderSize) fail("a file that belongs without its whole header");

    // The whole records alone replay to the same buffers, and are whole.
    const Bytes replayed_table = store.MessageTable, replayed_data = data_bytes();
    load_set();
    const JournalReplay again = replay_journal(file.data(), static_cast<size_t>(r.whole_length));
    if (again.verdict != JournalReplay::Belongs || again.records != r.records || again.damaged)
        fail("the whole records do not replay alone");
    if (store.MessageTable != replayed_table || data_bytes() != replayed_data)
        fail("the whole records alone give other buffers");
}

}  // namespace fuzz_journal

#ifndef FUZZ_JOURNAL_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_journal::run_journal_input(data, size);
    return 0;
}
#endif
