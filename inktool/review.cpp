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
#include "review_csv.h"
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

//-----------------------------------------------------------------------------
// [SECTION] Reading the CSV
//-----------------------------------------------------------------------------
// The reader itself is review_csv.h.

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
