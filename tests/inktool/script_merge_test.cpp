// script_merge_test.cpp - two translators whose scripts cross: both export
// the same folder, one imports, then the other imports a script exported
// before that import. Each message is merged by its base: what only the
// folder changed stays, what only the script changed is applied, and a
// message changed on both sides is a conflict that writes nothing until
// --take-script or --keep-folder settles it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
using script_fixture::Bytes;
using script_fixture::Files;
using script_fixture::message;
namespace fs = std::filesystem;

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input = {}) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.input = input;
    return romtool_test::run_program(o);
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Four messages whose texts the cases change by name.
Files brindle_set() {
    return script_fixture::build({message(0x0100, text_bytes("Welcome to Brindle.")),
                                  message(0x0101, text_bytes("The mill is closed.")),
                                  message(0x0102, text_bytes("Mind the geese.")),
                                  message(0xFFFF, text_bytes("The end."))});
}

void write_set(const fs::path& dir, const Files& f) {
    fs::create_directories(dir);
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}

std::string read_text(const fs::path& p) { return romtool_test::text_of(romtool_test::read_file(p)); }
void write_text(const fs::path& p, const std::string& s) { romtool_test::write_file(p, text_bytes(s)); }

// The script with one text line replaced, the line found by its text.
std::string replaced(std::string script, const std::string& from, const std::string& to) {
    const size_t at = script.find("| " + from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) script.replace(at + 2, from.size(), to);
    return script;
}

// The line number (from 1) of the first line of `script` that begins with `start`.
uint32_t line_of(const std::string& script, const std::string& start) {
    uint32_t line = 1;
    for (size_t from = 0; from < script.size();) {
        if (script.compare(from, start.size(), start) == 0) return line;
        from = script.find('\n', from);
        if (from == std::string::npos) break;
        ++from, ++line;
    }
    ADD_FAILURE() << start;
    return 0;
}

// The folder's texts now, one per line of the exported script's text lines.
std::string texts(const fs::path& dir) {
    std::string out;
    const std::string script = inktool({"export"}, dir).out;
    for (size_t from = script.find("\n| "); from != std::string::npos; from = script.find("\n| ", from + 1))
        out += script.substr(from + 3, script.find('\n', from + 1) - from - 3) + "\n";
    return out;
}

struct Crossing {
    ScratchDir dir;
    std::string b_script;   // B's work, exported before A's import
};

// A and B export the same folder; A changes message 0 and 1 and imports;
// B changes message 1 (the conflict) and message 2 in a script exported
// before A's import.
void cross(Crossing& c) {
    write_set(c.dir.path, brindle_set());
    const std::string exported = inktool({"export"}, c.dir.path).out;
    ASSERT_NE(exported.find("; base: "), std::string::npos) << exported;
    std::string a = replaced(exported, "Welcome to Brindle.", "Bienvenue à Brindle.");
    a = replaced(a, "The mill is closed.", "Le moulin est fermé.");
    write_text(c.dir.path / "a.txt", a);
    const RunResult r = inktool({"import", "a.txt"}, c.dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("imported a.txt: 2 applied, 0 kept (changed in the folder since the export), 0 conflicts; "
                         "2 of 4 messages changed"),
              std::string::npos)
        << r.out;
    c.b_script = replaced(exported, "The mill is closed.", "Die Mühle ist zu.");
    c.b_script = replaced(c.b_script, "Mind the geese.", "Achtung, Gänse!");
    write_text(c.dir.path / "b.txt", c.b_script);
}

TEST(ScriptMerge, CrossingScriptsListTheConflictAndWriteNothing) {
    Crossing c;
    cross(c);
    const std::string before = texts(c.dir.path);
    const RunResult r = inktool({"import", "b.txt"}, c.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    const std::string where = "b.txt:" + std::to_string(line_of(c.b_script, "[1] 0101")) + ": ";
    EXPECT_NE(r.err.find(where + "conflict: record 1 (id 0101) changed in the script and in the folder since the "
                                 "export\n  script: \"Die Mühle ist zu.\"\n  folder: \"Le moulin est fermé.\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("record 0 "), std::string::npos) << r.err;   // unchanged in B's script: no conflict
    EXPECT_EQ(texts(c.dir.path), before);
}

TEST(ScriptMerge, ConflictsSettledEitherWayKeepTheOtherTranslatorsWork) {
    struct Case {
        const char* option;
        const char* summary;
        const char* conflict_text;   // message 1 after the import
    };
    const Case cases[] = {
        {"--keep-folder", "1 applied, 1 kept (changed in the folder since the export), 1 conflict settled by the "
                          "folder's text; 1 of 4 messages changed",
         "Le moulin est fermé."},
        {"--take-script", "1 applied, 1 kept (changed in the folder since the export), 1 conflict settled by the "
                          "script's text; 2 of 4 messages changed",
         "Die Mühle ist zu."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.option);
        Crossing c;
        cross(c);
        const RunResult r = inktool({"import", "b.txt", k.option}, c.dir.path);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(k.summary), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("conflict: record 1 (id 0101)"), std::string::npos) << r.err;
        // A's first message is not turned back to English: B's block for it
        // was unchanged since the export.
        EXPECT_EQ(texts(c.dir.path),
                  std::string("Bienvenue à Brindle.\n") + k.conflict_text + "\nAchtung, Gänse!\nThe end.\n");
    }
    Crossing c;
    cross(c);
    const RunResult both = inktool({"import", "b.txt", "--take-script", "--keep-folder"}, c.dir.path);
    EXPECT_EQ(both.exit_code, 64);
    EXPECT_NE(both.err.find("give one"), std::string::npos) << both.err;
}

TEST(ScriptMerge, StrictAndFoldWorkOnTheMergedSet) {
    Crossing c;
    cross(c);
    // A typographic apostrophe in B's applied message: refused without
    // --fold, folded with it; --strict keeps gating on the conflict.
    write_text(c.dir.path / "b.txt", replaced(c.b_script, "Achtung, Gänse!", "Mind the goose’s nest."));
    RunResult r = inktool({"import", "b.txt", "--strict", "--keep-folder"}, c.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("--fold"), std::string::npos) << r.err;
    r = inktool({"import", "b.txt", "--strict", "--fold"}, c.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("conflict: record 1"), std::string::npos) << r.err;
    r = inktool({"import", "b.txt", "--strict", "--fold", "--keep-folder"}, c.dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("1 typographic character folded"), std::string::npos) << r.out;
    EXPECT_EQ(texts(c.dir.path), "Bienvenue à Brindle.\nLe moulin est fermé.\nMind the goose's nest.\nThe end.\n");
}

TEST(ScriptMerge, AScriptWithoutBasesImportsAsBeforeWithOneWarning) {
    Crossing c;
    cross(c);
    std::string old = c.b_script;
    for (size_t at = old.find("; base: "); at != std::string::npos; at = old.find("; base: "))
        old.erase(at, std::string("; base: 12345678").size());
    write_text(c.dir.path / "old.txt", old);
    const RunResult r = inktool({"import", "old.txt"}, c.dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "inktool: warning: old.txt carries no bases (written by hand or by an older inktool), so import cannot "
              "tell its changes from the folder's: its 3 differing messages replace the folder's, also where the "
              "folder changed since the script was exported\n");
    EXPECT_NE(r.out.find("imported old.txt: 3 of 4 messages changed"), std::string::npos) << r.out;
    EXPECT_EQ(texts(c.dir.path), "Welcome to Brindle.\nDie Mühle ist zu.\nAchtung, Gänse!\nThe end.\n");
}

TEST(ScriptMerge, AChangeMadeAlikeOnBothSidesIsNoConflict) {
    Crossing c;
    cross(c);
    write_text(c.dir.path / "b.txt", replaced(c.b_script, "Die Mühle ist zu.", "Le moulin est fermé."));
    const RunResult r = inktool({"import", "b.txt"}, c.dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("1 applied, 1 kept (changed in the folder since the export), 0 conflicts, 1 changed alike on "
                         "both sides; 1 of 4 messages changed"),
              std::string::npos)
        << r.out;
}

}  // namespace
