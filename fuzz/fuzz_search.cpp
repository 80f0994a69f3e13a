// fuzz_search.cpp - libFuzzer target for search_messages: any table and data
// (offsets past the data, messages without 0xBF, sound codes cut off at the
// end, stray table bytes) and a search text of 5 to 20 characters. The
// results are checked against a plain second reading of the same rule, and
// ASan watches every read.
//
// Input layout:
//   byte 0      bits 0-3: text length - 5 (5 to 20 characters);
//               bit 6: rewrite the record offsets to ascending offsets inside
//               the data (so most records point at something real);
//               bit 7: take the text's bytes raw instead of as typed
//               characters (a 0 byte then ends the text early)
//   then        the text's bytes
//   then        table size (2 bytes, big-endian), cut to what follows
//   then        the table's bytes, then the data's bytes (the rest)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "panels/panels.h"
#include "store/store.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t MinText = 5;
constexpr uint32_t SearchWindow = 18;  // starts tried behind the header
constexpr uint8_t FirstTyped = 32, TypedCount = 95;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "search invariant broken: %s\n", what);
    std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t next() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
};

uint8_t upper(uint8_t b) { return b > 0x60 ? static_cast<uint8_t>(b - 0x20) : b; }

// The rule read the slow way: the message bytes from `s` on, with sound
// codes dropped and 0x01 read as a blank, must begin with the text. Bytes
// at or past the end of the data are not there. Returns 1 for a match,
// 2 when the comparison failed on a 0xBF, 0 otherwise.
int reference_compare(const Bytes& data, uint32_t s, const uint8_t* text, uint32_t n) {
    uint64_t pos = s;
    for (uint32_t k = 0; k < n; ++k) {
        while (pos < data.size() && data[pos] == SoundCode) pos += 3;
        if (pos >= data.size()) return 0;
        const uint8_t raw = data[pos++];
        const uint8_t seen = raw == 0x01 ? 0x20 : upper(raw);
        if (seen != text[k]) return raw == EndOfMessage ? 2 : 0;
    }
    return 1;
}

std::vector<uint32_t> reference_search(const Bytes& table, const Bytes& data, const uint8_t* text, uint32_t n) {
    std::vector<uint32_t> found;
    // Every whole record but the last, which ends the table; bytes after
    // the last whole record are no record at all.
    const size_t records_end = table.size() - table.size() % TableRecordSize;
    if (records_end < TableRecordSize) return found;
    const size_t searched = records_end - TableRecordSize;
    for (size_t e = 0; e < searched; e += TableRecordSize) {
        const uint32_t m = uint32_t(table[e + 5]) << 16 | uint32_t(table[e + 6]) << 8 | table[e + 7];
        for (uint32_t i = 0; i < SearchWindow; ++i) {
            const int r = reference_compare(data, m + MessageHeaderSize + i, text, n);
            if (r == 1) found.push_back(static_cast<uint32_t>(e));
            if (r != 0) break;
        }
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    Reader in{input, size};
    const uint8_t shape = in.next();
    const uint32_t length = MinText + (shape & 0x0F);
    const bool raw_text = shape & 0x80;
    const bool sorted_offsets = shape & 0x40;

    uint8_t text[SearchTextSize] = {};
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = in.next();
        text[i] = raw_text ? b : static_cast<uint8_t>(FirstTyped + b % TypedCount);
    }
    const uint32_t table_size = static_cast<uint32_t>(std::min<size_t>(uint32_t(in.next()) << 8 | in.next(), in.left));
    Bytes table(in.p, in.p + table_size);
    in.p += table_size;
    in.left -= table_size;
    const Bytes data(in.p, in.p + in.left);

    if (sorted_offsets && table.size() >= TableRecordSize) {
        std::vector<uint32_t> offsets;
        for (size_t r = 0; r + TableRecordSize <= table.size(); r += TableRecordSize)
            offsets.push_back((uint32_t(table[r + 6]) << 8 | table[r + 7]) % (data.size() + 1));
        std::sort(offsets.begin(), offsets.end());
        for (size_t k = 0; k < offsets.size(); ++k) {
            table[k * 8 + 5] = static_cast<uint8_t>(offsets[k] >> 16);
            table[k * 8 + 6] = static_cast<uint8_t>(offsets[k] >> 8);
            table[k * 8 + 7] = static_cast<uint8_t>(offsets[k]);
        }
    }

    load_message_bytes(table, data);
    std::memcpy(search.search_text, text, SearchTextSize);
    search.results.assign(3, 0xDEADBEEF);  // a previous search's list is replaced
    search_messages(search.search_text);

    // The field keeps the text folded to capitals and nothing else.
    uint32_t n = 0;
    while (n < SearchTextSize && text[n] != 0) ++n;
    for (uint32_t i = 0; i < SearchTextSize; ++i)
        if (search.search_text[i] != (i < n ? upper(text[i]) : text[i])) fail("search text not folded in place");

    const auto& results = search.results;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] % TableRecordSize != 0) fail("a result is not a record offset");
        if (uint64_t(results[i]) + 2 * TableRecordSize > table.size() - table.size() % TableRecordSize)
            fail("the last record or beyond listed");
        if (i > 0 && results[i] <= results[i - 1]) fail("results out of table order or listed twice");
    }
    if (results != reference_search(table, data, search.search_text, n)) fail("results differ from the rule");
    if (store.data_length != data.size() || store.MessageTable != table) fail("the search changed the store");
    return 0;
}
