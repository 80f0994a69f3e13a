// inktool po-export and po-import as a translator uses them, with gettext's
// own tools on the files in between: msgfmt --check, msgcat and msgattrib
// judge what po-export writes; msgen and msgfilter make the translations.
// A small fixture with every kind of code, and the full-size sample set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "po_support.h"
#include "store/script.h"

// gettext's library keeps a few bytes of every file it reads (see
// inktool/po_commands.cpp): the leak check of the sanitizer build is told so.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PO_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PO_TEST_LEAK_CHECK)
extern "C" const char* __lsan_default_suppressions() { return "leak:libgettextpo.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

using namespace po_test;
using script_fixture::Files;
using script_fixture::Message;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Message message(uint16_t id, Bytes text) {
    Message m;
    m.id = id;
    m.text = std::move(text);
    return m;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Colours, box ends (a single one and a run), sound codes with a named id
// (whose name holds quotes) and an unnamed one, the font's special
// characters, braces, a blank ending a line, the face glyph, a hidden code,
// a byte without a meaning, 0x0C; an empty text; two records of one id; a
// longer text for wrapped lines; the terminator.
Files fixture() {
    return script_fixture::build({
        message(0x0100, concat({bytes("Hello "), {0x01}, bytes("World"), {0x00}, bytes("!")})),
        message(0x0101, concat({bytes("First box"), {NewLine}, bytes("second line"), {AddedBoxEnd},
                                {SoundCode, 0x69, 0x03}, bytes("Then a run"), {0x10, 0x13}, bytes("and"),
                                {SoundCode, 0x12, 0x34}, bytes(" an odd sound")})),
        message(0x0102, concat({{0x80, 0x9D, 0xBA, 0xB0, ' '}, bytes("{braces} and a blank "), {NewLine, FaceGlyph},
                                {0x1B, 0x00, 0x42}, bytes("hidden"), {0xC5}, bytes("stray"), {DrawStopCode},
                                bytes("stopped")})),
        message(0x0103, {}),
        message(0x0104, bytes("one of two")),
        message(0x0104, bytes("two of two")),
        message(0x0105, concat({bytes("A longer text about a zebra"), {NewLine}, bytes("called Zebra that lives near"),
                                {NewLine}, bytes("the old mill, where it eats"), {NewLine},
                                bytes("apples all day long and"), {AddedBoxEnd}, bytes("watches the water wheel turn"),
                                {NewLine}, bytes("and turn again.")})),
        message(0xFFFF, bytes("End")),
    });
}

constexpr size_t FixtureEntries = 7;   // every record but the empty text

// Upper-cases the ASCII letters of a notation outside its tags: exactly what
// upper-casing every msgstr does to a message's bytes (tag names are read
// whatever their case).
std::string upper_outside_tags(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c == '{' || c == '}') && i + 1 < s.size() && s[i + 1] == c) {
            out += s.substr(i, 2);
            ++i;
        } else if (c == '{') {
            const size_t close = s.find('}', i);
            out += s.substr(i, close - i + 1);
            i = close;
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string upper_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const char UpperCase[] = "y/abcdefghijklmnopqrstuvwxyz/ABCDEFGHIJKLMNOPQRSTUVWXYZ/";

// A scratch folder with the set in "set/" and the PO files beside it.
class PoTool : public ::testing::Test {
protected:
    romtool_test::ScratchDir scratch;
    fs::path dir() const { return scratch.path; }
    fs::path set_dir() const { return scratch.path / "set"; }

    void SetUp() override { use_utf8_locale(); }

    RunResult po_export(const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"po-export", "-o", file, "--dir", set_dir().string()};
        args.insert(args.end(), more.begin(), more.end());
        return inktool(dir(), args);
    }
    RunResult po_import(const std::string& file, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"po-import", file, "--dir", set_dir().string()};
        args.insert(args.end(), more.begin(), more.end());
        return inktool(dir(), args);
    }
    RunResult tool(const std::string& name, std::vector<std::string> args) { return gettext_tool(dir(), name, args); }
    PoRead po(const std::string& file) { return read_po(dir() / file); }
};

// Every message with text, by its id, with its text in the notation, as
// gettext's library reads the file back.
void expect_entries_of(const Files& f, const PoRead& po) {
    const MessageSet set = read_message_set(f.table, f.data, nullptr);
    ASSERT_FALSE(po.entries.empty());
    EXPECT_EQ(po.entries[0].msgid, "");   // the header
    size_t k = 1;
    for (const ScriptRecord& r : set.records) {
        if (!r.has_message || r.text.empty()) continue;
        ASSERT_LT(k, po.entries.size());
        const Entry& e = po.entries[k++];
        char id[8];
        std::snprintf(id, sizeof id, "%04X", r.id);
        EXPECT_EQ(e.context.substr(0, 4), id);
        EXPECT_EQ(e.msgid, text_notation(r.text)) << e.context;
        EXPECT_EQ(e.msgstr, "") << e.context;
        EXPECT_NE(e.extracted.find("; boxes: "), std::string::npos) << e.extracted;
    }
    EXPECT_EQ(k, po.entries.size());
}

std::string header_field(const std::string& header, const char* field) {
    char* v = po_header_field(header.c_str(), field);
    const std::string s = v ? v : "(missing)";
    std::free(v);
    return s;
}

//-----------------------------------------------------------------------------
// What po-export writes, judged by gettext
//-----------------------------------------------------------------------------

class PoToolSets : public PoTool, public ::testing::WithParamInterface<uint32_t> {
protected:
    // 0: the fixture; otherwise a sample set of that many records.
    Files files() const { return GetParam() == 0 ? fixture() : script_fixture::sample_set(GetParam()); }
};

TEST_P(PoToolSets, ExportPassesGettextsChecksAndLoadsInItsTools) {
    const Files f = files();
    write_set(set_dir(), f);
    const RunResult r = po_export("a.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const PoRead a = po("a.po");
    expect_entries_of(f, a);
    EXPECT_EQ(header_field(a.header, "Project-Id-Version"), "Inkwright");
    EXPECT_EQ(header_field(a.header, "Content-Type"), "text/plain; charset=UTF-8");
    if (GetParam() == 0) {
        EXPECT_EQ(a.entries.size(), FixtureEntries + 1);
        EXPECT_EQ(a.entries[4].context, "0104 [4]");
        EXPECT_EQ(a.entries[5].context, "0104 [5]");
    }

    const RunResult fmt = tool("msgfmt", {"--check", "-o", "/dev/null", "a.po"});
    EXPECT_EQ(fmt.exit_code, 0) << fmt.err;
    EXPECT_EQ(fmt.err.find("error"), std::string::npos) << fmt.err;

    // msgcat copies every entry unchanged; msgattrib finds all untranslated.
    ASSERT_EQ(tool("msgcat", {"a.po", "-o", "cat.po"}).exit_code, 0);
    const PoRead cat = po("cat.po");
    ASSERT_EQ(cat.entries.size(), a.entries.size());
    for (size_t k = 0; k < cat.entries.size(); ++k) {
        EXPECT_EQ(cat.entries[k].context, a.entries[k].context);
        EXPECT_EQ(cat.entries[k].msgid, a.entries[k].msgid);
        EXPECT_EQ(cat.entries[k].extracted, a.entries[k].extracted);
    }
    ASSERT_EQ(tool("msgattrib", {"--untranslated", "a.po", "-o", "untranslated.po"}).exit_code, 0);
    EXPECT_EQ(po("untranslated.po").entries.size(), a.entries.size());
    ASSERT_EQ(tool("msgattrib", {"--translated", "--force-po", "a.po", "-o", "translated.po"}).exit_code, 0);
    EXPECT_EQ(po("translated.po").entries.size(), 1u);   // the header alone
}

// msgen copies every msgid to its msgstr: the files come back byte for byte.
TEST_P(PoToolSets, EveryTextTranslatedToItselfLeavesTheFilesByteIdentical) {
    const Files f = files();
    write_set(set_dir(), f);
    ASSERT_EQ(po_export("a.po").exit_code, 0);
    ASSERT_EQ(tool("msgen", {"a.po", "-o", "en.po"}).exit_code, 0);
    const RunResult r = po_import("en.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(": 0 of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the files are unchanged"), std::string::npos) << r.out;
    const Files after = read_set(set_dir());
    EXPECT_EQ(after.table, f.table);
    EXPECT_EQ(after.data, f.data);

    // Every line fits and nothing is typographic: a team's gate lets it by.
    const RunResult gated = po_import("en.po", {"--strict", "--fold"});
    ASSERT_EQ(gated.exit_code, 0) << gated.err;
    EXPECT_EQ(gated.err, "");
    EXPECT_NE(gated.out.find("the files are unchanged"), std::string::npos) << gated.out;
}


// msgfilter upper-cases every msgstr, tags included (their names are read
// whatever the case): the re-export shows exactly the letters outside the
// tags upper-cased, message by message, and nothing else.
// msgfilter runs its filter once per message: a small sample keeps it short.
class PoToolFilter : public PoToolSets {};

TEST_P(PoToolFilter, AFilteredTranslationShowsExactlyInTheReexport) {
    const Files f = files();
    write_set(set_dir(), f);
    write_set(dir() / "original", f);
    ASSERT_EQ(po_export("a.po").exit_code, 0);
    ASSERT_EQ(tool("msgen", {"a.po", "-o", "en.po"}).exit_code, 0);
    const RunResult filter = tool("msgfilter", {"--keep-header", "-i", "en.po", "-o", "up.po", "sed", "-e", UpperCase});
    ASSERT_EQ(filter.exit_code, 0) << filter.err;
    const RunResult r = po_import("up.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    ASSERT_EQ(po_export("re.po").exit_code, 0);
    ASSERT_EQ(po_export("half.po", {"--source", (dir() / "original").string()}).exit_code, 0);
    const PoRead a = po("a.po"), up = po("up.po"), re = po("re.po"), half = po("half.po");
    ASSERT_EQ(re.entries.size(), a.entries.size());
    ASSERT_EQ(half.entries.size(), a.entries.size());
    size_t changed = 0;
    for (size_t k = 1; k < a.entries.size(); ++k) {
        const std::string expected = upper_outside_tags(a.entries[k].msgid);
        EXPECT_EQ(re.entries[k].context, a.entries[k].context);
        EXPECT_EQ(re.entries[k].msgid, expected);
        EXPECT_EQ(upper_ascii(re.entries[k].msgid), up.entries[k].msgstr);
        // Against the original set, exactly the changed texts are translations.
        EXPECT_EQ(half.entries[k].msgid, a.entries[k].msgid);
        EXPECT_EQ(half.entries[k].msgstr, expected == a.entries[k].msgid ? "" : expected);
        changed += expected != a.entries[k].msgid;
    }
    EXPECT_GT(changed, 0u);
    EXPECT_NE(r.out.find(": " + std::to_string(changed) + " of "), std::string::npos) << r.out;
    const RunResult check = inktool(dir(), {"check", "--dir", set_dir().string()});
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

//-----------------------------------------------------------------------------
// Translations against the original set
//-----------------------------------------------------------------------------

const char Header[] = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

// On the command line: --strict turns the warning into an error and writes
// nothing; --fold takes what a PO editor typed; the summary counts both.
TEST_F(PoTool, StrictAndFoldOnTheCommandLine) {
    const Files f = fixture();
    write_set(set_dir(), f);
    const std::string wide = "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"" + std::string(21, 'W') + "\"\n";
    write_text(dir() / "wide.po", Header + wide);
    RunResult r = po_import("wide.po", {"--strict"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "wide.po:6: message 0100: line 1 of box 1 is 294 pixels wide; the box shows 271\n"
                     "inktool: nothing was written\n");
    EXPECT_EQ(read_set(set_dir()).data, f.data);

    const std::string curly = "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"Don\xE2\x80\x99t\xE2\x80\xA6\"\n";
    write_text(dir() / "curly.po", Header + curly);
    r = po_import("curly.po");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("curly.po:6: message 0100: character '\xE2\x80\x99' (U+2019) is not in the game's font "
                         "(--fold reads it as ')"),
              std::string::npos)
        << r.err;
    r = po_import("curly.po", {"--fold", "--strict"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("; 2 typographic characters folded"), std::string::npos) << r.out;
    const MessageSet now = read_message_set(read_set(set_dir()).table, read_set(set_dir()).data, nullptr);
    EXPECT_EQ(text_notation(now.records[0].text), "Don't...");

    write_set(set_dir(), f);
    r = po_import("wide.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("; 1 line does not fit its box"), std::string::npos) << r.out;
}

// A half-done translation exports again with the original texts as msgid,
// and that file puts the same translation into a fresh copy of the original.
TEST_F(PoTool, AHalfDoneTranslationExportsAgainAndImportsToTheSameFiles) {
    const Files original = fixture();
    write_set(dir() / "original", original);
    write_set(set_dir(), original);
    write_text(dir() / "fr.po", std::string(Header) +
                                    "msgctxt \"0100\"\nmsgid \"x\"\nmsgstr \"Bonjour {red}le monde{default} !\"\n\n"
                                    "msgctxt \"0104 [5]\"\nmsgid \"x\"\nmsgstr \"deux de deux\"\n");
    const RunResult r = po_import("fr.po");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(": 2 of 8 messages changed (2 translations; skipped: 0 untranslated, 0 fuzzy, 0 unknown)"),
              std::string::npos)
        << r.out;
    const Files translated = read_set(set_dir());

    ASSERT_EQ(po_export("again.po", {"--source", (dir() / "original").string()}).exit_code, 0);
    ASSERT_EQ(tool("msgattrib", {"--translated", "again.po", "-o", "done.po"}).exit_code, 0);
    const PoRead done = po("done.po");
    ASSERT_EQ(done.entries.size(), 3u);
    EXPECT_EQ(done.entries[1].context, "0100");
    EXPECT_EQ(done.entries[1].msgid, "Hello {red}World{default}!");
    EXPECT_EQ(done.entries[1].msgstr, "Bonjour {red}le monde{default} !");
    EXPECT_EQ(done.entries[2].context, "0104 [5]");
    EXPECT_EQ(done.entries[2].msgstr, "deux de deux");

    write_set(set_dir(), original);
    ASSERT_EQ(po_import("again.po").exit_code, 0);
    const Files again = read_set(set_dir());
    EXPECT_EQ(again.table, translated.table);
    EXPECT_EQ(again.data, translated.data);
}

// po-import --rom reports the room of the set it wrote in the ROM: on the
// sample ROM, whose other data follows the message data at once, a longer
// translation of message 0000 is over by its growth and heads the list.
TEST_F(PoTool, ImportWithRomReportsTheRoomOfTheTranslatedSet) {
    const fs::path rom = dir() / "rom.z64";
    romtool_test::RunOptions gen;
    gen.argv = {GEN_SAMPLE_PATH, "--out", set_dir().string(), "--rom", rom.string()};
    gen.stdin_dev_null = true;
    ASSERT_EQ(romtool_test::run_program(gen).exit_code, 0);
    const auto before = romtool_test::read_file(rom);
    const uint64_t old_size = fs::file_size(set_dir() / "mm_message_data_static");
    write_text(dir() / "fr.po", std::string(Header) +
                                    "msgctxt \"0000\"\nmsgid \"x\"\nmsgstr \"Le pont vers Brindle ferme au "
                                    "coucher du soleil, et pas une minute plus tard.\"\n");
    const RunResult r = inktool(dir(), {"po-import", "fr.po", "--dir", set_dir().string(), "--rom", rom.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const uint64_t new_size = fs::file_size(set_dir() / "mm_message_data_static");
    ASSERT_GT(new_size, old_size);
    // Over by what an injection would claim: the data rounded up to 16.
    const uint64_t claimed = (new_size + 15) / 16 * 16;
    const std::string room = "\nRoom: the message data is " + std::to_string(new_size) + " bytes, " +
                             std::to_string(claimed - old_size) + " bytes over the " + std::to_string(old_size) +
                             " bytes free before other data at ";
    EXPECT_NE(r.out.find(room), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(id: bytes before -> bytes after):\n  0x0000: "), std::string::npos) << r.out;
    // The figure of inject's refusal, in its words.
    EXPECT_NE(r.out.find("\n" + std::to_string(claimed - old_size) + " bytes past the message data's old end"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(romtool_test::read_file(rom) == before) << "po-import wrote the ROM";
}

TEST_F(PoTool, ASourceSetOfOtherRecordsIsRefused) {
    write_set(set_dir(), fixture());
    write_set(dir() / "other", script_fixture::build({message(0x0100, bytes("Hello"))}));
    const RunResult r = po_export("a.po", {"--source", (dir() / "other").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("are not the same message set: the translated set has 8 records, the source 1"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir() / "a.po"));
}

//-----------------------------------------------------------------------------
// Bad and unusual PO files
//-----------------------------------------------------------------------------

struct BadPoCase {
    const char* what;
    std::string po;             // after the header; "" with `raw` for the whole file
    int exit_code;
    std::vector<std::string> messages;   // each somewhere in standard error
    int changed_record;         // -1: the files must stay as they were
    std::string changed_text;   // that record's notation afterwards
    bool raw = false;           // `po` is the whole file
};

// The header takes lines 1 to 3: entries start on line 4.
std::vector<BadPoCase> bad_po_cases() {
    const std::string two = "msgctxt \"0104 [5]\"\nmsgid \"two of two\"\nmsgstr \"deux de deux\"\n";
    return {
        {"broken syntax", "msgctxt \"0100\"\nmsgid \"x\"\nmsgstr \"unterminated\n", 1,
         {"bad.po:", "end-of-line within string", "inktool: nothing was written"}, -1, ""},
        {"an unknown tag in msgstr",
         "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"\"\n\"Bonjour\\n\"\n\"le {purple}monde\"\n",
         1, {"bad.po:8: message 0100: unknown tag {purple} (nearest: {red}, {green}, {blue}; inktool names tags lists them)\n", "inktool: nothing was written"}, -1, ""},
        {"a character outside the font", "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"Prix : 5 \xE2\x82\xAC\"\n", 1,
         {"bad.po:6: message 0100: character '\xE2\x82\xAC' (U+20AC) is not in the game's font"}, -1, ""},
        {"a fuzzy entry", "#, fuzzy\nmsgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"Salut\"\n\n" + two, 0,
         {"bad.po:5: note: message 0100: marked fuzzy; skipped"}, 5, "deux de deux"},
        {"an unknown msgctxt", "msgctxt \"7777\"\nmsgid \"x\"\nmsgstr \"y\"\n\n" + two, 0,
         {"bad.po:4: warning: no message 7777 in the message set; skipped"}, 5, "deux de deux"},
        {"a shared id without its record", "msgctxt \"0104\"\nmsgid \"x\"\nmsgstr \"y\"\n", 0,
         {"bad.po:4: warning: the id 0104 belongs to 2 records", "the files are unchanged"}, -1, ""},
        {"duplicate entries",
         "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"A\"\n\nmsgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"B\"\n",
         1, {"bad.po:9: duplicate message definition", "inktool: nothing was written"}, -1, ""},
        {"two entries for one record",
         "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"A\"\n\nmsgctxt \"0100 [0]\"\nmsgid \"Hello\"\nmsgstr \"B\"\n",
         1, {"bad.po:8: message 0100 [0]: a second entry for record 0 (the first is at line 4)"}, -1, ""},
        {"an obsolete entry", "#~ msgctxt \"0100\"\n#~ msgid \"Hello\"\n#~ msgstr \"{purple}\"\n\n" + two, 0, {}, 5,
         "deux de deux"},
        {"a line wider than the box", "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"" + std::string(21, 'W') + "\"\n", 0,
         {"bad.po:6: warning: message 0100: line 1 of box 1 is 294 pixels wide; the box shows 271"}, 0,
         std::string(21, 'W')},
        {"box ends that differ", "msgctxt \"0101\"\nmsgid \"x{box}\\ny\"\nmsgstr \"one box\"\n", 0,
         {"bad.po:6: warning: message 0101: 0 box ends in msgstr, 1 in msgid"}, 1, "one box"},
        {"another charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n" + two, 1,
         {"bad.po: the file's charset is ISO-8859-1", "inktool: nothing was written"}, -1, "", true},
        {"no PO file at all", std::string("\x7F" "ELF\x01\x01", 6), 1, {"inktool: nothing was written"}, -1, "", true},
        // A NUL would cut the translation short where it stands: it is
        // refused on its line, however it is written.
        {"a NUL in msgstr, octal", "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"Sal\\000ut\"\n", 1,
         {"bad.po:6: message 0100: control character U+0000", "inktool: nothing was written"}, -1, ""},
        {"a NUL in msgstr, hex, on a later line",
         "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"\"\n\"Sa\"\n\"l\\x00ut\"\n", 1,
         {"bad.po:8: message 0100: control character U+0000", "inktool: nothing was written"}, -1, ""},
        {"a NUL ending msgstr", "msgctxt \"0100\"\nmsgid \"Hello\"\nmsgstr \"Salut\\0\"\n", 1,
         {"bad.po:6: message 0100: control character U+0000", "inktool: nothing was written"}, -1, ""},
        // A warning quotes no more than 200 characters of the file.
        {"a msgctxt of a thousand characters",
         "msgctxt \"" + std::string(1000, 'z') + "\"\nmsgid \"x\"\nmsgstr \"y\"\n", 0,
         {"bad.po:4: warning: msgctxt \"" + std::string(MaxQuotedInput, 'z') + "...\" is not a message id",
          "the files are unchanged"},
         -1, ""},
        // A byte-order mark before the first line, as some editors save
        // UTF-8, is no part of the file's text.
        {"a UTF-8 byte-order mark", std::string("\xEF\xBB\xBF") + Header + two, 0, {}, 5, "deux de deux", true},
    };
}

TEST_F(PoTool, BadAndUnusualFiles) {
    const Files f = fixture();
    for (const BadPoCase& c : bad_po_cases()) {
        SCOPED_TRACE(c.what);
        write_set(set_dir(), f);
        write_text(dir() / "bad.po", c.raw ? c.po : Header + c.po);
        const RunResult r = po_import("bad.po");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        const std::string said = r.err + r.out;
        for (const std::string& m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
        if (c.messages.empty()) {
            EXPECT_EQ(r.err, "");
        }
        const Files after = read_set(set_dir());
        if (c.changed_record < 0) {
            EXPECT_EQ(after.table, f.table);
            EXPECT_EQ(after.data, f.data);
            continue;
        }
        const MessageSet now = read_message_set(after.table, after.data, nullptr);
        EXPECT_EQ(count_changed_messages(f.table, f.data, now), 1u);
        EXPECT_EQ(text_notation(now.records[c.changed_record].text), c.changed_text);
    }
}

TEST_F(PoTool, MissingFilesAndCommandLines) {
    write_set(set_dir(), fixture());
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"po-import", "none.po", "--dir", "set"}, 3, "inktool: cannot read none.po"},
        {{"po-import", "-", "--dir", "set"}, 64, "po-import takes one PO file"},
        {{"po-import", "--dir", "set"}, 64, "po-import takes one PO file"},
        {{"po-export", "--dir", "nowhere"}, 3, "inktool: cannot read nowhere/mm_table"},
        {{"po-export", "--source", "nowhere", "--dir", "set"}, 3, "inktool: cannot read nowhere/mm_table"},
        {{"po-export", "--dir", "set", "--source"}, 64, "--source needs a value"},
        {{"po-export", "--dir", "set", "extra.po"}, 64, "po-export takes no file name"},
        {{"po-export", "--dir", "set", "-o", "no/such/folder/a.po"}, 3, "inktool: cannot write no/such/folder/a.po"},
    };
    write_text(dir() / "empty.po", "");
    RunResult help = inktool(dir(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* part : {"po-export [-o FILE] [--dir DIR] [--source DIR]", "po-import FILE [--dir DIR]"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    for (const char* command : {"po-export", "po-import"}) {
        help = inktool(dir(), {command, "--help"});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: inktool ") + command, 0), 0u) << help.out;
    }
    for (const Case& c : cases) {
        const RunResult r = inktool(dir(), c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // An empty file is a PO file without entries: nothing changes.
    const RunResult empty = inktool(dir(), {"po-import", "empty.po", "--dir", "set"});
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_NE(empty.out.find("0 of 8 messages changed"), std::string::npos) << empty.out;
}

// gettext's library does not report a write that fails (here a file size
// limit cuts its file at 1 KiB): inktool finds the file cut and writes none.
TEST_F(PoTool, AnExportThatCannotBeWrittenWholeWritesNothing) {
    write_set(set_dir(), fixture());
    romtool_test::RunOptions o;
    o.argv = {INKTOOL_PATH, "po-export", "-o", "a.po", "--dir", "set"};
    o.cwd = dir();
    o.stdin_dev_null = true;
    o.file_size_limit = 1024;
    const RunResult r = romtool_test::run_program(o);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("gettext's library could not write the PO file whole"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir() / "a.po"));
}

// Places survive a rewrap: msgcat breaks every string into short lines, and
// a fault inside a translation is still reported on the line that holds it.
TEST_F(PoTool, AFaultIsReportedOnItsOwnLineOfAWrappedFile) {
    const Files f = fixture();
    write_set(set_dir(), f);
    ASSERT_EQ(po_export("a.po").exit_code, 0);
    ASSERT_EQ(tool("msgen", {"a.po", "-o", "en.po"}).exit_code, 0);
    ASSERT_EQ(tool("msgcat", {"--width=24", "en.po", "-o", "wrapped.po"}).exit_code, 0);
    std::string text = read_text(dir() / "wrapped.po");
    // "Zebra" stands in msgid, then in msgstr: break the second.
    const size_t in_msgid = text.find("Zebra");
    const size_t in_msgstr = text.find("Zebra", in_msgid + 1);
    ASSERT_NE(in_msgstr, std::string::npos);
    text.replace(in_msgstr, 5, "{zebra}");
    write_text(dir() / "wrapped.po", text);
    const uint32_t line = line_holding(text, "{zebra}");
    ASSERT_GT(line, 0u);
    const RunResult r = po_import("wrapped.po");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("wrapped.po:" + std::to_string(line) + ": message 0105: unknown tag {zebra} (nearest: {red}, {box}, {A}; inktool names tags lists them)\n"),
              std::string::npos)
        << r.err;
    const Files after = read_set(set_dir());
    EXPECT_EQ(after.data, f.data);
}

std::string set_name(const ::testing::TestParamInfo<uint32_t>& i) {
    return i.param == 0 ? std::string("Fixture") : "Sample" + std::to_string(i.param);
}

// The fixture, a small sample, and the full-size sample of 4590 records.
INSTANTIATE_TEST_SUITE_P(Sets, PoToolSets, ::testing::Values(0u, 120u, 4590u), set_name);
INSTANTIATE_TEST_SUITE_P(Sets, PoToolFilter, ::testing::Values(0u, 120u), set_name);

}  // namespace

// po-export --previews names each entry's images of inktool preview, and
// gettext's tools carry the line along: msgcat copies it, msgmerge takes it
// from the new export into the translator's file.
TEST_F(PoTool, PreviewImagesAreNamedAndGettextsToolsKeepThem) {
    write_set(set_dir(), fixture());
    const fs::path previews = dir() / "previews";
    const RunResult p = inktool(dir(), {"preview", "--dir", set_dir().string(), "-o", previews.string()});
    if (p.err.find("not in this build") != std::string::npos) GTEST_SKIP() << p.err;
    ASSERT_EQ(p.exit_code, 0) << p.err;
    ASSERT_EQ(po_export("a.po", {"--previews", previews.string()}).exit_code, 0);
    const PoRead a = po("a.po");
    ASSERT_EQ(a.entries.size(), FixtureEntries + 1);
    struct Case {
        const char* context;
        const char* line;
    };
    const Case cases[] = {
        {"0100", "preview: 0100-1.png\n"},
        {"0104 [4]", "preview: 0104-1.png\n"},
        {"0104 [5]", "preview: 0104_2-1.png\n"},   // the second record with the id
        {"0105", "preview: 0105-1.png 0105-2.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        const auto e = std::find_if(a.entries.begin(), a.entries.end(), [&](const Entry& x) { return x.context == c.context; });
        ASSERT_NE(e, a.entries.end());
        EXPECT_NE(e->extracted.find(c.line), std::string::npos) << e->extracted;
        EXPECT_NE(e->extracted.find("; boxes: "), std::string::npos) << e->extracted;
    }
    // Every entry names images, and every image named is there.
    for (size_t k = 1; k < a.entries.size(); ++k) {
        const std::string& x = a.entries[k].extracted;
        const size_t at = x.find("preview: ");
        ASSERT_NE(at, std::string::npos) << a.entries[k].context;
        std::istringstream names(x.substr(at + 9, x.find('\n', at) - at - 9));
        for (std::string name; names >> name;) EXPECT_TRUE(fs::exists(previews / name)) << name;
    }

    ASSERT_EQ(tool("msgcat", {"a.po", "-o", "cat.po"}).exit_code, 0);
    ASSERT_EQ(tool("msgen", {"a.po", "-o", "fr.po"}).exit_code, 0);
    const RunResult merged = tool("msgmerge", {"--quiet", "fr.po", "a.po", "-o", "merged.po"});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    for (const char* file : {"cat.po", "merged.po"}) {
        SCOPED_TRACE(file);
        const PoRead b = po(file);
        ASSERT_EQ(b.entries.size(), a.entries.size());
        for (size_t k = 1; k < b.entries.size(); ++k) EXPECT_EQ(b.entries[k].extracted, a.entries[k].extracted);
    }
    EXPECT_EQ(po("merged.po").entries[1].msgstr, a.entries[1].msgid);   // the translation stays too

    // Without the option no entry names images; a folder that is not there
    // is an error, and no file is written.
    ASSERT_EQ(po_export("plain.po").exit_code, 0);
    for (const Entry& e : po("plain.po").entries) EXPECT_EQ(e.extracted.find("preview:"), std::string::npos);
    const RunResult missing = po_export("none.po", {"--previews", (dir() / "nowhere").string()});
    EXPECT_EQ(missing.exit_code, 3);
    EXPECT_NE(missing.err.find("is not a folder of preview images"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir() / "none.po"));
}
