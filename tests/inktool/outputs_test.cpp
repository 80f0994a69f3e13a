// outputs_test.cpp - what inktool's outputs do with what is already there:
// preview's folder (new, empty, or its own earlier sheet, known by its
// marker; nothing of a user's replaced, written through or waited on), the
// export commands' -o without --force, and the lists of warnings, capped at
// fifty of each kind with the rest counted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
using script_fixture::Bytes;
using script_fixture::Files;
namespace fs = std::filesystem;

constexpr int Deadline = 20000;
constexpr char Marker[] = ".inktool-preview";

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.deadline_ms = Deadline;
    RunResult r = romtool_test::run_program(o);
    EXPECT_FALSE(r.killed_at_deadline) << "waited";
    return r;
}

void write_set(const fs::path& dir, const Files& f) {
    fs::create_directories(dir);
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_at(const fs::path& p) { return romtool_test::text_of(romtool_test::read_file(p)); }

Files two_messages() {
    return script_fixture::build({script_fixture::message(0x0010, bytes_of("Hi")),
                                  script_fixture::message(0x0011, bytes_of("There"))});
}

bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

// Every way a folder may hold what preview did not write: refused before
// anything is written (exit 2), the user's things as they were, no wait on
// a FIFO, nothing written through a link.
TEST(PreviewFolder, AFolderThatIsNotItsOwnIsRefusedAndLeftAsItWas) {
    enum Kind { File, Folder, Fifo, Link };
    struct Case {
        const char* what;
        const char* name;
        Kind kind;
        bool after_a_run;  // planted in the folder of an earlier sheet
    };
    const Case cases[] = {
        {"a link by the old temporary name, to a file outside", "0010-1.png.part", Link, false},
        {"a FIFO by the old temporary name", "0010-1.png.part", Fifo, false},
        {"the user's index.html", "index.html", File, false},
        {"a folder named index.html", "index.html", Folder, false},
        {"a FIFO named index.html", "index.html", Fifo, false},
        {"a link named index.html", "index.html", Link, false},
        {"the user's PNG of a picture's name", "0010-1.png", File, false},
        {"the user's notes", "notes.txt", File, false},
        {"a link at a picture's name in an earlier sheet", "0010-1.png", Link, true},
        {"a FIFO named index.html in an earlier sheet", "index.html", Fifo, true},
        {"a folder at a picture's name in an earlier sheet", "0011-1.png", Folder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        write_set(scratch.path / "set", two_messages());
        const fs::path out = scratch.path / "proof";
        const fs::path outside = scratch.path / "outside.txt";
        romtool_test::write_file(outside, bytes_of("keep"));
        if (c.after_a_run) {
            ASSERT_EQ(inktool({"preview", "--dir", "set", "-o", "proof"}, scratch.path).exit_code, 0);
            fs::remove_all(out / c.name);
        }
        fs::create_directories(out);
        const fs::path planted = out / c.name;
        switch (c.kind) {
        case File: romtool_test::write_file(planted, bytes_of("mine")); break;
        case Folder: fs::create_directories(planted / "inside"); break;
        case Fifo: ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0); break;
        case Link: fs::create_symlink(outside, planted); break;
        }
        const RunResult r = inktool({"preview", "--dir", "set", "-o", "proof"}, scratch.path);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_EQ(r.err.find("inktool: "), 0u) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(text_at(outside), "keep");
        switch (c.kind) {
        case File: EXPECT_EQ(text_at(planted), "mine"); break;
        case Folder: EXPECT_TRUE(fs::is_directory(planted / "inside")); break;
        case Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(planted))); break;
        case Link: EXPECT_TRUE(is_link(planted)); break;
        }
        if (!c.after_a_run) {
            EXPECT_FALSE(fs::exists(out / Marker));
            EXPECT_FALSE(fs::exists(fs::symlink_status(out / "0011-1.png")));
        }
    }
}

// Its own folder again: replaced, and only its own files; a user's file of
// another name stays; the temporaries of a killed run go (a picture's begins
// as a PNG does), a user's look-alike of such a name stays, and a FIFO of
// such a name is neither opened nor removed.
TEST(PreviewFolder, ItsOwnSheetIsReplacedAndKilledRunsTidied) {
    ScratchDir scratch;
    write_set(scratch.path / "set", two_messages());
    const fs::path out = scratch.path / "proof";
    fs::create_directories(out);  // empty: taken
    ASSERT_EQ(inktool({"preview", "--dir", "set", "-o", "proof"}, scratch.path).exit_code, 0);
    ASSERT_TRUE(fs::exists(out / "0010-1.png"));
    EXPECT_NE(text_at(out / Marker).find("inktool preview"), std::string::npos);

    const std::string png = text_at(out / "0010-1.png");
    romtool_test::write_file(out / "notes.txt", bytes_of("my notes"));
    romtool_test::write_file(out / "0010-1.png.tmp-0123456789abcdef", bytes_of(png.substr(0, 100)));
    romtool_test::write_file(out / "index.html.tmp-00000000000000ab", bytes_of("<!DOCTYPE html>\n<html"));
    romtool_test::write_file(out / "0011-1.png.tmp-00000000000000cd", {});  // killed before its first byte
    romtool_test::write_file(out / "0010-1.png.tmp-fedcba9876543210", bytes_of("not a picture"));
    romtool_test::write_file(out / "notes.txt.tmp-0123456789abcdef", bytes_of(png.substr(0, 100)));
    ASSERT_EQ(mkfifo((out / "0011-1.png.tmp-1111111111111111").c_str(), 0600), 0);
    fs::create_symlink(scratch.path / "set" / TableFileName, out / "0011-1.png.tmp-2222222222222222");

    const RunResult r = inktool({"preview", "--dir", "set", "-o", "proof"}, scratch.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(text_at(out / "0010-1.png"), png);
    EXPECT_EQ(text_at(out / "notes.txt"), "my notes");
    EXPECT_FALSE(fs::exists(out / "0010-1.png.tmp-0123456789abcdef"));
    EXPECT_FALSE(fs::exists(out / "index.html.tmp-00000000000000ab"));
    EXPECT_FALSE(fs::exists(out / "0011-1.png.tmp-00000000000000cd"));
    EXPECT_EQ(text_at(out / "0010-1.png.tmp-fedcba9876543210"), "not a picture");
    EXPECT_TRUE(fs::exists(out / "notes.txt.tmp-0123456789abcdef"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out / "0011-1.png.tmp-1111111111111111")));
    EXPECT_TRUE(is_link(out / "0011-1.png.tmp-2222222222222222"));
    EXPECT_TRUE(fs::exists(out / "index.html"));

    // A marker that is not preview's own does not make a folder its own.
    ScratchDir other;
    write_set(other.path / "set", two_messages());
    fs::create_directories(other.path / "proof");
    romtool_test::write_file(other.path / "proof" / Marker, bytes_of("0010\n"));
    romtool_test::write_file(other.path / "proof" / "0010-1.png", bytes_of("mine"));
    EXPECT_EQ(inktool({"preview", "--dir", "set", "-o", "proof"}, other.path).exit_code, 2);
    EXPECT_EQ(text_at(other.path / "proof" / "0010-1.png"), "mine");
}

// export and po-export -o: an existing file only with --force; a link that
// leads nowhere never.
TEST(ExportOutput, AnExistingFileIsReplacedOnlyWithForce) {
    ScratchDir scratch;
    write_set(scratch.path, two_messages());
    for (const char* command : {"export", "po-export"}) {
        SCOPED_TRACE(command);
        romtool_test::write_file(scratch.path / "thesis.txt", bytes_of("my thesis"));
        RunResult r = inktool({command, "-o", "thesis.txt"}, scratch.path);
        if (r.err.find("is not in this build") != std::string::npos) continue;
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("thesis.txt exists already; --force replaces it"), std::string::npos) << r.err;
        EXPECT_EQ(text_at(scratch.path / "thesis.txt"), "my thesis");
        r = inktool({command, "-o", "thesis.txt", "--force"}, scratch.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(text_at(scratch.path / "thesis.txt"), "my thesis");

        fs::create_symlink("gone/file.txt", scratch.path / "dl");
        for (bool force : {false, true}) {
            r = inktool(force ? std::vector<std::string>{command, "-o", "dl", "--force"}
                              : std::vector<std::string>{command, "-o", "dl"},
                        scratch.path);
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_TRUE(is_link(scratch.path / "dl"));
        }
        fs::remove(scratch.path / "dl");
        // A link to a pipe is written through, as ever.
        r = inktool({command, "-o", "/dev/stdout"}, scratch.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(std::string(command) == "export" ? "inkwright-script" : "msgctxt"), std::string::npos);
    }
}

// Sixty lines too wide for their box: fifty warnings listed, one line for
// the rest, and the summary counts all sixty; import and check alike.
TEST(WarningLists, FiftyOfAKindThenHowManyMore) {
    ScratchDir scratch;
    std::vector<script_fixture::Message> list;
    for (uint16_t id = 0x100; id < 0x100 + 60; ++id)
        list.push_back(script_fixture::message(id, bytes_of(std::string(20, 'W'))));
    list.push_back(script_fixture::message(0xFFFF, bytes_of("End")));
    const Files f = script_fixture::build(list);
    write_set(scratch.path, f);
    romtool_test::write_file(scratch.path / "s.txt", bytes_of(script_fixture::export_script(f)));
    auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
        return n;
    };
    RunResult r = inktool({"import", "s.txt"}, scratch.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count(r.err, "warning: "), 50u) << r.err;
    EXPECT_NE(r.err.find("s.txt: and 10 more warnings of lines that do not fit their box\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("60 lines do not fit their box"), std::string::npos) << r.out;
    r = inktool({"check"}, scratch.path);
    EXPECT_EQ(count(r.err, "warning: "), 50u) << r.err;
    EXPECT_NE(r.err.find("inktool: and 10 more warnings of lines that do not fit their box\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("60 lines do not fit their box"), std::string::npos) << r.out;
}

}  // namespace
