// script_internal.h - small text helpers shared by the script files
// (script_text.cpp, script_set.cpp, script_write.cpp, script_read.cpp,
// script_layout.cpp). Not part of the store's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/message_format.h"
#include "format/notation.h"
#include "script.h"

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly `digits` hex digits, nothing else.
inline bool parse_hex_exact(std::string_view s, size_t digits, uint32_t& value) {
    if (s.size() != digits) return false;
    value = 0;
    for (char c : s) {
        const int v = hex_value(c);
        if (v < 0) return false;
        value = value << 4 | static_cast<uint32_t>(v);
    }
    return true;
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Code points in s[from, to): how far a column moves over those bytes.
inline uint32_t count_code_points(std::string_view s, size_t from, size_t to) {
    uint32_t n = 0;
    for (size_t i = from; i < to; ++i)
        if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// Upper-case hex, at least `digits` digits: the writer calls this for
// every header value, so it avoids the formatted-output machinery.
inline void append_hex(std::string& out, uint32_t v, int digits) {
    static const char Digits[] = "0123456789ABCDEF";
    int n = 1;
    while (n < 8 && (v >> (4 * n)) != 0) ++n;
    if (n < digits) n = digits;
    for (int i = n - 1; i >= 0; --i) out += Digits[(v >> (4 * i)) & 0x0F];
}

inline std::string hex_text(uint32_t v, int digits) {
    std::string s;
    append_hex(s, v, digits);
    return s;
}


// One to `max_digits` hex digits, nothing else.
inline bool parse_hex_up_to(std::string_view s, size_t max_digits, uint32_t& value) {
    if (s.empty() || s.size() > max_digits) return false;
    return parse_hex_exact(s, s.size(), value);
}

// Where the box-end rule finds the end of the message whose text starts at
// `from`: the position of its 0xBF. Looks no further than `limit`; returns
// a position at or past `limit` when the walk finds none. With
// `end_follows`, the bytes are a text whose 0xBF is still to be added:
// position `limit` reads as that 0xBF.
inline size_t scan_message_end(const uint8_t* d, size_t from, size_t limit, bool end_follows = false) {
    const auto at = [&](uint64_t k) -> int {
        if (k < limit) return d[k];
        return end_follows && k == limit ? EndOfMessage : NoByte;
    };
    uint64_t j = from;
    while (j < limit || (end_follows && j == limit)) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::MessageEnd) return static_cast<size_t>(step.next);
        j = step.next;
    }
    return static_cast<size_t>(j);
}

// Where the box-end rule finds a message's end from a text position of one
// data, the walk bounded by `limit` (one past the data's last 0xBF: no walk
// finds an end past it). A walk that finds no end has walked to `limit`, and
// so would every walk that steps on one of its positions: those are marked,
// and a later walk that reaches one stops there. Records into a message
// without an end, however many, then cost one walk of it.
//
// Invariant: failed[p] is set only for a position from which the walk finds
// no end; the marked positions of two walks never overlap, so all the walks
// that find no end step on each byte at most once.
struct MessageEnds {
    const uint8_t* data = nullptr;
    size_t limit = 0;
    std::vector<bool> failed;   // empty until a walk fails: most sets never need it

    MessageEnds(const std::vector<uint8_t>& bytes, size_t walk_limit) : data(bytes.data()), limit(walk_limit) {}

    // The 0xBF's position, or `limit` when the walk from `from` finds none.
    // The same answer as scan_message_end(data, from, limit).
    size_t end_from(size_t from) {
        const auto at = [&](uint64_t k) -> int { return k < limit ? data[k] : NoByte; };
        uint64_t j = from;
        if (failed.empty()) {
            while (j < limit) {
                const BoxStep step = box_step(at, j);
                if (step.kind == BoxStepKind::MessageEnd) return static_cast<size_t>(step.next);
                j = step.next;
            }
            failed.assign(limit, false);
            j = from;
        }
        while (j < limit && !failed[j]) {
            const BoxStep step = box_step(at, j);
            if (step.kind == BoxStepKind::MessageEnd) return static_cast<size_t>(step.next);
            j = step.next;
        }
        // No end: the same steps again, marking each.
        for (uint64_t k = from; k < limit && !failed[k]; k = box_step(at, k).next) failed[k] = true;
        return limit;
    }
};

// The offset of record k of a whole table.
inline uint32_t record_offset(const std::vector<uint8_t>& table, size_t k) { return record_offset_at(table.data(), k); }

inline std::string offset_text(uint64_t offset) { return "0x" + hex_text(static_cast<uint32_t>(offset), 6); }

inline std::string record_label(const ScriptRecord& r) { return "record " + std::to_string(r.index); }

// "record 4 is" or "records 4 to 9 are".
inline std::string record_range(size_t first, size_t last) {
    if (first == last) return "record " + std::to_string(first) + " is";
    return "records " + std::to_string(first) + " to " + std::to_string(last) + " are";
}
