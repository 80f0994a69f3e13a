// The PO entries of a message set and their import (inktool/po_messages.h),
// in-process: contexts, comments, translations against a source set, and
// every outcome of an entry read back, with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "inktool/po_messages.h"
#include "store/script_fixture.h"

namespace {

using script_fixture::Bytes;
using script_fixture::Files;
using script_fixture::Message;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Record 0: a red box at the top with icon 0x10; 1: no text; 2 and 3 share
// the id 2000; 4: two boxes; 5: a record that shares record 4's offset; 6: a
// record whose offset lies past the data.
Message message(uint16_t id, const Bytes& text, const Bytes& header = script_fixture::plain_header()) {
    // Builds a Message; the default header is the fixture's plain header.
    Message m;
    m.id = id;
    m.text = text;
    m.header = header;
    return m;
}

Files fixture_files() {
    // Record 0's header; the export test below shows its comment as type Red, position Top, icon
    // 10, and a box with an icon allows narrower lines.
    const Message red = message(0x1000, bytes("Hello"), {0x09, 0x11, 0x10, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // The AddedBoxEnd byte splits this text into two boxes. Its header's comment reads icon: none,
    // so its lines may be 271 pixels wide rather than 231.
    const Message two_boxes = message(0x10AB, {'A', NewLine, 'B', AddedBoxEnd, 'C'},
                                      {0x0A, 0x05, 0xFE, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // build lays out records 0 to 4. Record 1 has empty text, and records 2 and 3 both have id
    // 2000.
    Files f = script_fixture::build(
        {red, message(0x1001, {}), message(0x2000, bytes("One")), message(0x2000, bytes("Two")), two_boxes});
    // The last four bytes of record 4's table entry, which hold its offset; record 5 copies them
    // so that it points at the same message.
    const Bytes shared(f.table.end() - 4, f.table.end());
    f.table.insert(f.table.end(), {0x10, 0xAC, 0, 0});
    f.table.insert(f.table.end(), shared.begin(), shared.end());
    // Eight bytes past the end of the data. It is written high byte first into the last three
    // bytes of record 6's entry, so record 6 has no message to read.
    const uint32_t past = static_cast<uint32_t>(f.data.size()) + 8;
    f.table.insert(f.table.end(), {0xFF, 0xFF, 0, 0, 0x08, uint8_t(past >> 16), uint8_t(past >> 8), uint8_t(past)});
    return f;
}

// Seven records, 0 to 6, read without a source set.
MessageSet fixture_set() {
    const Files f = fixture_files();
    return read_message_set(f.table, f.data, nullptr);
}

//-----------------------------------------------------------------------------
// Export
//-----------------------------------------------------------------------------

TEST(PoEntries, OneEntryPerMessageWithTextAndContextsThatNameOneRecordEach) {
    std::vector<PoEntry> entries;
    // An empty string means success; otherwise the call returns the reason, as the refusal test
    // shows.
    ASSERT_EQ(make_po_entries(fixture_set(), nullptr, entries), "");
    // Four entries for seven records: record 1 has no text, record 5 shares record 4's message and
    // record 6 has none, so none of those three gets an entry.
    ASSERT_EQ(entries.size(), 4u);
    // An id shared by several records takes its record index in brackets; an id held by one record
    // is just its four hex digits.
    const char* contexts[] = {"1000", "2000 [2]", "2000 [3]", "10AB"};
    // In the source, the box end shows as {box} followed by a newline, so A, NewLine, B, box end,
    // C reads as three lines.
    const char* sources[] = {"Hello", "One", "Two", "A\nB{box}\nC"};
    for (size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].context, contexts[k]);
        EXPECT_EQ(entries[k].source, sources[k]);
        EXPECT_EQ(entries[k].translation, "");
    }
    EXPECT_EQ(entries[0].comments, "type: Red; position: Top; icon: 10; boxes: 1\n");
    // A type or position with a name prints it, such as Red or Top; otherwise it prints as two hex
    // digits. An icon byte of 0xFE prints as none.
    EXPECT_EQ(entries[3].comments, "type: 0A; position: 05; icon: none; boxes: 2\n");
}

TEST(PoEntries, AgainstASourceSetTheTranslationIsTheTextWhereItDiffers) {
    const Files f = fixture_files();
    const MessageSet source = read_message_set(f.table, f.data, nullptr);
    MessageSet translated = source;
    translated.records[2].text = bytes("Uno");
    // Header byte 2 is the one the comments show as the icon; changing it here must not produce a
    // translation.
    translated.records[4].header[2] = 0x01;  // a header change is no translation
    std::vector<PoEntry> entries;
    ASSERT_EQ(make_po_entries(source, &translated, entries), "");
    ASSERT_EQ(entries.size(), 4u);
    // Entry 1 is record 2, because record 1 has no entry.
    EXPECT_EQ(entries[1].source, "One");
    EXPECT_EQ(entries[1].translation, "Uno");
    for (size_t k : {0u, 2u, 3u}) EXPECT_EQ(entries[k].translation, "") << k;
    EXPECT_EQ(entries[3].comments, "type: 0A; position: 05; icon: none; boxes: 2\n")
        << "the comments tell the source's box";
}

TEST(PoEntries, ASourceSetOfOtherRecordsIsRefused) {
    const MessageSet source = fixture_set();
    // Two ways a translated set can fail to match its source: one record fewer, and another id at
    // the same index. Each refusal names the counts or the ids in hex.
    MessageSet shorter = source;
    shorter.records.pop_back();
    MessageSet other_id = source;
    other_id.records[3].id = 0x2001;
    std::vector<PoEntry> entries;
    EXPECT_EQ(make_po_entries(source, &shorter, entries), "the translated set has 6 records, the source 7");
    EXPECT_EQ(make_po_entries(source, &other_id, entries),
              "record 3 has the id 2001 in the translated set and 2000 in the source");
}

//-----------------------------------------------------------------------------
// Import
//-----------------------------------------------------------------------------

PoInput entry(const std::string& context, const std::string& source, const std::string& translation,
              uint32_t line) {
    // An entry with a context and the file line where it starts; translation_lines stays empty
    // unless a test sets it.
    PoInput e;
    e.has_context = true;
    e.context = context;
    e.source = source;
    e.translation = translation;
    e.line = line;
    return e;
}

PoInput fuzzy(PoInput e) {
    e.fuzzy = true;
    return e;
}

PoInput without_context(PoInput e) {
    e.has_context = false;
    e.context.clear();
    return e;
}

PoInput plural(PoInput e) {
    e.plural = true;
    return e;
}

struct Expected {
    PoSeverity severity;
    uint32_t line;
    std::string text;   // a part of the diagnostic's text
};

struct ImportCase {
    const char* what;
    std::vector<PoInput> entries;
    bool ok;
    std::vector<Expected> diagnostics;   // all of them, in order
    std::vector<std::pair<uint32_t, std::string>> texts;   // records and their notation afterwards
    PoImportCounts counts;
};

// A W is 14 pixels here: 21 of them make 294, and the 18 used below make 252, over the 231 that a
// box with an icon shows.
const std::string Wide(21, 'W');   // 294 pixels: over the 271 of a box without icon

std::vector<ImportCase> import_cases() {
    // Each counts value is {applied, untranslated, fuzzy, unmatched}. Warnings skip only their own
    // entry, and the import succeeds. Errors return false and leave every text as it was, but
    // counts.applied still counts a good entry read before the error, as the unknown-tag case
    // shows.
    return {
        {"a translation", {entry("1000", "Hello", "Bonjour", 4)}, true, {}, {{0, "Bonjour"}, {2, "One"}}, {1, 0, 0, 0}},
        {"lower-case hex and blanks in the context", {entry(" 10ab ", "A\nB{box}\nC", "A\nB{box}\nD", 4)}, true, {},
         {{4, "A\nB{box}\nD"}}, {1, 0, 0, 0}},
        {"a shared id by its record", {entry("2000 [3]", "Two", "Deux", 4)}, true, {}, {{2, "One"}, {3, "Deux"}},
         {1, 0, 0, 0}},
        {"the header", {without_context(entry("", "", "Content-Type: text/plain; charset=UTF-8\n", 1))}, true, {},
         {}, {0, 0, 0, 0}},
        {"an untranslated entry", {entry("1000", "Hello", "", 4)}, true, {}, {{0, "Hello"}}, {0, 1, 0, 0}},
        {"a fuzzy entry", {fuzzy(entry("1000", "Hello", "Salut", 5))}, true,
         {{PoNote, 5, "message 1000: marked fuzzy; skipped"}}, {{0, "Hello"}}, {0, 0, 1, 0}},
        {"an unknown id", {entry("7777", "x", "y", 6), entry("1000", "Hello", "Bonjour", 9)}, true,
         {{PoWarning, 6, "no message 7777 in the message set; skipped"}}, {{0, "Bonjour"}}, {1, 0, 0, 1}},
        {"a shared id without its record", {entry("2000", "One", "Uno", 6)}, true,
         {{PoWarning, 6, "the id 2000 belongs to 2 records: msgctxt needs the record index, such as \"2000 [2]\""}},
         {{2, "One"}}, {0, 0, 0, 1}},
        {"a record of another id", {entry("1000 [2]", "One", "Uno", 6)}, true,
         {{PoWarning, 6, "no record 2 with the id 1000; skipped"}}, {{2, "One"}}, {0, 0, 0, 1}},
        {"a record without a message", {entry("FFFF", "x", "y", 6)}, true,
         {{PoWarning, 6, "record 6 (id FFFF) has no message in the data; skipped"}}, {}, {0, 0, 0, 1}},
        {"a record that shares its message", {entry("10AC", "x", "y", 6)}, true,
         {{PoWarning, 6, "record 5 (id 10AC) shares the message of the record before it; skipped"}},
         {{4, "A\nB{box}\nC"}}, {0, 0, 0, 1}},
        {"a context that is no id", {entry("greeting", "x", "y", 6)}, true,
         {{PoWarning, 6, "msgctxt \"greeting\" is not a message id"}}, {}, {0, 0, 0, 1}},
        {"no context", {without_context(entry("", "Hello", "Bonjour", 6))}, true,
         {{PoWarning, 6, "an entry without msgctxt names no message; skipped"}}, {{0, "Hello"}}, {0, 0, 0, 1}},
        {"plural forms", {plural(entry("1000", "Hello", "Bonjour", 6))}, true,
         {{PoWarning, 6, "an entry with plural forms is no message; skipped"}}, {{0, "Hello"}}, {0, 0, 0, 1}},
        // Errors: nothing of the set changes, the good entries included.
        {"an unknown tag", {entry("1000", "Hello", "Bonjour", 4), entry("10AB", "A", "A {purple}B", 8)}, false,
         {{PoError, 8, "message 10AB: unknown tag {purple} (nearest: {red}, {green}, {blue}; inktool names tags lists "
                                   "them)"}}, {{0, "Hello"}}, {1, 0, 0, 0}},
        {"a character outside the font", {entry("1000", "Hello", "Pr\xE2\x82\xAC", 4)}, false,
         {{PoError, 4, "message 1000: character '\xE2\x82\xAC' (U+20AC) is not in the game's font"}}, {{0, "Hello"}},
         {0, 0, 0, 0}},
        {"a sound code that would take the message's end in", {entry("1000", "Hello", "Hi{x1E}{x00}", 4)}, false,
         {{PoError, 4, "message 1000: this sound code lacks its second id byte"}}, {{0, "Hello"}}, {0, 0, 0, 0}},
        {"two entries for one record", {entry("1000", "Hello", "A", 4), entry("1000 [0]", "Hello", "B", 8)}, false,
         {{PoError, 8, "message 1000 [0]: a second entry for record 0 (the first is at line 4)"}}, {{0, "Hello"}},
         {1, 0, 0, 0}},
        // Warnings: the translation is taken.
        {"box ends and colours that differ in number", {entry("10AB", "A\nB{box}\nC", "{red}A B C", 4)}, true,
         {{PoWarning, 4, "message 10AB: 0 box ends in msgstr, 1 in msgid"},
          {PoWarning, 4, "message 10AB: 1 colour tags in msgstr, 0 in msgid"}},
         {{4, "{red}A B C"}}, {1, 0, 0, 0}},
        {"a line wider than a box without icon", {entry("10AB", "A\nB{box}\nC", "A{box}\nshort\n" + Wide, 4)}, true,
         {{PoWarning, 4, "message 10AB: line 2 of box 2 is 294 pixels wide; the box shows 271"}},
         {{4, "A{box}\nshort\n" + Wide}}, {1, 0, 0, 0}},
        {"the same line beside an icon", {entry("1000", "Hello", std::string(18, 'W'), 4)}, true,
         {{PoWarning, 4, "message 1000: line 1 of box 1 is 252 pixels wide; the box shows 231"}},
         {{0, std::string(18, 'W')}}, {1, 0, 0, 0}},
    };
}

// Texts are compared in the notation, so box ends read as {box} and colours as tags.
std::string notation_of(const MessageSet& set, uint32_t record) { return text_notation(set.records[record].text); }

// Counts records whose text bytes differ; at() throws if after has fewer records than before.
uint32_t changed_texts(const MessageSet& before, const MessageSet& after) {
    uint32_t n = 0;
    for (size_t k = 0; k < before.records.size(); ++k) n += before.records[k].text != after.records.at(k).text;
    return n;
}

TEST(PoImport, EveryKindOfEntry) {
    for (const ImportCase& c : import_cases()) {
        SCOPED_TRACE(c.what);
        MessageSet set = fixture_set();
        const MessageSet before = set;
        PoImportCounts counts;
        std::vector<PoDiagnostic> d;
        // Each case starts from a fresh fixture, and the return value says whether the set may be
        // written.
        EXPECT_EQ(apply_po_entries(c.entries, set, counts, d), c.ok);
        // The diagnostics must match in number and order, but each expected text need only be a
        // part of the actual one.
        ASSERT_EQ(d.size(), c.diagnostics.size());
        for (size_t k = 0; k < d.size(); ++k) {
            EXPECT_EQ(d[k].severity, c.diagnostics[k].severity) << d[k].text;
            EXPECT_EQ(d[k].line, c.diagnostics[k].line) << d[k].text;
            EXPECT_NE(d[k].text.find(c.diagnostics[k].text), std::string::npos) << d[k].text;
        }
        for (const auto& [record, text] : c.texts) EXPECT_EQ(notation_of(set, record), text) << "record " << record;
        // On failure no record's text may differ, not even one that a good entry in the same batch
        // translated.
        if (!c.ok) {
            EXPECT_EQ(changed_texts(before, set), 0u);
        }
        EXPECT_EQ(counts.applied, c.counts.applied);
        EXPECT_EQ(counts.untranslated, c.counts.untranslated);
        EXPECT_EQ(counts.fuzzy, c.counts.fuzzy);
        EXPECT_EQ(counts.unmatched, c.counts.unmatched);
    }
}

// --strict makes a line that does not fit an error (nothing is taken);
// --fold reads typographic characters as the font's, which without it are
// errors that name the option. Both count what they saw.
TEST(PoImport, StrictAndFold) {
    struct Case {
        const char* what;
        std::string translation;
        PoImportOptions options;
        bool ok;
        PoSeverity severity;
        std::string diagnostic;   // a part of the one diagnostic ("" for none)
        uint32_t unfit, folded;
        std::string text;         // of record 4 afterwards
    };
    const std::string five = "A\nB\nC\nD\nE";
    // Five characters the font lacks; the folded case counts 5, and its expected text shows what
    // each one became.
    const std::string curly = "It\xE2\x80\x99s\xC2\xA0\xE2\x80\x9C" "done\xE2\x80\x9D\xE2\x80\xA6";
    // Options are {strict, fold}: {true, false} stands for --strict, and {false, true} for --fold.
    const Case cases[] = {
        {"five lines", five, {}, true, PoWarning, "message 10AB: line 5 of box 1 is past the 4 lines the box shows", 1,
         0, five},
        {"five lines, strict", five, {true, false}, false, PoError, "line 5 of box 1 is past the 4 lines the box shows",
         1, 0, "A\nB{box}\nC"},
        {"a wide line, strict", Wide, {true, false}, false, PoError, "is 294 pixels wide; the box shows 271", 1, 0,
         "A\nB{box}\nC"},
        {"four short lines, strict", "A\nB\nC\nD", {true, false}, true, PoWarning, "", 0, 0, "A\nB\nC\nD"},
        {"typography without --fold", curly, {}, false, PoError,
         "character '\xE2\x80\x99' (U+2019) is not in the game's font (--fold reads it as ')", 0, 0,
         "A\nB{box}\nC"},
        {"typography folded", curly, {false, true}, true, PoWarning, "", 0, 5, "It's \"done\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageSet set = fixture_set();
        PoImportCounts counts;
        std::vector<PoDiagnostic> d;
        EXPECT_EQ(apply_po_entries({entry("10AB", "A\nB\nC", c.translation, 4)}, set, counts, d, c.options),
                  c.ok);
        if (c.diagnostic.empty()) {
            EXPECT_TRUE(d.empty()) << d[0].text;
        } else {
            ASSERT_FALSE(d.empty());
            EXPECT_EQ(d[0].severity, c.severity);
            EXPECT_EQ(d[0].line, 4u);
            EXPECT_NE(d[0].text.find(c.diagnostic), std::string::npos) << d[0].text;
        }
        // A line that does not fit counts in unfit whether the run is strict or not; under
        // --strict the text stays as the fixture had it.
        EXPECT_EQ(counts.unfit, c.unfit);
        EXPECT_EQ(counts.folded, c.folded);
        EXPECT_EQ(notation_of(set, 4), c.text);
    }
}

// A translation over several lines of the file: each fault on its own line,
// also where a line of the text is split over two lines of the file.
TEST(PoImport, FaultsAreReportedOnTheLineOfTheFileThatHoldsThem) {
    PoInput e = entry("10AB", "A\nB{box}\nC", "", 20);
    //             file line 21: "First\n"   22: "Sec"   23: "ond {bad}\n"   24: Wide
    e.translation = "First\nSecond {bad}\n" + Wide;
    e.translation_lines = {{20, 0}, {21, 0}, {22, 6}, {23, 9}, {24, 19}};
    MessageSet set = fixture_set();
    PoImportCounts counts;
    std::vector<PoDiagnostic> d;
    EXPECT_FALSE(apply_po_entries({e}, set, counts, d));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].line, 23u) << d[0].text;

    e.translation = "First\nSecond\n" + Wide;
    e.translation_lines = {{20, 0}, {21, 0}, {22, 6}, {23, 9}, {24, 13}};
    d.clear();
    EXPECT_TRUE(apply_po_entries({e}, set, counts, d));
    ASSERT_EQ(d.size(), 2u);   // box ends 0 against 1, on the first line; the wide line
    EXPECT_EQ(d[0].line, 21u) << d[0].text;
    EXPECT_EQ(d[1].line, 24u) << d[1].text;
    EXPECT_NE(d[1].text.find("line 3 of box 1"), std::string::npos) << d[1].text;
}

TEST(PoImport, ErrorsStopAtTheLimit) {
    std::vector<PoInput> entries;
    MessageSet set;
    // Ten more records than the error limit, each with an entry whose translation holds the
    // unknown tag {bad}, so every entry is an error.
    for (uint32_t k = 0; k < MaxScriptErrors + 10; ++k) {
        ScriptRecord r;
        r.index = k;
        r.id = static_cast<uint16_t>(0x3000 + k);
        r.text = bytes("x");
        set.records.push_back(r);
        char context[8];
        std::snprintf(context, sizeof context, "%04X", r.id);
        entries.push_back(entry(context, "x", "{bad}", 4 + 4 * k));
    }
    PoImportCounts counts;
    std::vector<PoDiagnostic> d;
    EXPECT_FALSE(apply_po_entries(entries, set, counts, d));
    // Only the first MaxScriptErrors errors are kept, then one note; the note's text shows the
    // limit is 50.
    ASSERT_EQ(d.size(), MaxScriptErrors + 1);
    for (uint32_t k = 0; k < MaxScriptErrors; ++k) EXPECT_EQ(d[k].severity, PoError) << d[k].text;
    EXPECT_EQ(d.back().severity, PoNote);
    EXPECT_EQ(d.back().text, "too many errors; stopped after the first 50");
}

//-----------------------------------------------------------------------------
// Places in the file
//-----------------------------------------------------------------------------

TEST(PoPlaces, EntriesAndTheLinesOfTheirTranslationsAreFound) {
    // Previous (#|) and obsolete (#~) lines are comments, not entries. The rest covers a context
    // split across strings, escapes, a continuation line, indentation, plural forms and CR LF
    // endings.
    const std::string file =
        "# a comment\n"                                        // 1
        "msgid \"\"\n"                                         // 2: the header
        "msgstr \"\"\n"                                        // 3
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"     // 4
        "\n"                                                   // 5
        "#. type: Black\n"                                     // 6
        "#| msgctxt \"0001\"\n"                                // 7: a previous context, a comment
        "#| msgid \"old\"\n"                                   // 8
        "msgctxt \"00\"\n"                                     // 9: a context split over two lines
        "\"01\"\n"                                             // 10
        "msgid \"a\"\n"                                        // 11
        "msgstr \"\"\n"                                        // 12
        "\"tab\\there \\\"quoted\\\" \\\\ \\101\\x42\\n\"\n"   // 13
        "  \"next\"\n"                                         // 14
        "\n"                                                   // 15
        "#~ msgctxt \"0002\"\n"                                // 16: obsolete
        "#~ msgid \"gone\"\n"                                  // 17
        "#~ msgstr \"weg\"\n"                                  // 18
        "\n"                                                   // 19
        "  msgid \"no context\"\n"                             // 20: indented
        "msgid_plural \"no contexts\"\n"                       // 21
        "msgstr[0] \"first\"\n"                                // 22
        "msgstr[1] \"second\"\n"                               // 23
        "\r\n"                                                 // 24
        "msgctxt \"0003\"\r\n"                                 // 25: a line ending in CR LF
        "msgid \"b\"\r\n"                                      // 26
        "msgstr \"crlf\"\r\n";                                 // 27
    const std::vector<PoLocation> found = locate_po_entries(file);
    ASSERT_EQ(found.size(), 4u);
    // An entry's line is that of its first keyword: msgid for the header and the plural entry,
    // msgctxt for the others.
    const uint32_t lines[] = {2, 9, 20, 25};
    // Escapes are decoded: octal \101 and hex \x42 give AB, and continued strings join with
    // nothing between. Of a plural entry, msgstr[0] is taken.
    const char* translations[] = {"Content-Type: text/plain; charset=UTF-8\n", "tab\there \"quoted\" \\ AB\nnext",
                                  "first", "crlf"};
    for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_EQ(found[k].line, lines[k]) << k;
        EXPECT_EQ(found[k].translation, translations[k]) << k;
    }
    ASSERT_EQ(found[1].translation_lines.size(), 3u);
    EXPECT_EQ(found[1].translation_lines[0].line, 12u);
    EXPECT_EQ(found[1].translation_lines[1].line, 13u);
    EXPECT_EQ(found[1].translation_lines[2].line, 14u);
    EXPECT_EQ(found[1].translation_lines[2].offset, std::string("tab\there \"quoted\" \\ AB\n").size());
}

TEST(PoPlaces, PlacesAreTakenOnlyWhereTheScanAgreesWithTheLibrary) {
    std::vector<PoLocation> found = locate_po_entries("msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"x\"\n\n"
                                                      "msgctxt \"2\"\nmsgid \"b\"\nmsgstr \"y\"\n");
    ASSERT_EQ(found.size(), 2u);
    std::vector<PoInput> entries = {entry("1", "a", "x", 0), entry("2", "b", "z", 0)};
    // Each entry takes its line from the scan, but it gets translation_lines only where its
    // translation matches the scanned one. Entry 2 reads z, not y.
    place_po_entries(entries, found);
    EXPECT_EQ(entries[0].line, 1u);
    EXPECT_EQ(entries[0].translation_lines.size(), 1u);
    EXPECT_EQ(entries[1].line, 5u);
    EXPECT_TRUE(entries[1].translation_lines.empty()) << "another translation than the library read";

    std::vector<PoInput> more = {entry("1", "a", "x", 0), entry("2", "b", "y", 0), entry("3", "c", "", 0)};
    // Three entries against two scanned places: no entry gets a place, and lines stay 0.
    place_po_entries(more, found);
    for (const PoInput& e : more) {
        EXPECT_EQ(e.line, 0u);
        EXPECT_TRUE(e.translation_lines.empty());
    }
}

}  // namespace
