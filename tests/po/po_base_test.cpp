// po_base_test.cpp - what po-import keeps of a team's work and of gettext's
// rules: each entry's base comment (kept by msgmerge and msgcat), the
// warning for a translation that replaces a message changed in the folder
// since the export, and msgfmt -c's newline rule as errors at their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "po_support.h"
#include "store/script.h"

namespace {

using namespace po_test;
using script_fixture::Files;

// Copies the string byte for byte, with no encoding step, so a UTF-8 string would pass through as
// its raw bytes.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds a set of four messages, records 0 to 3: 0100, 0101, 0102 and FFFF. Only 0101's text can
// be chosen, so a test can change that one message in the folder between an export and an import.
Files mill_set(const std::string& second = "The mill is closed.") {
    // Message 0102 ends in the NewLine byte, so its msgid ends in a newline; the newline cases for
    // 0102 depend on this.
    Bytes ends_in_newline = bytes("Goodbye");
    ends_in_newline.push_back(NewLine);
    return script_fixture::build({script_fixture::message(0x0100, bytes("Welcome to Brindle.")),
                                  script_fixture::message(0x0101, bytes(second)),
                                  script_fixture::message(0x0102, ends_in_newline),
                                  script_fixture::message(0xFFFF, bytes("The end."))});
}

// Reads the set back and returns one record's base text. Record k is the message at index k of
// mill_set's list, so export entry k+1 (entry 0 is the header) should carry base_of(f, k).
std::string base_of(const Files& f, size_t record) {
    return base_text(message_base(read_message_set(f.table, f.data, nullptr).records[record]));
}

// One entry as a translator's file holds it.
std::string entry(const std::string& base, const std::string& context, const std::string& msgid,
                  const std::string& msgstr) {
    // A blank line separates each entry from the one before it. An empty base leaves out the base
    // comment line, which is how an older file's entry looks.
    std::string e = "\n";
    if (!base.empty()) e += "#. base: " + base + "\n";
    return e + "msgctxt \"" + context + "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n";
}

// The header entry has an empty msgid; it declares UTF-8 so that a msgstr such as "Die Mühle" is
// read as UTF-8.
const char Header[] = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";

class PoBase : public ::testing::Test {
protected:
    romtool_test::ScratchDir scratch;
    fs::path dir() const { return scratch.path; }
    fs::path set_dir() const { return scratch.path / "set"; }
    void SetUp() override { use_utf8_locale(); }
    // Runs po-import on a file in the scratch directory, against the set folder; extra options
    // such as --strict go after --dir.
    RunResult po_import(const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"po-import", file, "--dir", set_dir().string()};
        args.insert(args.end(), more.begin(), more.end());
        return inktool(dir(), args);
    }
};

TEST_F(PoBase, EveryEntryCarriesItsBaseAndGettextsToolsKeepIt) {
    const Files f = mill_set();
    write_set(set_dir(), f);
    ASSERT_EQ(inktool(dir(), {"po-export", "-o", "a.po", "--dir", set_dir().string()}).exit_code, 0);
    const PoRead a = read_po(dir() / "a.po");
    // Five entries: the header, then one for each of the four messages.
    ASSERT_EQ(a.entries.size(), 5u);
    // Starts at 1 to skip the header; each entry's extracted comment must hold the base line of
    // its record, with the trailing newline.
    for (size_t k = 1; k < a.entries.size(); ++k)
        EXPECT_NE(a.entries[k].extracted.find("base: " + base_of(f, k - 1) + "\n"), std::string::npos)
            << a.entries[k].extracted;

    // msgcat copies a.po unchanged, and msgen makes fr.po, whose msgstr copies each msgid, to
    // serve as the old translation that msgmerge merges.
    ASSERT_EQ(gettext_tool(dir(), "msgcat", {"a.po", "-o", "cat.po"}).exit_code, 0);
    ASSERT_EQ(gettext_tool(dir(), "msgen", {"a.po", "-o", "fr.po"}).exit_code, 0);
    // msgmerge takes extracted comments from the reference a.po, so the base lines in merged.po
    // must match the export's exactly.
    const RunResult merged = gettext_tool(dir(), "msgmerge", {"--quiet", "fr.po", "a.po", "-o", "merged.po"});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    for (const char* file : {"cat.po", "merged.po"}) {
        SCOPED_TRACE(file);
        const PoRead b = read_po(dir() / file);
        ASSERT_EQ(b.entries.size(), a.entries.size());
        for (size_t k = 1; k < b.entries.size(); ++k) EXPECT_EQ(b.entries[k].extracted, a.entries[k].extracted);
    }

    // The base still works after msgmerge: the folder moves on, and the
    // merged file's translation of that message is warned of.
    write_set(set_dir(), mill_set("Le moulin est ferme."));
    // The folder's 0101 changed after the export, so merged.po's base for 0101 is stale. Without
    // --strict the import still succeeds and only warns.
    const RunResult r = po_import("merged.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("warning: message 0101: the folder's message changed since this file was exported"),
              std::string::npos)
        << r.err;
}

TEST_F(PoBase, ATranslationOverAMessageChangedSinceTheExportIsWarnedOf) {
    // The set as it was at export time; the bases written into the entries below come from it.
    const Files exported = mill_set();
    // Another translator's import changed message 0101 after the export.
    write_set(set_dir(), mill_set("Le moulin est ferme."));
    // Message 0102 has no entry, so base_of for FFFF takes record 3.
    const std::string po = std::string(Header) +
                           entry(base_of(exported, 0), "0100", "Welcome to Brindle.", "Willkommen in Brindle.") +
                           entry(base_of(exported, 1), "0101", "The mill is closed.", "Die Mühle ist zu.") +
                           entry(base_of(exported, 3), "FFFF", "The end.", "Ende.");
    write_text(dir() / "de.po", po);
    // The diagnostic points at the line of 0101's msgstr, not at its msgctxt or base comment.
    const uint32_t line = line_holding(po, "msgstr \"Die Mühle");

    // With --strict, the stale-base warning becomes an error: the exit code is 1, and the folder
    // keeps the changed 0101 text byte for byte.
    RunResult r = po_import("de.po", {"--strict"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("de.po:" + std::to_string(line) +
                         ": message 0101: the folder's message changed since this file was exported; this "
                         "translation replaces that change (the folder's text now: \"Le moulin est ferme.\")"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos);
    EXPECT_EQ(read_set(set_dir()).data, mill_set("Le moulin est ferme.").data);

    // Without --strict, the same file is taken. The warning appears on stderr at the same line,
    // and the summary on stdout counts the replaced message.
    r = po_import("de.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("de.po:" + std::to_string(line) + ": warning: message 0101: the folder's message changed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("message 0100"), std::string::npos) << r.err;   // unchanged in the folder
    EXPECT_NE(r.out.find("; 1 translation replaced a message changed in the folder since the export"),
              std::string::npos)
        << r.out;

    // Imported once more, the file changes nothing, and warns of nothing.
    r = po_import("de.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // An entry without a base (an older file) cannot be judged.
    write_text(dir() / "old.po", std::string(Header) + entry("", "0101", "The mill is closed.", "Moulin."));
    // Even under --strict the exit code is 0: with no base there is nothing to warn of, so strict
    // mode has nothing to turn into an error.
    r = po_import("old.po", {"--strict"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(PoBase, NewlinesAtEitherEndFollowMsgfmtCheck) {
    write_set(set_dir(), mill_set());
    struct Case {
        const char* context;
        const char* msgid;
        const char* msgstr;
        const char* error;   // nullptr: accepted
    };
    // The \\n here reaches the file as backslash-n, which gettext reads as a newline. Message 0102
    // is the only one whose text ends in one.
    const Case cases[] = {
        {"0100", "Welcome to Brindle.", "Willkommen in Brindle.\\n", "msgstr ends with a newline and msgid does not"},
        {"0100", "Welcome to Brindle.", "\\nWillkommen.", "msgstr begins with a newline and msgid does not"},
        {"0102", "Goodbye\\n", "Auf Wiedersehen", "msgid ends with a newline and msgstr does not"},
        {"0102", "Goodbye\\n", "Auf Wiedersehen\\n", nullptr},
        {"0100", "Welcome to Brindle.", "Willkommen\\nin Brindle.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msgstr);
        // An empty base leaves these entries without a base comment, so only the newline rule can
        // reject them.
        const std::string po = std::string(Header) + entry("", c.context, c.msgid, c.msgstr);
        write_text(dir() / "nl.po", po);
        const RunResult r = po_import("nl.po");
        if (!c.error) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            // An accepted case changed the folder; writing the original set back keeps the next
            // case's msgid matching the folder.
            write_set(set_dir(), mill_set());
            continue;
        }
        EXPECT_EQ(r.exit_code, 1);
        // The error belongs to the msgstr line, found by searching for its escaped text exactly as
        // written in the file.
        const uint32_t line = line_holding(po, "msgstr \"" + std::string(c.msgstr));
        EXPECT_NE(r.err.find("nl.po:" + std::to_string(line) + ": message " + c.context + ": " + c.error),
                  std::string::npos)
            << r.err;
        // An error means nothing is written: the folder's data stays byte-equal to the original
        // set.
        EXPECT_EQ(read_set(set_dir()).data, mill_set().data);
    }
}

}  // namespace
