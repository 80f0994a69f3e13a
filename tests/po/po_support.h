// po_support.h - what the PO tests share: a folder with a message set,
// inktool and gettext's tools run as processes, and PO files read back with
// gettext's own library (never with the code under test).
#pragma once

#include <gettext-po.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace po_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using romtool_test::RunResult;

// gettext's tools read and write the files' UTF-8 only in a UTF-8 locale
// (msgfilter would otherwise turn every letter outside ASCII into '?').
inline void use_utf8_locale() { setenv("LC_ALL", "C.UTF-8", 1); }

inline std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const fs::path p = fs::path(dirs.substr(from, to - from)) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
        from = to + 1;
    }
    return name;
}

inline RunResult run(const fs::path& cwd, std::vector<std::string> argv) {
    romtool_test::RunOptions o;
    o.argv = std::move(argv);
    o.cwd = cwd;
    o.stdin_dev_null = true;
    return romtool_test::run_program(o);
}

inline RunResult inktool(const fs::path& cwd, std::vector<std::string> args) {
    args.insert(args.begin(), INKTOOL_PATH);
    return run(cwd, std::move(args));
}

inline RunResult gettext_tool(const fs::path& cwd, const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), find_program(name));
    return run(cwd, std::move(args));
}

// A folder holding a message set's two files.
inline void write_set(const fs::path& dir, const script_fixture::Files& f) {
    fs::create_directories(dir);
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}

inline script_fixture::Files read_set(const fs::path& dir) {
    return {romtool_test::read_file(dir / TableFileName), romtool_test::read_file(dir / DataFileName)};
}

// One entry of a PO file as gettext's library reads it.
struct Entry {
    std::string context;
    std::string msgid;
    std::string msgstr;
    std::string extracted;
    bool fuzzy = false;
    bool obsolete = false;
};

struct PoRead {
    std::vector<Entry> entries;    // the header first
    std::string header;
    int problems = 0;
};

inline int& po_read_problems() {
    static int n = 0;
    return n;
}
inline void count_problem(int, po_message_t, const char*, size_t, size_t, int, const char*) { ++po_read_problems(); }
inline void count_problem2(int, po_message_t, const char*, size_t, size_t, int, const char*, po_message_t,
                           const char*, size_t, size_t, int, const char*) {
    ++po_read_problems();
}

// Reads a PO file whole; a file with errors fails the test. (A fatal report
// never comes for reading: the library reports errors and returns.)
inline PoRead read_po(const fs::path& path) {
    static const po_xerror_handler handler = {count_problem, count_problem2};
    po_read_problems() = 0;
    PoRead r;
    po_file_t file = po_file_read(path.c_str(), &handler);
    r.problems = po_read_problems();
    EXPECT_NE(file, nullptr) << path;
    EXPECT_EQ(r.problems, 0) << path;
    if (!file) return r;
    if (const char* h = po_file_domain_header(file, nullptr)) r.header = h;
    po_message_iterator_t it = po_message_iterator(file, nullptr);
    while (po_message_t m = po_next_message(it)) {
        Entry e;
        if (const char* c = po_message_msgctxt(m)) e.context = c;
        e.msgid = po_message_msgid(m);
        e.msgstr = po_message_msgstr(m);
        e.extracted = po_message_extracted_comments(m);
        e.fuzzy = po_message_is_fuzzy(m) != 0;
        e.obsolete = po_message_is_obsolete(m) != 0;
        r.entries.push_back(std::move(e));
    }
    po_message_iterator_free(it);
    po_file_free(file);
    return r;
}

inline std::string read_text(const fs::path& p) {
    const Bytes b = romtool_test::read_file(p);
    return std::string(b.begin(), b.end());
}

inline void write_text(const fs::path& p, const std::string& s) {
    romtool_test::write_file(p, Bytes(s.begin(), s.end()));
}

// The 1-based line of `text` that holds `needle` first (0 when none).
inline uint32_t line_holding(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    uint32_t line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return line;
}

}  // namespace po_test
