// review_csv.h - the reader of the review a proofreading sheet exports
// (id,box,state,comment; one row per box): inktool review reads it, and its
// fuzz target runs exactly this code. Plain data in, rows or a reason out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/script.h"

// The header the sheet writes, and what each row holds.
constexpr std::string_view ReviewHeader = "id,box,state,comment";
constexpr size_t ReviewFields = 4;
// A sheet has a row per box; no game has this many.
constexpr size_t MaxReviewRows = 1u << 20;

// RFC 4180: fields separated by commas, a field in double quotes may hold
// commas, line breaks and doubled quotes; lines end in CRLF or LF.

struct ReviewRow {
    uint32_t line = 0;   // where the row begins in the file
    std::string id, box, state, comment;
};

// Reads every row after the header; false with `why` (and its line) set.
inline bool read_review_csv(std::string_view text, std::vector<ReviewRow>& rows, std::string& why) {
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    if (text.substr(0, Bom.size()) == Bom) text.remove_prefix(Bom.size());
    size_t i = 0;
    uint32_t line = 1;
    bool header = true;
    while (i < text.size()) {
        std::vector<std::string> fields(1);
        const uint32_t row_line = line;
        bool in_quotes = false, row_done = false;
        while (i < text.size() && !row_done) {
            const char c = text[i++];
            if (in_quotes) {
                if (c == '"' && i < text.size() && text[i] == '"') fields.back() += '"', ++i;
                else if (c == '"') in_quotes = false;
                else {
                    if (c == '\n') ++line;
                    fields.back() += c;
                }
            } else if (c == '"' && fields.back().empty()) {
                in_quotes = true;
            } else if (c == ',') {
                fields.emplace_back();
            } else if (c == '\n') {
                ++line;
                row_done = true;
            } else if (c != '\r') {
                fields.back() += c;
            }
        }
        if (in_quotes) {
            why = "line " + std::to_string(row_line) + ": a quoted field is not closed";
            return false;
        }
        if (header) {
            std::string joined;
            for (size_t f = 0; f < fields.size(); ++f) joined += (f ? "," : "") + fields[f];
            if (joined != ReviewHeader) {
                why = "line 1 is '" + quoted_input(joined) + "', not '" + std::string(ReviewHeader) +
                      "': not a review exported from a proofreading sheet";
                return false;
            }
            header = false;
            continue;
        }
        if (fields.size() == 1 && fields[0].empty()) continue;   // a blank line
        if (fields.size() != ReviewFields) {
            why = "line " + std::to_string(row_line) + " has " + std::to_string(fields.size()) + " fields, not " +
                  std::to_string(ReviewFields) + " (" + std::string(ReviewHeader) + ")";
            return false;
        }
        if (rows.size() >= MaxReviewRows) {
            why = "more than " + std::to_string(MaxReviewRows) + " rows";
            return false;
        }
        rows.push_back({row_line, fields[0], fields[1], fields[2], fields[3]});
    }
    if (header) {
        why = "the file is empty: not a review exported from a proofreading sheet";
        return false;
    }
    return true;
}
