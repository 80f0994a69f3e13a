// review.cpp - inktool review: reads the CSV that the proofreading sheet's
// "Export review" button writes (id,box,state,comment; one row per box) and
// lists every box that is not yet approved, so the translator knows what
// is left. With --dir, each such box's text in that folder follows it.
//
// Index
//   [SECTION] Usage and limits
//   [SECTION] Reading the CSV
//   [SECTION] review
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inktool.h"
#include "preview_names.h"
#include "store/script.h"
#include "store/text_fit.h"

//-----------------------------------------------------------------------------
// [SECTION] Usage and limits
//-----------------------------------------------------------------------------

static const char ReviewUsage[] =
    "usage: inktool review FILE.csv [--dir DIR]\n"
    "Reads the review exported from a proofreading sheet (inktool preview's\n"
    "index.html, \"Export review\") and lists every box that is not approved:\n"
    "those marked needs work, with their comment, and those not reviewed.\n"
    "With --dir, the box's text in DIR follows each. Exit status 0 when every\n"
    "box is approved, 1 when some are not.\n";

// The header the sheet writes, and what each row holds.
constexpr std::string_view ReviewHeader = "id,box,state,comment";
constexpr size_t ReviewFields = 4;
// A sheet has a row per box; no game has this many.
constexpr size_t MaxReviewRows = 1u << 20;

//-----------------------------------------------------------------------------
// [SECTION] Reading the CSV
//-----------------------------------------------------------------------------
// RFC 4180: fields separated by commas, a field in double quotes may hold
// commas, line breaks and doubled quotes; lines end in CRLF or LF.

struct ReviewRow {
    uint32_t line = 0;   // where the row begins in the file
    std::string id, box, state, comment;
};

// Reads every row after the header; false with `why` (and its line) set.
static bool read_review_csv(std::string_view text, std::vector<ReviewRow>& rows, std::string& why) {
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

// One line for a text on the list: line breaks as " / ".
static std::string one_line(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += " / ";
        else if (c != '\r') out += c;
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] review
//-----------------------------------------------------------------------------

int command_review(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesDir, ReviewUsage, 1, "review takes one CSV file", a);
    if (done != GoOn) return done;
    const std::string& path = a.operands[0];
    Bytes bytes;
    std::string why;
    if (!read_file(path, bytes, why)) {
        std::fprintf(stderr, "inktool: cannot read %s: %s\n", path.c_str(), why.c_str());
        return ExitFiles;
    }
    std::vector<ReviewRow> rows;
    if (!read_review_csv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), rows, why)) {
        std::fprintf(stderr, "inktool: %s: %s\n", path.c_str(), why.c_str());
        return ExitProblems;
    }

    // With a folder: the message of each name, as the sheet names them.
    MessageSet set;
    std::vector<std::string> names;
    bool with_dir = false;
    for (int i = 0; i < argc; ++i) with_dir = with_dir || std::string_view(argv[i]).substr(0, 5) == "--dir";
    if (with_dir) {
        MessageFiles files;
        if (!read_message_files(a.dir, files)) return ExitFiles;
        set = read_message_set(files.table, files.data, nullptr);
        names = preview_names(set);
    }
    const auto box_text = [&](const ReviewRow& row, std::string& text) {
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k] != row.id) continue;
            const std::vector<TextBox> cut = split_boxes(set.records[k].text);
            const size_t b = std::strtoul(row.box.c_str(), nullptr, 10);
            if (b < 1 || b > cut.size()) return false;
            const std::vector<uint8_t>& t = set.records[k].text;
            const size_t end = b < cut.size() ? cut[b].begin : t.size();
            text.clear();
            append_text_notation(text, t.data() + cut[b - 1].begin, end - cut[b - 1].begin);
            return true;
        }
        return false;
    };

    size_t approved = 0, needs_work = 0, unreviewed = 0;
    for (const ReviewRow& row : rows) {
        if (row.state == "approved") {
            ++approved;
            continue;
        }
        const bool marked = row.state == "needs work";
        ++(marked ? needs_work : unreviewed);
        std::printf("%s box %s: %s", row.id.c_str(), row.box.c_str(),
                    marked ? "needs work" : row.state.empty() ? "not reviewed" : ("'" + row.state + "'").c_str());
        if (!row.comment.empty()) std::printf(": %s", one_line(row.comment).c_str());
        std::putchar('\n');
        if (!with_dir) continue;
        std::string text;
        if (box_text(row, text)) std::printf("    %s\n", one_line(text).c_str());
        else std::printf("    (no such box in %s)\n", a.dir.c_str());
    }
    std::printf("%zu of %zu boxes approved; %zu need work, %zu not reviewed\n", approved, rows.size(), needs_work,
                unreviewed);
    return approved == rows.size() ? ExitOk : ExitProblems;
}
