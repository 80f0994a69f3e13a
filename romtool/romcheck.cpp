// romcheck.cpp - answers and ROM checks for helper (see romcheck.h).

#include "romcheck.h"

#include <charconv>
#include <climits>
#include <system_error>

// Matches the six characters the C locale's isspace accepts, whatever locale the process runs in.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t blank_run(const char* bytes, size_t count) {
    size_t n = 0;
    while (n < count && is_blank(static_cast<unsigned char>(bytes[n]))) n++;
    return n;
}

// The complement of blank_run: a piece "ab cd" gives a token run of 2, then a blank run of 1 from
// there.
size_t token_run(const char* bytes, size_t count) {
    size_t n = 0;
    while (n < count && !is_blank(static_cast<unsigned char>(bytes[n]))) n++;
    return n;
}

// from_chars takes an optional '-' but no '+'; a typed "+2" is still 2.
Answer parse_answer(std::string_view token) {
    const char* first = token.data();
    const char* last = first + token.size();
    // A '+' followed by '-' is refused, so "+-5" is not read as -5; a lone "+" leaves nothing and
    // is refused too.
    if (first != last && *first == '+') {
        first++;
        if (first == last || *first == '-') return {};
    }
    long long value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // An empty token or trailing text such as "2x" is not a number; from_chars still consumes
    // every digit when out of range, so "99999999999999999999" reaches the next check.
    if (first == last || ptr != last) return {};
    if (ec == std::errc::result_out_of_range) return {true, LLONG_MAX};
    if (ec != std::errc{}) return {};
    return {true, value};
}

uint32_t read_be32(const unsigned char* p) {
    // Bytes 12 34 56 78 give 0x12345678, whatever the host's byte order.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int check_rom_regions(uint64_t rom_size, uint32_t start, uint32_t end) {
    if (rom_size < WordsEnd || rom_size < TableEnd) return ExitRomTooShort;
    if (end < start) return ExitEndBelowStart;
    return ExitDone;
}

uint64_t rounded_data_size(uint64_t data_size) {
    // Size 0 stays 0; a size one past a multiple of DataAlignment rises to the next multiple.
    return (data_size + DataAlignment - 1) / DataAlignment * DataAlignment;
}

static bool overlaps(uint64_t start, uint64_t end, uint64_t other_start, uint64_t other_end) {
    // Half-open ranges: regions that only touch, or an empty one, do not overlap.
    return start < end && start < other_end && other_start < end;
}

Overlap data_overlap(uint64_t start, uint64_t size) {
    const uint64_t end = start + size;
    // The first match wins, so the header is reported before the words or the table.
    if (start < HeaderEnd) return Overlap::Header;
    if (overlaps(start, end, StartWordOffset, WordsEnd)) return Overlap::Words;
    if (overlaps(start, end, TableOffset, TableEnd)) return Overlap::Table;
    return Overlap::None;
}

int check_extract(uint64_t rom_size, uint32_t start, uint32_t end) {
    if (int refused = check_rom_regions(rom_size, start, end); refused != ExitDone) return refused;
    if (end > rom_size) return ExitRomTooShort;
    if (data_overlap(start, rounded_data_size(uint64_t{end} - start)) != Overlap::None) return ExitDataOverlaps;
    return ExitDone;
}

int check_inject(uint64_t rom_size, uint32_t start, uint32_t end, uint64_t table_size, uint64_t data_size,
                 uint64_t& new_end) {
    if (int refused = check_rom_regions(rom_size, start, end); refused != ExitDone) return refused;
    if (table_size != TableSize) return ExitTableSizeWrong;
    // Beyond 2^32 the end word could not hold the end anyway; refusing first
    // also keeps the rounding below from wrapping.
    if (data_size > LargestWord) return ExitDataTooLarge;
    // The end word gets the rounded end, not start plus the data's length.
    uint64_t ends_at = uint64_t{start} + rounded_data_size(data_size);
    if (ends_at > rom_size || ends_at > LargestWord) return ExitDataTooLarge;
    if (data_overlap(start, ends_at - start) != Overlap::None) return ExitDataOverlaps;
    new_end = ends_at;
    return ExitDone;
}
