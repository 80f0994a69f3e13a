// fuzz_romcheck.cpp - libFuzzer target for what helper decides before it
// touches a file: how typed answers are split and read as numbers, and the
// ROM layout checks that refuse a run before anything is written.
//
// Each input is used twice:
//   - as console input: it is cut into pieces (their size set by byte 0, as
//     reads of a pipe would cut it), split into answers with the runs helper
//     uses, and every answer is read as a number. Tokens and numbers must
//     equal those of a plain split of the whole input and a digit-by-digit
//     reading in 128-bit arithmetic. Each piece lies in a buffer of its own
//     size, so a scan past its end is caught by AddressSanitizer.
//   - as ROM facts: start and end words, the ROM's length, the two file
//     lengths, each taken near the boundary it is checked against (or raw)
//     so that the edges are hit; the start word is taken near the header's
//     end, the words and both ends of the table too. Extract's and Inject's verdicts and the new
//     end word must equal a direct statement of the rules, computed without
//     any chance of wrapping.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "romtool/romcheck.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "romcheck property broken: %s\n", what);
    std::abort();
}

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    uint64_t bytes(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v = (v << 8) | byte();
        return v;
    }
};

//-----------------------------------------------------------------------------
// Answers
//-----------------------------------------------------------------------------

bool reference_blank(char c) { return c != '\0' && std::memchr(" \t\n\v\f\r", c, 6) != nullptr; }

std::vector<std::string> reference_tokens(const char* text, size_t size) {
    std::vector<std::string> tokens;
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (reference_blank(text[i])) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current.push_back(text[i]);
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

// Optional sign ('+' or '-', one only), then one or more decimal digits and
// nothing else. Out of range either way reads as LLONG_MAX.
Answer reference_answer(const std::string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        i++;
    }
    if (i == token.size()) return {};
    __int128 magnitude = 0;
    const __int128 cap = static_cast<__int128>(1) << 70;  // far past any long long
    for (; i < token.size(); i++) {
        if (token[i] < '0' || token[i] > '9') return {};
        if (magnitude < cap) magnitude = magnitude * 10 + (token[i] - '0');
    }
    __int128 value = negative ? -magnitude : magnitude;
    if (value > LLONG_MAX || value < LLONG_MIN) return {true, LLONG_MAX};
    return {true, static_cast<long long>(value)};
}

// Splits the input the way helper does: the runs of one piece continue into
// the next, as the buffer is refilled.
std::vector<std::string> helper_tokens(const uint8_t* data, size_t size, size_t piece) {
    std::vector<std::string> tokens;
    std::string current;
    bool in_token = false;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        std::unique_ptr<char[]> chunk(new char[n]);
        std::memcpy(chunk.get(), data + at, n);
        size_t pos = 0;
        while (pos < n) {
            if (in_token) {
                size_t t = token_run(chunk.get() + pos, n - pos);
                if (t > n - pos) fail("token_run past its piece");
                current.append(chunk.get() + pos, t);
                pos += t;
                if (pos < n) {
                    tokens.push_back(current);
                    current.clear();
                    in_token = false;
                }
            } else {
                size_t b = blank_run(chunk.get() + pos, n - pos);
                if (b > n - pos) fail("blank_run past its piece");
                pos += b;
                if (pos < n) in_token = true;
            }
        }
    }
    if (in_token) tokens.push_back(current);
    return tokens;
}

void check_answers(const uint8_t* data, size_t size) {
    size_t piece = size == 0 ? 1 : 1 + data[0] % 17;
    std::vector<std::string> got = helper_tokens(data, size, piece);
    std::vector<std::string> want = reference_tokens(reinterpret_cast<const char*>(data), size);
    if (got != want) fail("tokens differ from a plain split");
    for (const std::string& token : got) {
        if (token.empty()) fail("empty token");
        // A buffer of the token's own size: parse_answer must stay inside it.
        std::unique_ptr<char[]> copy(new char[token.size()]);
        std::memcpy(copy.get(), token.data(), token.size());
        Answer a = parse_answer(std::string_view(copy.get(), token.size()));
        Answer b = reference_answer(token);
        if (a.is_number != b.is_number) fail("answer read as a number where the rules say not, or the reverse");
        if (a.is_number && a.value != b.value) fail("answer read as the wrong number");
    }
    if (parse_answer(std::string_view()).is_number) fail("the empty answer is a number");
}

//-----------------------------------------------------------------------------
// ROM checks
//-----------------------------------------------------------------------------

// A value near `base` (a small signed step away), or a raw one.
uint64_t near(Reader& in, uint64_t base, int raw_bytes) {
    uint8_t how = in.byte();
    if (how & 0x80) return in.bytes(raw_bytes);
    int64_t delta = static_cast<int8_t>(in.byte());
    if (how & 0x40) delta *= 16;
    return base + static_cast<uint64_t>(delta);
}

// The data region [start, start + size rounded up to 16) must start at or
// past 0x1000 and share no byte with the words or the table.
bool reference_overlaps(__int128 start, __int128 size) {
    __int128 end = start + (size + 15) / 16 * 16;
    if (start < 0x1000) return true;
    bool words = start < end && start < 0x1A6D8 && 0x1A6D0 < end;
    bool table = start < end && start < 0xC5D0D8 + 36720 && 0xC5D0D8 < end;
    return words || table;
}

int reference_extract(__int128 rom, __int128 start, __int128 end) {
    if (rom < static_cast<__int128>(0xC5D0D8) + 36720 || rom < 0x1A6D8) return ExitRomTooShort;
    if (end < start) return ExitEndBelowStart;
    if (end > rom) return ExitRomTooShort;
    if (reference_overlaps(start, end - start)) return ExitDataOverlaps;
    return ExitDone;
}

int reference_inject(__int128 rom, __int128 start, __int128 end, __int128 table, __int128 data, __int128& new_end) {
    if (rom < static_cast<__int128>(0xC5D0D8) + 36720 || rom < 0x1A6D8) return ExitRomTooShort;
    if (end < start) return ExitEndBelowStart;
    if (table != 36720) return ExitTableSizeWrong;
    new_end = start + (data + 15) / 16 * 16;
    if (new_end > rom || new_end > 0xFFFFFFFF) return ExitDataTooLarge;
    if (reference_overlaps(start, data)) return ExitDataOverlaps;
    return ExitDone;
}

void check_rom_facts(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // The two words as they lie in the ROM, in a buffer of exactly 8 bytes.
    std::unique_ptr<unsigned char[]> words(new unsigned char[8]);
    for (int i = 0; i < 8; i++) words[i] = in.byte();
    uint32_t start = read_be32(words.get());
    uint32_t end = read_be32(words.get() + 4);
    if (start != ((uint32_t{words[0]} << 24) | (uint32_t{words[1]} << 16) | (uint32_t{words[2]} << 8) | words[3]))
        fail("start word misread");
    // The start near one of the edges the data region must keep clear of.
    constexpr uint64_t Edges[] = {0x1000, 0x1A6D0, 0x1A6D8, 0xC5D0D8, 0xC5D0D8 + 36720};
    if (uint8_t pick = in.byte(); pick & 1) start = static_cast<uint32_t>(near(in, Edges[(pick >> 1) % 5], 4));
    if (in.byte() & 1) end = static_cast<uint32_t>(near(in, start, 4));

    uint8_t which = in.byte() % 4;
    uint64_t base = which == 0 ? TableEnd : which == 1 ? end : which == 2 ? start + rounded_data_size(end - start) : 0;
    uint64_t rom_size = near(in, base, 8);
    uint64_t table_size = near(in, TableSize, 8);
    uint64_t data_size = near(in, uint64_t{end} - start, 8);

    int extract = check_extract(rom_size, start, end);
    if (extract != reference_extract(rom_size, start, end)) fail("extract verdict differs");
    int regions = check_rom_regions(rom_size, start, end);
    if (regions != ExitDone && regions != extract) fail("region verdict differs from extract's");

    uint64_t new_end = 0xDEADBEEF;
    __int128 want_end = 0;
    int inject = check_inject(rom_size, start, end, table_size, data_size, new_end);
    if (inject != reference_inject(rom_size, start, end, table_size, data_size, want_end)) fail("inject verdict differs");
    if (inject == ExitDone) {
        if (new_end != static_cast<uint64_t>(want_end)) fail("wrong new end word");
        if (new_end % DataAlignment != start % DataAlignment) fail("new end not on the data's alignment");
        if (new_end - start < data_size || new_end - start >= data_size + DataAlignment) fail("rounding not minimal");
    } else if (new_end != 0xDEADBEEF) {
        fail("a refused injection changed the new end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_answers(data, size);
    check_rom_facts(data, size);
    return 0;
}
