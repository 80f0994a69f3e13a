// xliff-export, xliff-import and font: the reader on bad and odd documents
// (each fault on its line), the units' room and flags by box type and icon,
// the import's all-or-nothing writing through po-import's checks, a 100 MB
// file in bounded memory, and the font file inktool writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "format/notation.h"
#include "format/tables.h"
#include "inktool/xliff_messages.h"
#include "romtool/romtool_support.h"
#include "store/script.h"
#include "store/script_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using romtool_test::RunResult;
using script_fixture::Files;
using script_fixture::Message;


// Fills only the id, the text and the header's type and icon bytes; every other header byte keeps
// what a default Message holds. The defaults 0x00 and 0xFE are the ones the fixture's first
// message relies on.
Message message(uint16_t id, Bytes text, uint8_t type = 0x00, uint8_t icon = 0xFE) {
    Message m;
    m.id = id;
    m.text = std::move(text);
    m.header[HeaderTypeByte] = type;
    m.header[HeaderIconByte] = icon;
    return m;
}

// A black box without icon (271 pixels), a paper box with an icon (255), a
// black box with an icon (231), with colours, a button, the face, a box end.
Files fixture() {
    // Message 0x0102 holds an AddedBoxEnd, so it draws two boxes; the export test checks this as
    // "boxes: 2" with two preview names.
    return script_fixture::build({
        message(0x0100, Bytes{'H', 'e', 'l', 'l', 'o', ' ', 0x01, 'W', 'o', 'r', 'l', 'd', 0x00, '!'}),
        message(0x0101, Bytes{'P', 'r', 'e', 's', 's', ' ', 0xB0, NewLine, FaceGlyph, 'B', 'r', 'i', 'n', 'd', 'l', 'e'},
                0x0D, 0x10),
        message(0x0102, Bytes{'O', 'n', 'e', AddedBoxEnd, 'T', 'w', 'o'}, 0x00, 0x10),
    });
}

// A scratch folder for one test: the table and data files go in its "set" subfolder, while XLIFF
// files and inktool's output go in its root.
struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) {
        // The process id in the name keeps test processes that run at once apart. remove_all
        // clears what an earlier run may have left behind if it never reached the destructor.
        dir = fs::temp_directory_path() / ("inkwright-xliff-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "set");
    }
    // Removes everything, including the files inktool wrote, so no test sees another's output.
    ~Folder() { fs::remove_all(dir); }
    fs::path set() const { return dir / "set"; }
    void write_set(const Files& f) const {
        romtool_test::write_file(set() / TableFileName, f.table);
        romtool_test::write_file(set() / DataFileName, f.data);
    }
    // Returns the table first, then the data, in the order that Files is built from.
    Files read_set() const {
        return {romtool_test::read_file(set() / TableFileName), romtool_test::read_file(set() / DataFileName)};
    }
    // Binary mode writes the text byte for byte, so a document's line breaks and its line numbers
    // reach inktool as given.
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

// True under AddressSanitizer, whether GCC's macro or Clang's __has_feature reports it. Only the
// memory bound of the 100 MB test depends on it.
constexpr bool sanitizer_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Puts the built binary in front as argv[0] and runs it in cwd. stdin comes from /dev/null, so a
// command that reads input gets end of file instead of hanging the test.
RunResult inktool(const fs::path& cwd, std::vector<std::string> args) {
    args.insert(args.begin(), INKTOOL_PATH);
    romtool_test::RunOptions o;
    o.argv = std::move(args);
    o.cwd = cwd;
    o.stdin_dev_null = true;
    return romtool_test::run_program(o);
}

// The line of `text` that holds `needle` (1 for the first), 0 if none.
uint32_t line_of(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    // Counts the newlines before the first match. For example, a needle on the third line has two
    // newlines in front of it, which gives 1 + 2 = 3.
    return 1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

const std::string Head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                   // 1
    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"     // 2
    "<file original=\"x\" source-language=\"en\" datatype=\"plaintext\"><body>\n";  // 3
const std::string Tail = "</body></file></xliff>\n";

// Each unit is one line ending in a newline, so each call adds exactly one line to a document. The
// default target state marks the target ready for import.
std::string unit(const std::string& id, const std::string& source, const std::string& target,
                 const std::string& target_attrs = " state=\"translated\"") {
    return "<trans-unit id=\"" + id + "\"><source>" + source + "</source><target" + target_attrs + ">" + target +
           "</target></trans-unit>\n";
}

//-----------------------------------------------------------------------------
// The reader
//-----------------------------------------------------------------------------

struct BadCase {
    const char* name;
    std::string document;
    // The line that the single error must report.
    uint32_t line;
    // A piece of text that the error's message must contain somewhere.
    const char* says;
};

TEST(XliffReader, EveryBadDocumentIsOneErrorOnItsLine) {
    const std::vector<BadCase> cases = {
        {"not XML", "this is no XML\n", 1, "not well-formed XML"},
        {"empty", "", 1, "not well-formed XML"},
        {"cut short", Head + unit("0100", "a", "b") + "<trans-unit id=\"0101\">\n", 6, "not well-formed XML"},
        {"another root", "<?xml version=\"1.0\"?>\n<html/>\n", 2, "root element is <html>"},
        {"XLIFF 2.0", "<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:2.0\">\n</xliff>\n", 1,
         "not an XLIFF document"},
        {"version 1.1", "\n<xliff version=\"1.1\"></xliff>\n", 2, "XLIFF version \"1.1\"; inktool reads XLIFF 1.2"},
        {"a unit twice", Head + unit("0100", "a", "b") + unit("0101", "a", "b") + unit("0100", "a", "c") + Tail, 6,
         "a second trans-unit with the id \"0100\" (the first is at line 4)"},
        {"markup in a target", Head + "\n" + unit("0100", "a", "x <g id=\"1\">y</g>") + Tail, 5,
         "markup <g> in a target"},
        {"a unit without id", Head + "<trans-unit><source>a</source></trans-unit>\n" + Tail, 4,
         "a trans-unit without an id"},
        {"two targets", Head + "<trans-unit id=\"0100\"><source>a</source>\n<target>b</target><target>c</target>"
                               "</trans-unit>\n" + Tail,
         5, "a second target"},
        {"a base note that is no base",
         Head + "<trans-unit id=\"0100\"><source>a</source>\n<note from=\"inkwright-base\">5C0FFEE</note>"
                "</trans-unit>\n" + Tail,
         5, "the base note of trans-unit \"0100\" is \"5C0FFEE\", not eight hex digits"},
        {"two base notes", Head + "<trans-unit id=\"0100\"><source>a</source><note from=\"inkwright-base\">"
                                  "5C0FFEE1</note>\n<note from=\"inkwright-base\">5C0FFEE1</note></trans-unit>\n" + Tail,
         5, "a second base note in trans-unit \"0100\""},
        {"markup in a base note", Head + "<trans-unit id=\"0100\"><source>a</source>\n<note from=\"inkwright-base\">"
                                         "<b>5C0FFEE1</b></note></trans-unit>\n" + Tail,
         5, "markup <b> in a base note"},
        {"a DOCTYPE with entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
         "<xliff version=\"1.2\"/>\n",
         2, "a DOCTYPE"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const XliffRead r = read_xliff(c.document);
        // An ASSERT inside the loop returns from the whole test, so the cases after a wrong error
        // count are not checked.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].severity, PoError);
        EXPECT_EQ(r.errors[0].line, c.line);
        EXPECT_NE(r.errors[0].text.find(c.says), std::string::npos) << r.errors[0].text;
        // A document with a fault yields no entries at all, not even the units that were read
        // before the fault.
        EXPECT_TRUE(r.entries.empty());
    }
}

TEST(XliffReader, OnlyTargetsMarkedTranslatedAreReady) {
    struct Case {
        std::string unit_attrs, target_attrs;
        bool fuzzy;
    };
    // Ready states are translated, final and signed-off. approved="yes" on the unit also counts,
    // even over state="new". A missing state, needs-review-translation, new, and approved="no"
    // without a state all count as fuzzy.
    const std::vector<Case> cases = {
        {"", " state=\"translated\"", false},  {"", " state=\"final\"", false},
        {"", " state=\"signed-off\"", false},  {" approved=\"yes\"", "", false},
        {" approved=\"yes\"", " state=\"new\"", false},
        {"", "", true},                         {"", " state=\"needs-review-translation\"", true},
        {"", " state=\"new\"", true},           {" approved=\"no\"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit_attrs + c.target_attrs);
        const std::string doc = Head + "<trans-unit id=\"0100\"" + c.unit_attrs + "><source>a</source><target" +
                                c.target_attrs + ">b</target></trans-unit>\n" + Tail;
        const XliffRead r = read_xliff(doc);
        // The streamed errors[0] is only evaluated when the assertion fails, that is, when there
        // is an error to show.
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(r.entries[0].fuzzy, c.fuzzy);
        EXPECT_EQ(r.entries[0].translation, "b");
    }
    // No target at all: untranslated, not fuzzy.
    const XliffRead r = read_xliff(Head + "<trans-unit id=\"0100\"><source>a</source></trans-unit>\n" + Tail);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_FALSE(r.entries[0].fuzzy);
    EXPECT_TRUE(r.entries[0].translation.empty());
}

TEST(XliffReader, TextsComeBackWithTheirLinesAndEscapes) {
    // A prefixed namespace, a CRLF file, escapes, alt-trans texts that are
    // not the unit's, and a target over three lines.
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<x:xliff version=\"1.2\" xmlns:x=\"urn:oasis:names:tc:xliff:document:1.2\"><x:file><x:body>\r\n"
        "<x:trans-unit id=\"0100\" approved=\"yes\"><x:source>a &amp; b</x:source>\r\n"
        "<x:target>first &lt;&#233;&gt;\r\nsecond\r\nthird</x:target>\r\n"
        "<x:alt-trans><x:source>other</x:source><x:target>other</x:target></x:alt-trans>\r\n"
        "</x:trans-unit></x:body></x:file></x:xliff>\r\n";
    // Three things are checked here: the "x:" prefix is accepted, each CRLF becomes one "\n", and
    // the alt-trans source and target are not taken as the unit's own.
    const XliffRead r = read_xliff(doc);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    ASSERT_EQ(r.entries.size(), 1u);
    const PoInput& e = r.entries[0];
    EXPECT_EQ(e.context, "0100");
    EXPECT_EQ(e.source, "a & b");
    // The reader decodes &#233; to its UTF-8 bytes C3 A9 and resolves &lt; and &gt;.
    EXPECT_EQ(e.translation, "first <\xC3\xA9>\nsecond\nthird");
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(translation_line(e, 0), 4u);
    EXPECT_EQ(translation_line(e, e.translation.find("second")), 5u);
    EXPECT_EQ(translation_line(e, e.translation.find("third")), 6u);
}

TEST(XliffReader, TheBaseNoteIsReadAndOtherNotesAreNot) {
    const std::string doc = Head +
                            "<trans-unit id=\"0100\"><source>a</source><note>base: 11111111</note>"
                            "<note from=\"translator\">22222222</note>\n"
                            "<note from=\"inkwright-base\">\n  5c0ffee1\n</note></trans-unit>\n" +
                            "<trans-unit id=\"0101\"><source>b</source><note>x</note></trans-unit>\n" + Tail;
    // Only a note with from="inkwright-base" counts. Its text is trimmed of whitespace and read as
    // hex in either case, so "\n  5c0ffee1\n" gives 0x5C0FFEE1.
    const XliffRead r = read_xliff(doc);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_TRUE(r.entries[0].has_base);
    EXPECT_EQ(r.entries[0].base, 0x5C0FFEE1u);
    EXPECT_FALSE(r.entries[1].has_base);
}

TEST(XliffWriter, TagsFlagsAndWhatTheyDraw) {
    // "{{a}}" is not a tag, and the repeated {red} is listed once, in the order of first
    // appearance.
    EXPECT_EQ(notation_tags("{{a}} {red}x{A}{red} {box:10}"), (std::vector<std::string>{"{red}", "{A}", "{box:10}"}));
    EXPECT_EQ(drawn_text_of_tag("{red}"), "");
    EXPECT_EQ(drawn_text_of_tag("{box}"), "");
    EXPECT_EQ(drawn_text_of_tag("{A}"), "\xEE\x82\xB0");     // U+E0B0
    EXPECT_EQ(drawn_text_of_tag("{face}"), "\xEE\x80\x96");  // U+E016
    // The box width goes into max-size with 4 after it. A quote inside a tag is escaped with a
    // backslash. In replacements, each tag is paired with an empty string.
    EXPECT_EQ(xliff_flags(271, {"{red}", "{sound:a \"b\"}"}),
              "max-size:271:4, font-family:Inkwright, font-size:16, placeholders:\"{red}\":\"{sound:a \\\"b\\\"}\", "
              "replacements:\"{red}\":\"\":\"{sound:a \\\"b\\\"}\":\"\"");
    // Every glyph byte draws a character of its own, and the face too.
    std::vector<uint32_t> seen;
    // Sorting and then adjacent_find proves that no two glyph bytes, the face included, map to the
    // same code point. The smallest of them is 0x20.
    for (uint32_t b = FirstGlyphByte; b <= LastGlyphByte; ++b) seen.push_back(drawn_code_point(uint8_t(b)));
    seen.push_back(drawn_code_point(FaceGlyph));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.front(), 0x20u);
    // NewLine draws no character, so it maps to 0.
    EXPECT_EQ(drawn_code_point(NewLine), 0u);
}

//-----------------------------------------------------------------------------
// The commands
//-----------------------------------------------------------------------------

TEST(XliffCommands, ExportGivesEachUnitItsBoxRoomAndTags) {
    Folder f("export");
    f.write_set(fixture());
    const RunResult r = inktool(f.dir, {"xliff-export", "--dir", "set", "-o", "out.xlf"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string doc = romtool_test::text_of(romtool_test::read_file(f.dir / "out.xlf"));
    const XliffRead back = read_xliff(doc);
    ASSERT_TRUE(back.errors.empty());
    ASSERT_EQ(back.entries.size(), 3u);
    // The colour bytes 0x01 and 0x00 come back as the tags {red} and {default}.
    EXPECT_EQ(back.entries[0].source, "Hello {red}World{default}!");
    for (const char* want : {"id=\"0100\" resname=\"0100\" maxwidth=\"271\" size-unit=\"pixel\"",
                             "id=\"0101\" resname=\"0101\" maxwidth=\"255\"",
                             "id=\"0102\" resname=\"0102\" maxwidth=\"231\"",
                             "max-size:255:4, font-family:Inkwright, font-size:16, placeholders:&quot;{A}&quot;",
                             "type: Paper; position: Bottom; icon: 10; boxes: 1; preview: 0101-1.png</note>",
                             "boxes: 2; preview: 0102-1.png 0102-2.png</note>"})
        EXPECT_NE(doc.find(want), std::string::npos) << want;
    EXPECT_EQ(doc.find("<target"), std::string::npos);
}

TEST(XliffCommands, ATranslatedSetComesBackByteForByte) {
    Folder f("round");
    const Files source = fixture();
    Files translated = script_fixture::build({
        message(0x0100, Bytes{'H', 'a', 'l', 'l', 'o', ' ', 0x01, 'W', 'e', 'l', 't', 0x00, 0x9D}),
        message(0x0101, Bytes{'P', 'r', 'e', 's', 's', ' ', 0xB0, NewLine, FaceGlyph, 'B', 'r', 'i', 'n', 'd', 'l', 'e'},
                0x0D, 0x10),
        message(0x0102, Bytes{'U', 'n', AddedBoxEnd, 'D', 'e', 'u', 'x'}, 0x00, 0x10),
    });
    f.write_set(translated);
    fs::create_directories(f.dir / "src");
    romtool_test::write_file(f.dir / "src" / TableFileName, source.table);
    romtool_test::write_file(f.dir / "src" / DataFileName, source.data);
    // The set folder holds the translation and src holds the originals. Message 0101 is the same
    // in both, which is why only 2 of the 3 units count as translated.
    RunResult r = inktool(f.dir, {"xliff-export", "--dir", "set", "--source", "src", "-o", "t.xlf"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("3 units, 2 of them translated"), std::string::npos) << r.err;
    // Puts the originals back into the set, so that the import has something to change.
    f.write_set(source);
    r = inktool(f.dir, {"xliff-import", "t.xlf", "--dir", "set"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("2 of 3 messages changed (2 translations"), std::string::npos) << r.out;
    const Files back = f.read_set();
    // Comparing the table as well proves that the import lays the records out exactly as
    // script_fixture::build does, even though the texts change in length.
    EXPECT_EQ(back.table, translated.table);
    EXPECT_EQ(back.data, translated.data);
}

// Every unit carries its message's base; a translation over a message the
// folder changed since the export is warned of at its target's line (with
// --strict an error, nothing written), and a file without bases imports.
TEST(XliffCommands, EachUnitCarriesItsBaseAndAChangedMessageIsWarnedOf) {
    Folder f("base");
    const Files exported = fixture();
    f.write_set(exported);
    RunResult r = inktool(f.dir, {"xliff-export", "--dir", "set", "-o", "out.xlf"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string doc = romtool_test::text_of(romtool_test::read_file(f.dir / "out.xlf"));
    // Reads the exported set directly, so that each record's base can be compared with the note
    // written for it.
    const MessageSet set = read_message_set(exported.table, exported.data, nullptr);
    const XliffRead back = read_xliff(doc);
    ASSERT_TRUE(back.errors.empty());
    ASSERT_EQ(back.entries.size(), set.records.size());
    for (size_t k = 0; k < set.records.size(); ++k) {
        const std::string base = base_text(message_base(set.records[k]));
        EXPECT_NE(doc.find("<note from=\"inkwright-base\">" + base + "</note>"), std::string::npos) << base;
        EXPECT_TRUE(back.entries[k].has_base);
        EXPECT_EQ(back.entries[k].base, message_base(set.records[k]));
    }

    // The translator fills in targets for 0100 and 0102, each on a line of
    // its own; meanwhile the folder's 0102 was changed by someone else.
    const auto add_target = [&doc](const std::string& id, const std::string& target) {
        // Finds the unit's opening tag and then the first "</source>\n" after it. Adding 10, the
        // length of "</source>\n", inserts the target at the start of the next line, so it gets a
        // line of its own.
        const size_t at = doc.find("</source>\n", doc.find("<trans-unit id=\"" + id + "\""));
        doc.insert(at + 10, "        <target state=\"translated\">" + target + "</target>\n");
    };
    add_target("0100", "Hallo {red}Welt{default}!");
    add_target("0102", "Eins{box}Zwei");
    // Taken after both inserts, so the line number also counts the 0100 target that was added
    // above it.
    const uint32_t line = line_of(doc, "<target state=\"translated\">Eins");
    f.write("de.xlf", doc);
    // 0100 and 0101 keep the fixture's bytes, so only 0102's base stops matching the file.
    const Files changed = script_fixture::build({
        message(0x0100, Bytes{'H', 'e', 'l', 'l', 'o', ' ', 0x01, 'W', 'o', 'r', 'l', 'd', 0x00, '!'}),
        message(0x0101, Bytes{'P', 'r', 'e', 's', 's', ' ', 0xB0, NewLine, FaceGlyph, 'B', 'r', 'i', 'n', 'd', 'l', 'e'},
                0x0D, 0x10),
        message(0x0102, Bytes{'U', 'n', AddedBoxEnd, 'D', 'e', 'u', 'x'}, 0x00, 0x10),
    });
    f.write_set(changed);

    r = inktool(f.dir, {"xliff-import", "de.xlf", "--dir", "set", "--strict"});
    EXPECT_EQ(r.exit_code, 1);
    // The folder's current text shows AddedBoxEnd as {box} followed by a line break.
    EXPECT_NE(r.err.find("de.xlf:" + std::to_string(line) +
                         ": message 0102: the folder's message changed since this file was exported; this "
                         "translation replaces that change (the folder's text now: \"Un{box}\\nDeux\")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("message 0100"), std::string::npos) << r.err;   // unchanged in the folder
    EXPECT_NE(r.err.find("inktool: nothing was written"), std::string::npos) << r.err;
    // The data is unchanged, which shows that the strict failure wrote nothing.
    EXPECT_EQ(f.read_set().data, changed.data);

    r = inktool(f.dir, {"xliff-import", "de.xlf", "--dir", "set"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("de.xlf:" + std::to_string(line) + ": warning: message 0102: the folder's message changed"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("; 1 translation replaced a message changed in the folder since the export"),
              std::string::npos)
        << r.out;

    // Without its base notes, the same file imports over the changed folder
    // even with --strict: an older file cannot be judged.
    std::string old = doc;
    // Each pass erases one base-note line, from its indent through its newline, until none are
    // left.
    for (size_t at; (at = old.find("        <note from=\"inkwright-base\">")) != std::string::npos;)
        old.erase(at, old.find('\n', at) + 1 - at);
    ASSERT_EQ(old.find("inkwright-base"), std::string::npos);
    f.write("old.xlf", old);
    // Written again because the import without --strict above has already changed the set.
    f.write_set(changed);
    r = inktool(f.dir, {"xliff-import", "old.xlf", "--dir", "set", "--strict"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("2 of 3 messages changed (2 translations"), std::string::npos) << r.out;
}

struct ImportFault {
    const char* name;
    std::string document;
    std::vector<std::string> args;
    std::string says;   // the line that must be in standard error
};

TEST(XliffCommands, AnyFaultWritesNothingAndNamesFileAndLine) {
    Folder f("faults");
    const Files before = fixture();
    // The line is 40 × 15 = 600 pixels, more than the widest box of 271.
    const std::string wide(40, 'W');   // 40 x 15 pixels: wider than any box
    const std::vector<ImportFault> cases = {
        {"an id the set lacks", Head + unit("0100", "x", "Hi") + unit("7777", "x", "Hi") + Tail, {},
         "bad.xlf:5: no message 7777 in the message set"},
        {"an id that is no message id", Head + unit("01", "x", "Hi") + Tail, {},
         "bad.xlf:4: the unit's id \"01\" is not a message id"},
        {"an unknown tag", Head + unit("0100", "x", "Hi") + "\n" + unit("0101", "x", "Hi {purple}") + Tail, {},
         "bad.xlf:6: message 0101: "},
        {"an unbalanced tag, on the target's second line", Head + unit("0100", "x", "Hi\nthere {red") + Tail, {},
         "bad.xlf:5: message 0100: a '{' without its '}'"},
        {"a line too wide with --strict", Head + unit("0100", "x", wide) + Tail, {"--strict"},
         "bad.xlf:4: message 0100: line 1 of box 1 is"},
        {"not XLIFF", "<po/>", {}, "bad.xlf:1: not an XLIFF document"},
    };
    for (const ImportFault& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the set before every case, so each case starts from the same bytes.
        f.write_set(before);
        f.write("bad.xlf", c.document);
        std::vector<std::string> args = {"xliff-import", "bad.xlf", "--dir", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = inktool(f.dir, args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("inktool: nothing was written"), std::string::npos) << r.err;
        const Files after = f.read_set();
        EXPECT_EQ(after.table, before.table);
        EXPECT_EQ(after.data, before.data);
    }
}

TEST(XliffCommands, AWideLineIsAWarningAndAnUnmarkedTargetIsSkipped) {
    Folder f("warn");
    f.write_set(fixture());
    f.write("w.xlf", Head + unit("0100", "x", std::string(40, 'W')) + unit("0101", "x", "Hi", " state=\"new\"") + Tail);
    const RunResult r = inktool(f.dir, {"xliff-import", "w.xlf", "--dir", "set"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("w.xlf:4: warning: message 0100: line 1 of box 1 is"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("w.xlf:5: note: message 0101: its target is not marked translated; skipped"),
              std::string::npos)
        << r.err;
    // Only 0100 is written. 0101 is skipped, and 0102 has no unit in the file.
    EXPECT_NE(r.out.find("1 of 3 messages changed (1 translations; skipped: 0 untranslated, 1 not marked"),
              std::string::npos)
        << r.out;
}

// A 100 MB file (one unit whose target is all of it, for an id the set
// lacks) is refused with nothing written, in memory of a few times the file.
TEST(XliffCommands, AHundredMegabyteFileIsRefusedInBoundedMemory) {
    Folder f("big");
    const Files before = fixture();
    f.write_set(before);
    // Size is 104857600 bytes. The loop writes Size / 1024 = 102400 lines, each 1023 'a' plus a
    // newline, so the target alone is exactly Size bytes.
    constexpr size_t Size = 100u << 20;
    {
        std::ofstream out(f.dir / "big.xlf", std::ios::binary);
        out << Head << "<trans-unit id=\"7777\"><source>x</source><target state=\"final\">";
        const std::string line(1023, 'a');
        for (size_t k = 0; k < Size / 1024; ++k) out << line << '\n';
        out << "</target></trans-unit>\n" << Tail;
    }
    romtool_test::RunOptions o;
    // /usr/bin/time runs inktool and, after it ends, writes the peak resident set size in KiB to
    // standard error.
    o.argv = {"/usr/bin/time", "-f", "maxrss-kib %M", INKTOOL_PATH, "xliff-import", "big.xlf", "--dir", "set"};
    o.cwd = f.dir;
    o.stdin_dev_null = true;
    const RunResult r = romtool_test::run_program(o);
    EXPECT_NE(r.err.find("big.xlf:4: no message 7777 in the message set"), std::string::npos) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos);
    const size_t at = r.err.find("maxrss-kib ");
    ASSERT_NE(at, std::string::npos) << r.err.substr(0, 400);
    // Adding 11 skips "maxrss-kib " (11 characters), and stoul reads the digits that follow.
    const size_t kib = std::stoul(r.err.substr(at + 11));
    // A sanitizer build keeps freed memory in quarantine and adds shadow
    // memory: its figure says nothing of inktool's own.
    if (!sanitizer_build()) {
        // Turns KiB into bytes and requires a peak below 400 MiB, four times the file size.
        EXPECT_LT(kib * 1024, 4 * Size) << kib << " KiB";
    }
    const Files after = f.read_set();
    // Only the data is compared here; the table is checked in the fault test.
    EXPECT_EQ(after.data, before.data);
}

TEST(FontCommand, WritesTheBuiltFontWhole) {
    Folder f("font");
    RunResult r = inktool(f.dir, {"font", "-o", "Inkwright.ttf"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes ttf = romtool_test::read_file(f.dir / "Inkwright.ttf");
    // The written font must equal, byte for byte, the one the build put in its binary folder.
    EXPECT_EQ(ttf, romtool_test::read_file(fs::path(INKWRIGHT_BINARY_DIR) / "Inkwright.ttf"));
    // Makes sure there are enough bytes for the font's 12-byte offset table before be32 reads its
    // first word.
    ASSERT_GE(ttf.size(), 12u);
    EXPECT_EQ(romtool_test::be32(ttf, 0), 0x00010000u);   // TrueType outlines
    r = inktool(f.dir, {"font"});
    // Without -o the command refuses with exit code 64 and says what it needs.
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_NE(r.err.find("font needs -o FILE"), std::string::npos) << r.err;
}

}  // namespace
