// helper_test.cpp - runs the real helper with piped answers on synthetic ROM
// images and checks its dialogue, exit codes, files and ROM bytes.
//
// Each test works in a scratch folder: bin/ holds a copy of helper and a
// stand-in rn64crc that records its arguments, work/ is the working folder
// with the ROM. Comparing whole files before and after shows every byte that
// a run must leave alone.

#include "romtool/romtool_support.h"
#include "assets/about.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace romtool_test;

namespace {

const std::string Prompts = " 1 - Inject\n 2 - Extract\nMode: ROM: ";
// The answers come from a pipe and are not echoed, so the two prompts follow each other directly
// in the captured output, with nothing between "Mode: " and "ROM: ".
const std::string Question = "Text data files exist... overwrite? ( 1 = Y; 2 = N): ";
// Printed last by every run; on a pipe it ends with a newline, while the terminal tests look for
// the text without one.
const std::string Pause = "Press any key to continue . . . \n";
const std::string StandInLine = "stand-in checksum tool ran\n";
const std::string Extracted = "The files were successfully extracted!\n";
const std::string Injected = "The files were successfully injected!\n";
// Every refusal case uses the name rom.z64, so the message can be fixed here; it covers a ROM cut
// inside the words, one cut inside the table, and, in Extract only, data reaching past the ROM's
// end.
const std::string TooShort = "rom.z64 is too short to hold the message table and data!\n";

// Short marker contents that no extraction can produce, so comparing a file with them tells
// whether a run replaced it.
const Bytes OldTable = {'o', 'l', 'd', ' ', 't', 'a', 'b', 'l', 'e'};
const Bytes OldData = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};

// Bit flags: TableOnly and DataOnly are tested with &, and BothFiles is their union, so
// write_files and every check read one bit per file.
enum FileSet { NoFiles = 0, TableOnly = 1, DataOnly = 2, BothFiles = 3 };

class HelperTest : public ::testing::Test {
protected:
    // Each fixture gets its own scratch folder; every path below hangs off scratch.path.
    ScratchDir scratch;
    fs::path bin;
    fs::path work;
    fs::path rom_path;
    fs::path calls_log;
    fs::path seen_rom;  // the ROM as the checksum tool found it

    void SetUp() override {
        bin = scratch.path / "bin";
        work = scratch.path / "work";
        fs::create_directories(bin);
        fs::create_directories(work);
        chmod(bin.c_str(), 0777);
        chmod(work.c_str(), 0777);
        fs::copy_file(HELPER_PATH, bin / "helper");
        calls_log = scratch.path / "calls.log";
        seen_rom = scratch.path / "seen.rom";
        // Must follow the assignments of calls_log and seen_rom, which the script embeds as
        // literal single-quoted paths.
        write_stand_in(bin / "rn64crc");
        rom_path = work / "rom.z64";
    }

    // Records one line per call: "call", then each argument after a 0x1F.
    void write_stand_in(const fs::path& where) {
        // Each argument is appended after a 0x1F separator, so spaces, quotes and shell characters
        // survive and calls() can split them back. cp gets "--" so that a ROM named "-u" is not
        // taken as an option, and its copy of the first argument records the ROM exactly as the
        // tool found it.
        std::string script = "#!/bin/sh\n"
                             "log='" + calls_log.string() + "'\n"
                             "printf 'call' >> \"$log\"\n"
                             "for a in \"$@\"; do printf '\\037%s' \"$a\" >> \"$log\"; done\n"
                             "printf '\\n' >> \"$log\"\n"
                             "cp -- \"$1\" '" + seen_rom.string() + "' 2>/dev/null\n"
                             "echo 'stand-in checksum tool ran'\n";
        // Made executable for everyone, so helper can start it whether it runs as the test user or
        // unprivileged.
        write_file(where, Bytes(script.begin(), script.end()));
        chmod(where.c_str(), 0777);
    }

    // Turns each log line back into an argument list. The line is split at 0x1F and the leading
    // "call" field is dropped, so "call", 0x1F, "rom.z64", 0x1F, "-u" becomes {"rom.z64", "-u"},
    // and a call with no arguments becomes an empty list.
    std::vector<std::vector<std::string>> calls() {
        std::vector<std::vector<std::string>> out;
        std::istringstream lines(text_of(read_file(calls_log)));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> args;
            std::string field;
            std::istringstream fields(line);
            bool first = true;
            while (std::getline(fields, field, '\x1F')) {
                if (!first) args.push_back(field);
                first = false;
            }
            out.push_back(args);
        }
        return out;
    }

    // helper writes the checksum words itself, as the real rn64crc would.
    Bytes expected_after_inject(const Bytes& rom, uint32_t start, const Bytes& table, const Bytes& data) {
        // The model is built from the image as it was before the run, so every inject test
        // compares against the same definition of a correct injection.
        return injected_with_checksum(rom, start, table, data, scratch.path);
    }

    // Returns the image as written, so a test can later compare the file byte for byte with what
    // it started from; mode 0666 lets an unprivileged run open it for update.
    Bytes make_and_write_rom(const RomLayout& layout) {
        Bytes rom = make_rom(layout);
        write_file(rom_path, rom);
        chmod(rom_path.c_str(), 0666);
        return rom;
    }

    // Files absent from the set are not created. chmod on a missing name fails and its result is
    // ignored, so both names can be handled in one loop.
    void write_files(FileSet set) {
        if (set & TableOnly) write_file(work / "mm_table", OldTable);
        if (set & DataOnly) write_file(work / "mm_message_data_static", OldData);
        for (const char* name : {"mm_table", "mm_message_data_static"}) chmod((work / name).c_str(), 0666);
    }

    // Runs the copy in bin/ from work/, with the answers piped on standard input; unlike the FIFO
    // tests, no deadline is set here.
    RunResult helper(const std::string& input) {
        RunOptions opt;
        opt.argv = {(bin / "helper").string()};
        opt.cwd = work;
        opt.input = input;
        return run_program(opt);
    }

    // Sorted so the comparison does not depend on directory order; a stray temporary file or a
    // vanished file changes the list.
    std::vector<std::string> work_files() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

//-----------------------------------------------------------------------------
// Runs that write nothing
//-----------------------------------------------------------------------------

struct NoWriteCase {
    const char* name;
    FileSet files;
    std::string input;
    std::string expected_out;  // between the prompts and the pause
    // The status helper must return: 0 for mode 3 and the modes outside 1 to 3, 1 for an
    // unreachable ROM, 2 for a declined question, 3 for missing input files.
    int exit_code;
};

//-----------------------------------------------------------------------------
// Versions and the licence
//-----------------------------------------------------------------------------

// Each console tool answers --version with its name, the version and the
// same licence notice, at once: helper asks nothing and does not pause.
TEST(ToolVersions, NameTheVersionAndTheLicenceOfCopying) {
    // All three tools share one loop. Standard input is /dev/null, so a tool that asked anything
    // would see end of input at once instead of hanging, and the deadline bounds each run.
    const std::pair<const char*, const char*> tools[] = {
        {HELPER_PATH, "helper"}, {RN64CRC_PATH, "rn64crc"}, {INKTOOL_PATH, "inktool"}};
    for (const auto& [path, name] : tools) {
        RunOptions opt;
        opt.argv = {path, "--version"};
        opt.stdin_dev_null = true;
        opt.deadline_ms = 10000;
        const RunResult r = run_program(opt);
        EXPECT_EQ(r.exit_code, 0) << name;
        // inktool also says which program file answered, for a machine with
        // a build folder and an installed package.
        const std::string program =
            std::string(name) == "inktool" ? "Program: " + fs::canonical(path).string() + "\n" : "";
        // The first line is the name, " (Inkwright) ", the version text and a newline; the notice
        // follows it, and then, for inktool only, the Program line.
        EXPECT_EQ(r.out, std::string(name) + " (Inkwright) " + INKWRIGHT_VERSION_TEXT + "\n" + LicenceNotice + program)
            << name;
        EXPECT_TRUE(r.err.empty()) << name << ": " << r.err;
    }
    // A copy elsewhere names itself, not the build it came from.
    ScratchDir elsewhere;
    // A copy in a fresh folder; its Program line must name the copy's own canonical path, not the
    // build's.
    const fs::path copy = elsewhere.path / "inktool";
    fs::copy_file(INKTOOL_PATH, copy);
    RunOptions opt;
    opt.argv = {copy.string(), "--version"};
    opt.stdin_dev_null = true;
    const RunResult r = run_program(opt);
    EXPECT_EQ(r.exit_code, 0);
    // Searched with a leading newline, so the Program line must start a line of its own.
    EXPECT_NE(r.out.find("\nProgram: " + fs::canonical(copy).string() + "\n"), std::string::npos) << r.out;
    // The notice names the licence whose text is COPYING.
    std::ifstream copying(INKWRIGHT_SOURCE_DIR "/COPYING");
    // Only the first two lines of COPYING are read; they must name the licence and its version.
    std::string first, second;
    std::getline(copying, first);
    std::getline(copying, second);
    EXPECT_NE(first.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos) << first;
    EXPECT_NE(second.find("Version 3"), std::string::npos) << second;
    EXPECT_NE(std::string(LicenceNotice).find("GPL-3.0-or-later"), std::string::npos);
}

TEST_F(HelperTest, RunsThatWriteNothingLeaveEveryByte) {
    // The mode word is read whole: "2x", "-1" and a number too large for any integer behave like 0
    // and 4, printing nothing before the pause and exiting 0. Mode 3, unlike those, checks the
    // ROM, so a missing one exits 1. With no answers at all the ROM name is empty, hence the
    // message that starts with a space. In Extract a "2", a "y" or no answer at all declines.
    const NoWriteCase cases[] = {
        {"mode 3", NoFiles, "3 rom.z64\n", "That is not a valid selection!\n", 0},
        {"mode 3, answers on two lines", BothFiles, "3\nrom.z64\n", "That is not a valid selection!\n", 0},
        {"mode 3, missing ROM", NoFiles, "3 missing.z64\n", "missing.z64 not found or inaccessible!\n", 1},
        {"extract, missing ROM", BothFiles, "2 missing.z64\n", "missing.z64 not found or inaccessible!\n", 1},
        {"inject, missing ROM", BothFiles, "1 missing.z64\n", "missing.z64 not found or inaccessible!\n", 1},
        {"a folder as ROM", NoFiles, "2 .\n", ". not found or inaccessible!\n", 1},
        {"mode 0", BothFiles, "0 rom.z64\n", "", 0},
        {"mode 4", BothFiles, "4 rom.z64\n", "", 0},
        {"mode -1", BothFiles, "-1 rom.z64\n", "", 0},
        {"mode not a number", BothFiles, "y rom.z64\n", "", 0},
        {"mode 2 with a tail is not a number", NoFiles, "2x rom.z64\n", "", 0},
        {"mode too large for any integer", NoFiles, "99999999999999999999999 rom.z64\n", "", 0},
        {"no answers at all", BothFiles, "", " not found or inaccessible!\n", 1},
        {"extract declined with 2", BothFiles, "2 rom.z64 2\n", Question + "The files were not replaced.\n", 2},
        {"extract declined with y", TableOnly, "2 rom.z64\ny\n", Question + "The files were not replaced.\n", 2},
        {"extract, no answer to the question", DataOnly, "2 rom.z64", Question + "The files were not replaced.\n", 2},
        {"inject without files", NoFiles, "1 rom.z64\n", "Necessary files not found!\n", 3},
        {"inject without the data file", TableOnly, "1 rom.z64\n", "Necessary files not found!\n", 3},
        {"inject without the table file", DataOnly, "1 rom.z64\n", "Necessary files not found!\n", 3},
    };
    for (const NoWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, so each case starts with no log and no files.
        fs::remove(calls_log);
        fs::remove(work / "mm_table");
        fs::remove(work / "mm_message_data_static");
        Bytes rom = make_and_write_rom({});
        write_files(c.files);
        // Taken after the files are written, so the run must create and delete nothing in work/.
        std::vector<std::string> files_before = work_files();

        RunResult r = helper(c.input);
        EXPECT_EQ(r.out, Prompts + c.expected_out + Pause);
        EXPECT_EQ(r.exit_code, c.exit_code);
        // The ROM is compared whole against its pre-run image.
        EXPECT_EQ(read_file(rom_path), rom);
        EXPECT_EQ(work_files(), files_before);
        if (c.files & TableOnly) {
            EXPECT_EQ(read_file(work / "mm_table"), OldTable);
        }
        if (c.files & DataOnly) {
            EXPECT_EQ(read_file(work / "mm_message_data_static"), OldData);
        }
        // No case in this table may start the checksum tool.
        EXPECT_FALSE(fs::exists(calls_log));
    }
}

TEST_F(HelperTest, StandardInputFromDevNullEndsAtOnce) {
    make_and_write_rom({});
    RunOptions opt;
    opt.argv = {(bin / "helper").string()};
    opt.cwd = work;
    opt.stdin_dev_null = true;
    RunResult r = run_program(opt);
    // With /dev/null, both the mode and the name hit end of input, so the name is empty; the run
    // ends with exit 1 and does not wait at the pause.
    EXPECT_EQ(r.out, Prompts + " not found or inaccessible!\n" + Pause);
    EXPECT_EQ(r.exit_code, 1);
}

// Permissions do not stop root, so the ROM is offered to an unprivileged
// user: opened for update in every mode, a read-only ROM is inaccessible
// even for an extraction.
TEST_F(HelperTest, ReadOnlyRomIsInaccessibleInEveryMode) {
    // Skips where the support code cannot start a run as another user.
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    for (const char* mode : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        Bytes rom = make_and_write_rom({});
        // Read-only for everyone, so only the open for update fails; the extra "1" in the input
        // would answer the overwrite question if helper ever got that far.
        chmod(rom_path.c_str(), 0444);
        // A table of the proper size and some data, so an injection would have everything it needs
        // once the ROM opened.
        write_file(work / "mm_table", pattern(TableSize, 9));
        write_file(work / "mm_message_data_static", pattern(0x100, 10));
        Bytes table_before = read_file(work / "mm_table");
        Bytes data_before = read_file(work / "mm_message_data_static");
        for (const char* name : {"mm_table", "mm_message_data_static"}) chmod((work / name).c_str(), 0666);

        RunOptions opt;
        opt.argv = unprivileged({(bin / "helper").string()});
        opt.cwd = work;
        opt.input = std::string(mode) + " rom.z64\n1\n";
        RunResult r = run_program(opt);
        EXPECT_EQ(r.out, Prompts + "rom.z64 not found or inaccessible!\n" + Pause) << r.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(read_file(rom_path), rom);
        EXPECT_EQ(read_file(work / "mm_table"), table_before);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), data_before);
        EXPECT_FALSE(fs::exists(calls_log));
    }
}

//-----------------------------------------------------------------------------
// Extract
//-----------------------------------------------------------------------------

TEST_F(HelperTest, OverwriteQuestionDependsOnFilesAndAnswer) {
    const RomLayout layout;
    // Every one of the four file sets is run against every one of the four answers, all on the
    // default layout.
    for (FileSet files : {NoFiles, TableOnly, DataOnly, BothFiles}) {
        for (std::string answer : {"1", "2", "y", "7"}) {
            SCOPED_TRACE("files " + std::to_string(files) + ", answer " + answer);
            fs::remove(work / "mm_table");
            fs::remove(work / "mm_message_data_static");
            Bytes rom = make_and_write_rom(layout);
            write_files(files);

            RunResult r = helper("2 rom.z64 " + answer + "\n");
            // The question comes only when a file exists. "1" and "7" are expected to replace and
            // "2" and "y" to decline; without a question the answer word plays no part.
            bool asked = files != NoFiles;
            bool replaced = !asked || answer == "1" || answer == "7";
            std::string expected = Prompts + (asked ? Question : "") +
                                   (replaced ? Extracted : "The files were not replaced.\n") + Pause;
            EXPECT_EQ(r.out, expected);
            EXPECT_EQ(r.exit_code, replaced ? 0 : 2);
            EXPECT_EQ(read_file(rom_path), rom);
            // Both regions are taken from the pre-run image: TableSize bytes at TableOffset, and
            // the bytes from start to end.
            Bytes table_region(rom.begin() + TableOffset, rom.begin() + TableOffset + TableSize);
            Bytes data_region(rom.begin() + layout.start, rom.begin() + layout.end);
            if (replaced) {
                EXPECT_EQ(read_file(work / "mm_table"), table_region);
                EXPECT_EQ(read_file(work / "mm_message_data_static"), data_region);
            } else {
                // A declined run leaves each existing file as it was and creates none of those
                // that were missing.
                EXPECT_EQ(fs::exists(work / "mm_table"), (files & TableOnly) != 0);
                EXPECT_EQ(fs::exists(work / "mm_message_data_static"), (files & DataOnly) != 0);
                if (files & TableOnly) {
                    EXPECT_EQ(read_file(work / "mm_table"), OldTable);
                }
                if (files & DataOnly) {
                    EXPECT_EQ(read_file(work / "mm_message_data_static"), OldData);
                }
            }
            EXPECT_FALSE(fs::exists(calls_log));
        }
    }
}

// Extract copies exactly end minus start bytes, with no rounding: for the odd length that is
// 0xA02345 - 0xA00000 = 0x2345 = 9029 bytes, and equal words give an empty file.
TEST_F(HelperTest, ExtractCopiesTableAndExactlyEndMinusStartBytes) {
    struct Case {
        const char* name;
        RomLayout layout;
    };
    // The last two cases put the data against the ROM's last byte, and below the table at an odd
    // start.
    const Case cases[] = {
        {"odd length", {0xD00000, 0xA00000, 0xA02345}},
        {"empty data", {0xD00000, 0xA00000, 0xA00000}},
        {"one byte", {0xD00000, 0xA00000, 0xA00001}},
        {"data ending at the ROM's end", {0xD00000, 0xCFF000, 0xD00000}},
        {"data before the table, start not aligned", {0xD00000, 0x20003, 0x31000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work / "mm_table");
        fs::remove(work / "mm_message_data_static");
        Bytes rom = make_and_write_rom(c.layout);
        RunResult r = helper("2 rom.z64\n");
        EXPECT_EQ(r.out, Prompts + Extracted + Pause);
        EXPECT_EQ(r.exit_code, 0);
        Bytes table = read_file(work / "mm_table");
        Bytes data = read_file(work / "mm_message_data_static");
        ASSERT_EQ(table.size(), TableSize);
        // ASSERT, so that the std::equal calls below never compare a file longer than expected
        // against bytes past the region.
        ASSERT_EQ(data.size(), c.layout.end - c.layout.start);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), rom.begin() + TableOffset));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), rom.begin() + c.layout.start));
        EXPECT_EQ(read_file(rom_path), rom);
        // Nothing but the two files is left behind (no temporary files).
        EXPECT_EQ(work_files(), (std::vector<std::string>{"mm_message_data_static", "mm_table", "rom.z64"}));
    }
}

//-----------------------------------------------------------------------------
// Inject
//-----------------------------------------------------------------------------

// What the ROM must hold after an injection: the end word, the table and the
// data file's own bytes; everything else as before.
TEST_F(HelperTest, InjectWritesEndWordTableAndDataAndRunsChecksumToolOnce) {
    struct Case {
        const char* name;
        RomLayout layout;
        size_t data_size;
        // The end word expected after the run: the start plus the data's size rounded up to a
        // multiple of 16, so 0x1001 bytes at 0xA00000 end at 0xA01010.
        uint32_t new_end;
        // Printed after the success line when the data reaches past the old end; empty otherwise.
        std::string grew_line;
        std::string asked;  // the data grows over the synthetic ROM's bytes past the old end; answered 1
    };
    const std::string OverwriteThem = "Overwrite them? ( 1 = Y; 2 = N): ";
    // In "grown data" the file is 0x3000 = 12288 bytes against the old 0xA02345 - 0xA00000 = 9029,
    // so it is 3259 bytes over. In the last case 4096 bytes replace 2048, and the rounded end
    // lands exactly on the ROM size 0xD00000.
    const Case cases[] = {
        {"0x1001 bytes round up to 0x1010", {0xD00000, 0xA00000, 0xA02345}, 0x1001, 0xA01010, "", ""},
        {"a multiple of 16 stays", {0xD00000, 0xA00000, 0xA02345}, 0x2000, 0xA02000, "", ""},
        {"empty data", {0xD00000, 0xA00000, 0xA02345}, 0, 0xA00000, "", ""},
        {"same end as before", {0xD00000, 0xA00000, 0xA02340}, 0x2340, 0xA02340, "", ""},
        {"grown data", {0xD00000, 0xA00000, 0xA02345}, 0x3000, 0xA03000,
         "3259 bytes past the message data's old end 0x00A02345 were overwritten; the bytes after the data were set "
         "to zero.\n",
         "Room: the message data is 12288 bytes, 3259 bytes over the 9029 bytes free before other data at 0x00A02345.\n"
         "3259 bytes past the message data's old end 0x00A02345 would be overwritten; they are not padding.\n" +
             OverwriteThem},
        {"data filling the ROM up to its last byte", {0xD00000, 0xCFF000, 0xCFF800}, 0x1000, 0xD00000,
         "2048 bytes past the message data's old end 0x00CFF800 were overwritten; the bytes after the data were set "
         "to zero.\n",
         "Room: the message data is 4096 bytes, 2048 bytes over the 2048 bytes free before other data at 0x00CFF800.\n"
         "2048 bytes past the message data's old end 0x00CFF800 would be overwritten; they are not padding.\n" +
             OverwriteThem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(calls_log);
        fs::remove(seen_rom);
        Bytes rom = make_and_write_rom(c.layout);
        Bytes table = pattern(TableSize, 20);
        Bytes data = pattern(c.data_size, 21);
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);

        // The trailing 1 answers the overwrite question in the growing cases and plays no part in
        // the others.
        RunResult r = helper("1 rom.z64 1\n");
        // The output order is the question, the success line, the growth note and then the tool's
        // own line, so the note is printed before the checksum tool runs.
        EXPECT_EQ(r.out, Prompts + c.asked + Injected + c.grew_line + StandInLine + Pause);
        EXPECT_EQ(r.exit_code, 0);
        Bytes after = read_file(rom_path);
        ASSERT_EQ(after.size(), rom.size());
        // The end word takes the rounded end, while the start word is left as it was.
        EXPECT_EQ(be32(after, EndWordOffset), c.new_end);
        EXPECT_EQ(be32(after, StartWordOffset), c.layout.start);
        // The bytes between the data's end and the rounded end keep their values.
        for (uint64_t at = c.layout.start + c.data_size; at < c.new_end; at++) {
            ASSERT_EQ(after[at], rom[at]) << "byte " << at;
        }
        EXPECT_TRUE(after == expected_after_inject(rom, c.layout.start, table, data));
        // The ROM was closed, every byte written, before the tool started.
        EXPECT_TRUE(read_file(seen_rom) == after);
        EXPECT_EQ(read_file(work / "mm_table"), table);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
        // Exactly one call, with the path as typed and then -u.
        EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"rom.z64", "-u"}}));
    }
}

TEST_F(HelperTest, ExtractThenInjectLeavesRegionsIdentical) {
    // 0x2340 needs no rounding. 0x2345 extracts as 9029 bytes and injects back with the end word
    // rounded to 0xA02350, which the model expects. The rounding bytes are not written, so no
    // question is asked and none needs an answer.
    for (uint32_t length : {0x2340u, 0x2345u}) {
        SCOPED_TRACE(length);
        fs::remove(work / "mm_table");
        fs::remove(work / "mm_message_data_static");
        RomLayout layout{0xD00000, 0xA00000, 0xA00000 + length};
        Bytes rom = make_and_write_rom(layout);
        ASSERT_EQ(helper("2 rom.z64\n").exit_code, 0);
        ASSERT_EQ(helper("1 rom.z64\n").exit_code, 0);
        Bytes after = read_file(rom_path);
        Bytes expected = expected_after_inject(rom, layout.start, read_file(work / "mm_table"),
                                               read_file(work / "mm_message_data_static"));
        EXPECT_TRUE(after == expected);
    }
}

// The path reaches the checksum tool exactly as typed, however long and
// whatever characters a shell would have interpreted.
TEST_F(HelperTest, ChecksumToolGetsThePathAsTypedAndMinusU) {
    // The first path holds a quote, a semicolon, $HOME, a pipe, backticks, an ampersand,
    // parentheses and a star, which a shell would expand or split. The second is 4 + 200 + 1 + 124
    // = 329 characters long. The third looks like the tool's own option.
    std::string long_dir = std::string(200, 'd');
    fs::create_directories(work / "sub" / long_dir);
    const std::string paths[] = {
        "./sub/../it's;$HOME|`x`&(r)*.z64",
        "sub/" + long_dir + "/" + std::string(120, 'r') + ".z64",
        "-u",
    };
    for (const std::string& typed : paths) {
        SCOPED_TRACE(typed);
        fs::remove(calls_log);
        Bytes rom = make_rom({});
        // The file is written relative to work/, the folder helper runs in, so the typed relative
        // name reaches the same file.
        write_file(work / typed, rom);
        write_file(work / "mm_table", pattern(TableSize, 30));
        write_file(work / "mm_message_data_static", pattern(0x100, 31));
        RunResult r = helper("1 " + typed + "\n");
        EXPECT_EQ(r.out, Prompts + Injected + StandInLine + Pause);
        EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{typed, "-u"}}));
        // 0x100 bytes at the default start 0xA00000 end at 0xA00100, already a multiple of 16; the
        // end word shows the injection reached the file named by the typed path.
        EXPECT_EQ(be32(read_file(work / typed), EndWordOffset), 0xA00100u);
    }
}

TEST_F(HelperTest, ChecksumToolFoundOnPathWhenNotBesideHelper) {
    fs::path alone = scratch.path / "alone";
    fs::path tools = scratch.path / "tools";
    fs::create_directories(alone);
    fs::create_directories(tools);
    fs::copy_file(HELPER_PATH, alone / "helper");
    write_stand_in(tools / "rn64crc");
    make_and_write_rom({});
    write_file(work / "mm_table", pattern(TableSize, 40));
    write_file(work / "mm_message_data_static", pattern(0x10, 41));

    RunOptions opt;
    opt.argv = {(alone / "helper").string()};
    opt.cwd = work;
    opt.input = "1 rom.z64\n";
    opt.path_env = tools.string();
    RunResult r = run_program(opt);
    EXPECT_EQ(r.out, Prompts + Injected + StandInLine + Pause);
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"rom.z64", "-u"}}));
}

TEST_F(HelperTest, ChecksumToolMissingSaysChecksumsWereNotUpdated) {
    // The tool is neither beside helper nor on the search path, which names an empty folder.
    fs::path alone = scratch.path / "alone";
    fs::path empty = scratch.path / "empty";
    fs::create_directories(alone);
    fs::create_directories(empty);
    fs::copy_file(HELPER_PATH, alone / "helper");
    Bytes rom = make_and_write_rom({});
    Bytes table = pattern(TableSize, 50);
    Bytes data = pattern(0x20, 51);
    write_file(work / "mm_table", table);
    write_file(work / "mm_message_data_static", data);

    RunOptions opt;
    opt.argv = {(alone / "helper").string()};
    opt.cwd = work;
    opt.input = "1 rom.z64\n";
    opt.path_env = empty.string();
    RunResult r = run_program(opt);
    // The run still exits 0, and the ROM still holds the checksums helper computed itself.
    EXPECT_EQ(r.out, Prompts + Injected + "rn64crc could not be started; the checksums helper wrote were not checked!\n" + Pause);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(rom_path) == expected_after_inject(rom, 0xA00000, table, data));
}

// With our real rn64crc beside helper, an injected ROM ends with correct
// header checksums.
TEST_F(HelperTest, InjectWithRealChecksumToolLeavesCorrectChecksums) {
    fs::remove(bin / "rn64crc");
    fs::copy_file(RN64CRC_PATH, bin / "rn64crc");
    make_and_write_rom({});
    write_file(work / "mm_table", pattern(TableSize, 60));
    write_file(work / "mm_message_data_static", pattern(0x500, 61));
    RunResult r = helper("1 rom.z64\n");
    EXPECT_EQ(r.exit_code, 0);
    RunOptions check;
    check.argv = {RN64CRC_PATH, rom_path.string()};
    check.stdin_dev_null = true;
    RunResult c = run_program(check);
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
}

// A full-size sample set in a 32 MiB ROM from the sample generator: Extract
// gives exactly the generator's files, and Inject of them changes nothing
// but the end word's rounding and with it the checksums.
TEST_F(HelperTest, SampleRomRoundTrip) {
    fs::path sample = scratch.path / "sample";
    RunOptions gen;
    // The generator writes the sample files into sample/ and the ROM to rom_path.
    gen.argv = {GEN_SAMPLE_PATH, "--out", sample.string(), "--rom", rom_path.string()};
    gen.stdin_dev_null = true;
    RunResult g = run_program(gen);
    ASSERT_EQ(g.exit_code, 0) << g.err;
    Bytes rom = read_file(rom_path);
    Bytes sample_table = read_file(sample / "mm_table");
    Bytes sample_data = read_file(sample / "mm_message_data_static");
    uint32_t start = be32(rom, StartWordOffset);
    // The ROM's words must span exactly the generator's data file, so Extract has a precise
    // expectation.
    ASSERT_EQ(be32(rom, EndWordOffset) - start, sample_data.size());

    RunResult x = helper("2 rom.z64\n");
    EXPECT_EQ(x.out, Prompts + Extracted + Pause);
    EXPECT_TRUE(read_file(work / "mm_table") == sample_table);
    EXPECT_TRUE(read_file(work / "mm_message_data_static") == sample_data);

    RunResult i = helper("1 rom.z64\n");
    EXPECT_EQ(i.exit_code, 0);
    Bytes expected = expected_after_inject(rom, start, sample_table, sample_data);
    EXPECT_TRUE(read_file(rom_path) == expected);
    // Only the inject shows up here, since Extract never starts the tool.
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"rom.z64", "-u"}}));
}

//-----------------------------------------------------------------------------
// Refusals: nothing is written
//-----------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    RomLayout layout;
    std::string mode;
    size_t table_size;  // of the mm_table present before the run
    size_t data_size;
    std::string message;
    int exit_code;
};

TEST_F(HelperTest, RefusalsLeaveRomAndFilesAsTheyWere) {
    // A 0x1A6D6-byte ROM cuts through the words, which the messages below place from 0x1A6D0 up to
    // 0x1A6D8. In Inject, 0x101 bytes at 0xCFFF00 would end at 0xD00001, one past the
    // 0xD00000-byte ROM (exit 7), while in Extract an end word past the ROM's end counts as too
    // short (exit 4). The table must be exactly TableSize = 36720 bytes, and one byte either way
    // gives exit 6.
    const RefusalCase cases[] = {
        {"extract, ROM ends inside the words", {0x1A6D6, 0, 0}, "2", TableSize, 0x100, TooShort, 4},
        {"extract, ROM ends inside the table", {TableOffset + TableSize - 1, 0xA00000, 0xA00010}, "2", TableSize,
         0x100, TooShort, 4},
        {"extract, data past the ROM's end", {0xD00000, 0xCFFF00, 0xD00001}, "2", TableSize, 0x100, TooShort, 4},
        {"extract, end below start", {0xD00000, 0xA00010, 0xA0000F}, "2", TableSize, 0x100,
         "The message data's end 0x00A0000F lies below its start 0x00A00010!\n", 5},
        {"inject, ROM ends inside the words", {0x1A6D6, 0, 0}, "1", TableSize, 0x100, TooShort, 4},
        {"inject, ROM ends inside the table", {TableOffset + 8, 0xA00000, 0xA00010}, "1", TableSize, 0x100, TooShort,
         4},
        {"inject, end below start", {0xD00000, 0xA00010, 0x0}, "1", TableSize, 0x100,
         "The message data's end 0x00000000 lies below its start 0x00A00010!\n", 5},
        {"inject, table one byte short", {}, "1", TableSize - 1, 0x100,
         "mm_table is 36719 bytes long instead of 36720!\n", 6},
        {"inject, table one byte long", {}, "1", TableSize + 1, 0x100,
         "mm_table is 36721 bytes long instead of 36720!\n", 6},
        {"inject, empty table", {}, "1", 0, 0x100, "mm_table is 0 bytes long instead of 36720!\n", 6},
        {"inject, data one byte past the ROM", {0xD00000, 0xCFFF00, 0xCFFF10}, "1", TableSize, 0x101,
         "mm_message_data_static is too large: it would reach past the end of the ROM!\n", 7},
        {"inject, start word beyond the ROM", {0xD00000, 0xE00000, 0xE00000}, "1", TableSize, 0,
         "mm_message_data_static is too large: it would reach past the end of the ROM!\n", 7},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_and_write_rom(c.layout);
        Bytes table = pattern(c.table_size, 70);
        Bytes data = pattern(c.data_size, 71);
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);

        // The extra "1" would answer any question, yet none of these runs may reach one.
        RunResult r = helper(c.mode + " rom.z64\n1\n");
        EXPECT_EQ(r.out, Prompts + c.message + Pause);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(read_file(rom_path) == rom);
        EXPECT_EQ(read_file(work / "mm_table"), table);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
        // No half-made or temporary file may remain next to the three inputs.
        EXPECT_EQ(work_files(), (std::vector<std::string>{"mm_message_data_static", "mm_table", "rom.z64"}));
        EXPECT_FALSE(fs::exists(calls_log));
    }
}

// A ROM too short for the words does not matter where they are not used.
TEST_F(HelperTest, ShortRomIsNoErrorForModeThree) {
    // A 0x100-byte ROM, far too short for the words, is still no error in mode 3.
    Bytes rom = make_and_write_rom({0x100, 0, 0});
    RunResult r = helper("3 rom.z64\n");
    EXPECT_EQ(r.out, Prompts + "That is not a valid selection!\n" + Pause);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(rom_path), rom);
}

//-----------------------------------------------------------------------------
// Write failures: a clear message, a non-zero exit, never the success line
//-----------------------------------------------------------------------------

struct WriteFailureCase {
    const char* name;
    std::string input;
    RomLayout layout;
    // The per-file size limit for the run, in bytes; writes that reach past it fail.
    long long size_limit;
    std::string message;
    int exit_code;
};

// RLIMIT_FSIZE makes every write past the limit fail (EFBIG), wherever it
// falls in the run. An injection that fails part-way puts back what it had
// already written: the end word, and the table when the data comes after it.
TEST_F(HelperTest, WriteFailuresAreReportedAndNeverCalledSuccess) {
    const std::string RomKept = "Could not write the ROM (File too large); the ROM was left as it was!\n";
    // Extract with a limit of 1000 cannot write the 36720-byte table; with TableSize + 16 the
    // table fits but the 0x10000-byte data does not. In Inject the table region, given as
    // 0x00C5D0D8 in the messages, lies past 0x100000. With 0xC70000 the table is written and the
    // data at 0xC80000 fails, so the table must be put back. 0xC80080 stops the 0x100-byte data
    // after 0x80 bytes.
    const WriteFailureCase cases[] = {
        {"extract, mm_table cannot be written", "2 rom.z64 1\n", {}, 1000,
         "Could not write mm_table (File too large); the files were not replaced!\n", 8},
        {"extract, the data file cannot be written", "2 rom.z64 1\n", {0xD00000, 0xA00000, 0xA10000}, TableSize + 16,
         "Could not write mm_message_data_static (File too large); the files were not replaced!\n", 8},
        {"inject, the table region cannot be written", "1 rom.z64\n", {}, 0x100000, RomKept, 9},
        {"inject, the data region after the table cannot be written", "1 rom.z64\n",
         {0xD00000, 0xC80000, 0xC80100}, 0xC70000, RomKept, 9},
        {"inject, the data region fails part-way", "1 rom.z64\n", {0xD00000, 0xC80000, 0xC80100}, 0xC80080,
         RomKept, 9},
    };
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_and_write_rom(c.layout);
        write_files(BothFiles);
        // Injection needs a table of exactly TableSize bytes, and the marker files would be
        // refused before any write, so they are replaced for the inject cases.
        if (c.input[0] == '1') {
            write_file(work / "mm_table", pattern(TableSize, 80));
            write_file(work / "mm_message_data_static", pattern(0x100, 81));
        }
        Bytes table_before = read_file(work / "mm_table");
        Bytes data_before = read_file(work / "mm_message_data_static");

        RunOptions opt;
        opt.argv = {(bin / "helper").string()};
        opt.cwd = work;
        opt.input = c.input;
        opt.file_size_limit = c.size_limit;
        RunResult r = run_program(opt);
        // Both files exist, so Extract asks first, and the "1" in its input says yes.
        std::string question = c.input[0] == '2' ? Question : "";
        EXPECT_EQ(r.out, Prompts + question + c.message + Pause);
        EXPECT_EQ(r.exit_code, c.exit_code);
        // Even after a failure part-way through, the ROM must equal its pre-run image.
        EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
        EXPECT_EQ(read_file(work / "mm_table"), table_before);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), data_before);
        EXPECT_EQ(work_files(), (std::vector<std::string>{"mm_message_data_static", "mm_table", "rom.z64"}));
        EXPECT_FALSE(fs::exists(calls_log));
    }
}

TEST_F(HelperTest, ExtractIntoReadOnlyFolderFails) {
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    Bytes rom = make_and_write_rom({});
    write_files(BothFiles);
    // Only the folder is read-only; the files themselves stay 0666, and the expected message
    // speaks of creating mm_table, not of writing to it.
    chmod(work.c_str(), 0555);
    RunOptions opt;
    opt.argv = unprivileged({(bin / "helper").string()});
    opt.cwd = work;
    opt.input = "2 rom.z64 1\n";
    RunResult r = run_program(opt);
    // Restored right after the run, so the checks and the fixture afterwards can use the folder
    // again.
    chmod(work.c_str(), 0777);
    EXPECT_EQ(r.out, Prompts + Question + "Could not create mm_table (Permission denied); the files were not replaced!\n" +
                         Pause)
        << r.err;
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_EQ(read_file(work / "mm_table"), OldTable);
    EXPECT_EQ(read_file(work / "mm_message_data_static"), OldData);
    EXPECT_EQ(read_file(rom_path), rom);
}

//-----------------------------------------------------------------------------
// Refusals that protect the ROM: data over the header, the words or the
// table; images in another byte order
//-----------------------------------------------------------------------------
// Each refusal ends with its own line and code, and leaves every byte of
// the ROM (compared whole) and of the files as it was.

struct ProtectCase {
    const char* name;
    RomLayout layout;
    std::string mode;
    size_t data_size;         // of the mm_message_data_static present (Inject)
    std::string message;      // empty: not refused
    int exit_code;
};

TEST_F(HelperTest, DataOverTheHeaderWordsOrTableIsRefusedInBothModes) {
    // The table is reported at 0x00C5D0D8 and the words at 0x0001A6D0. Rounding applies to the
    // length: in "rounding up reaches the table" the end word 0xC5D0D1 gives 0xF8 bytes, which
    // round to 0x100, so the region ends at 0xC5D0D9, one byte into the table. A start of 0xFFF is
    // refused and 0x1000 is accepted. In "extract, over the two words" the 9 bytes round to 16 and
    // end at 0x1A6D8.
    const std::string IntoTable = "overlaps the message table at 0x00C5D0D8!\n";
    const std::string OverWords = "overlaps its own start and end words at 0x0001A6D0!\n";
    const ProtectCase cases[] = {
        // Into the table by one byte: the rounded region ends at its first byte.
        {"inject, one byte into the table", {0xD00000, 0xC5CFD9, 0xC5CFE0}, "1", 0x100,
         "The message data from 0x00C5CFD9 to 0x00C5D0D9 " + IntoTable, 10},
        {"extract, one byte into the table", {0xD00000, 0xC5CFD9, 0xC5D0D9}, "2", 0,
         "The message data from 0x00C5CFD9 to 0x00C5D0D9 " + IntoTable, 10},
        {"extract, rounding up reaches the table", {0xD00000, 0xC5CFD9, 0xC5D0D1}, "2", 0,
         "The message data from 0x00C5CFD9 to 0x00C5D0D9 " + IntoTable, 10},
        {"inject, ending where the table starts", {0xD00000, 0xC5CFD8, 0xC5CFE0}, "1", 0x100, "", 0},
        {"extract, ending where the table starts", {0xD00000, 0xC5CFD8, 0xC5D0D8}, "2", 0, "", 0},
        {"inject, over the whole table", {0xD00000, 0xC00000, 0xC00010}, "1", 0x100000,
         "The message data from 0x00C00000 to 0x00D00000 " + IntoTable, 10},
        {"extract, over the whole table", {0xD00000, 0xC00000, 0xD00000}, "2", 0,
         "The message data from 0x00C00000 to 0x00D00000 " + IntoTable, 10},
        {"inject, starting inside the table", {0xD00000, 0xC5D0E0, 0xC5D0E0}, "1", 0x10,
         "The message data from 0x00C5D0E0 to 0x00C5D0F0 " + IntoTable, 10},
        {"inject, starting right after the table", {0xD00000, 0xC66348, 0xC66348}, "1", 0x100, "", 0},
        {"inject, start word 0", {0xD00000, 0, 0x100}, "1", 0x100,
         "The message data's start 0x00000000 lies in the ROM header and boot code, below 0x00001000!\n", 10},
        {"extract, start word 0", {0xD00000, 0, 0x100}, "2", 0,
         "The message data's start 0x00000000 lies in the ROM header and boot code, below 0x00001000!\n", 10},
        {"extract, start and end word 0", {0xD00000, 0, 0}, "2", 0,
         "The message data's start 0x00000000 lies in the ROM header and boot code, below 0x00001000!\n", 10},
        {"inject, start word 0xFFF", {0xD00000, 0xFFF, 0x10FF}, "1", 0x100,
         "The message data's start 0x00000FFF lies in the ROM header and boot code, below 0x00001000!\n", 10},
        {"extract, start word 0xFFF", {0xD00000, 0xFFF, 0x10FF}, "2", 0,
         "The message data's start 0x00000FFF lies in the ROM header and boot code, below 0x00001000!\n", 10},
        {"inject, start word 0x1000", {0xD00000, 0x1000, 0x1100}, "1", 0x100, "", 0},
        {"inject, over the two words", {0xD00000, 0x1A6C8, 0x1A6C8}, "1", 0x10,
         "The message data from 0x0001A6C8 to 0x0001A6D8 " + OverWords, 10},
        {"extract, over the two words", {0xD00000, 0x1A6C8, 0x1A6D1}, "2", 0,
         "The message data from 0x0001A6C8 to 0x0001A6D8 " + OverWords, 10},
        {"inject, starting right after the two words", {0xD00000, 0x1A6D8, 0x1A6D8}, "1", 0x10, "", 0},
    };
    for (const ProtectCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(calls_log);
        // Built in memory only, and written to disk after the adjustments below.
        Bytes rom = make_rom(c.layout);
        // Zeros past the old end, so that growing there asks nothing; then
        // the header word and the two words the case is about, which data
        // placed over them would have hidden.
        for (uint64_t at = c.layout.end; at < c.layout.start + c.data_size + 16 && at < rom.size(); at++) rom[at] = 0;
        put_be32(rom, 0, 0x80371240);
        put_be32(rom, StartWordOffset, c.layout.start);
        put_be32(rom, EndWordOffset, c.layout.end);
        write_file(rom_path, rom);
        Bytes table = pattern(TableSize, 90);
        Bytes data = pattern(c.data_size, 91);
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);

        RunResult r = helper(c.mode + " rom.z64 1\n");
        // Refused cases check every byte and file; accepted ones check only the result of their
        // mode.
        if (c.exit_code != 0) {
            EXPECT_EQ(r.out, Prompts + c.message + Pause);
            EXPECT_EQ(r.exit_code, c.exit_code);
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
            EXPECT_EQ(read_file(work / "mm_table"), table);
            EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
            EXPECT_EQ(work_files(), (std::vector<std::string>{"mm_message_data_static", "mm_table", "rom.z64"}));
            EXPECT_FALSE(fs::exists(calls_log));
        } else if (c.mode == "1") {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_TRUE(read_file(rom_path) == expected_after_inject(rom, c.layout.start, table, data));
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            // An accepted extract writes exactly end minus start bytes, for example 0x100 for
            // "extract, ending where the table starts".
            EXPECT_EQ(read_file(work / "mm_message_data_static").size(), c.layout.end - c.layout.start);
        }
    }
}

TEST_F(HelperTest, ByteSwappedAndLittleEndianImagesAreNamedAndRefused) {
    struct Case {
        const char* name;
        // Turns a big-endian image into the other byte order.
        Bytes (*convert)(Bytes);
        std::string order;
    };
    const Case orders[] = {
        {"byte-swapped", byte_swapped, "a byte-swapped image (.v64)"},
        {"little-endian", little_endian, "a little-endian image (.n64)"},
    };
    for (const Case& c : orders) {
        for (const char* mode : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + mode);
            fs::remove(calls_log);
            // The same synthetic ROM in the other order; both modes must refuse it with exit 11
            // before writing anything.
            Bytes rom = c.convert(make_rom({}));
            write_file(rom_path, rom);
            Bytes table = pattern(TableSize, 92);
            Bytes data = pattern(0x100, 93);
            write_file(work / "mm_table", table);
            write_file(work / "mm_message_data_static", data);

            RunResult r = helper(std::string(mode) + " rom.z64 1\n");
            EXPECT_EQ(r.out, Prompts + "rom.z64 is " + c.order + "; convert it to big-endian order (.z64) first!\n" +
                                 Pause);
            EXPECT_EQ(r.exit_code, 11);
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
            EXPECT_EQ(read_file(work / "mm_table"), table);
            EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
            EXPECT_FALSE(fs::exists(calls_log));
        }
    }
    // Mode 3 looks at nothing but the mode.
    write_file(rom_path, byte_swapped(make_rom({})));
    RunResult r = helper("3 rom.z64\n");
    EXPECT_EQ(r.out, Prompts + "That is not a valid selection!\n" + Pause);
    EXPECT_EQ(r.exit_code, 0);
}

//-----------------------------------------------------------------------------
// Growing over other data asks first
//-----------------------------------------------------------------------------

TEST_F(HelperTest, GrowthOverBytesThatAreNotZeroAsksFirst) {
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    // The old data is 0x2345 = 9029 bytes and the file grows to 0x3000 = 12288, so 3259 bytes
    // would land past the old end.
    const std::string Asked =
        "Room: the message data is 12288 bytes, 3259 bytes over the 9029 bytes free before other data at 0x00A02345.\n"
        "3259 bytes past the message data's old end 0x00A02345 would be overwritten; they are not padding.\n"
        "Overwrite them? ( 1 = Y; 2 = N): ";
    const std::string Grew =
        "The message data grew by 3259 bytes past its old end 0x00A02345; check what follows it in the ROM.\n";
    enum PastEnd { Zeros, Other, OnlyTheLastByte, OnlyPastTheData };
    struct Case {
        const char* name;
        PastEnd past_end;  // the bytes from the old end up to the data's new end
        size_t data_size;
        std::string answer;  // after "1 rom.z64"
        std::string expected;
        int exit_code;
    };
    // In the growth question "2", "y", "7" and end of input all decline with exit 12, unlike the
    // files question, where "7" replaces. In "one byte of other data at the far end" only 0xA02FFF
    // is non-zero, so the room is 12287 bytes and one byte is over. In the last case the data ends
    // at 0xA02346; the bytes up to the rounded end 0xA02350 are not written, so nothing is asked,
    // and the note counts 0xA02350 - 0xA02345 = 11 bytes.
    const Case cases[] = {
        {"zeros: no question", Zeros, 0x3000, "\n", Grew, 0},
        // After the yes, the question's figure in its words.
        {"other data, answered 1", Other, 0x3000, " 1\n",
         Asked + Injected +
             "3259 bytes past the message data's old end 0x00A02345 were overwritten; the bytes after the data were "
             "set to zero.\n",
         0},
        {"other data, answered 2", Other, 0x3000, " 2\n", Asked + "The ROM was not changed.\n", 12},
        {"other data, answered y", Other, 0x3000, " y\n", Asked + "The ROM was not changed.\n", 12},
        {"other data, answered 7", Other, 0x3000, " 7\n", Asked + "The ROM was not changed.\n", 12},
        {"other data, end of input", Other, 0x3000, "", Asked + "The ROM was not changed.\n", 12},
        // The question counts the bytes of other data, as the room does.
        {"one byte of other data at the far end", OnlyTheLastByte, 0x3000, "",
         "Room: the message data is 12288 bytes, 1 bytes over the 12287 bytes free before other data at 0x00A02FFF.\n"
         "1 bytes of other data from 0x00A02FFF, past the message data's old end 0x00A02345, would be overwritten; "
         "they are not padding.\nOverwrite them? ( 1 = Y; 2 = N): The ROM was not changed.\n",
         12},
        // The bytes up to the rounded end are not written: no question.
        {"other data only past the data's own end", OnlyPastTheData, 0x2346, "\n",
         "The message data grew by 11 bytes past its old end 0x00A02345; check what follows it in the ROM.\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(calls_log);
        Bytes rom = make_rom(layout);  // other data (a pattern) past the old end
        const uint64_t data_end = layout.start + c.data_size;
        // The zeros run 0x100 past the data's end, beyond its rounded end, so the only non-zero
        // bytes there are those each case sets afterwards.
        if (c.past_end != Other) std::fill(rom.begin() + layout.end, rom.begin() + data_end + 0x100, 0);
        // The last byte that the new data will cover.
        if (c.past_end == OnlyTheLastByte) rom[data_end - 1] = 0xA5;
        // Sixteen non-zero bytes just after the data's end, partly inside its rounded end.
        if (c.past_end == OnlyPastTheData) std::fill(rom.begin() + data_end, rom.begin() + data_end + 0x10, 0xA5);
        write_file(rom_path, rom);
        Bytes table = pattern(TableSize, 94);
        Bytes data = pattern(c.data_size, 95);
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);

        // c.answer carries its own leading space and newline; an empty one gives end of input
        // right after the name.
        RunResult r = helper("1 rom.z64" + c.answer);
        bool done = c.exit_code == 0;
        std::string expected = c.expected;
        // Without a question the success line comes first and the growth note after it; in the
        // Other cases Injected already sits inside c.expected, after the question.
        if (done && c.past_end != Other) expected = Injected + expected;
        EXPECT_EQ(r.out, Prompts + expected + (done ? StandInLine : "") + Pause);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (done) {
            EXPECT_TRUE(read_file(rom_path) == expected_after_inject(rom, layout.start, table, data));
            // Exactly one checksum call per successful run.
            EXPECT_EQ(calls().size(), 1u);
        } else {
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
            EXPECT_FALSE(fs::exists(calls_log));
        }
        EXPECT_EQ(read_file(work / "mm_table"), table);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
    }
}

// Grown over other data with a yes, the bytes from the data's end to its
// rounded end are set to zero: extracted again, the data ends in zeros, not
// in the game's other bytes; the figure after the yes is the question's.
TEST_F(HelperTest, GrowthOverDataZeroesTheTailUpToTheRoundedEnd) {
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    Bytes rom = make_rom(layout);   // other data (a pattern) past the old end
    write_file(rom_path, rom);
    const Bytes table = pattern(TableSize, 96);
    const Bytes data = pattern(0x3004, 97);   // 12 bytes short of its rounded end
    write_file(work / "mm_table", table);
    write_file(work / "mm_message_data_static", data);

    const RunResult r = helper("1 rom.z64 1\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // 0x3010 - 0x2345 = 12304 - 9029 = 3275. The figure counts up to the rounded end, since the
    // twelve tail bytes are written too, and the same figure appears in the room line, the
    // question and the line after the yes.
    const std::string figure = "3275 bytes past the message data's old end 0x00A02345 ";
    EXPECT_NE(r.out.find("3275 bytes over the 9029 bytes free"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(figure + "would be overwritten; they are not padding.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(Injected + figure + "were overwritten; the bytes after the data were set to zero.\n"),
              std::string::npos)
        << r.out;
    Bytes expected = expected_after_inject(rom, layout.start, table, data);
    // The model leaves the old pattern in the 12 bytes from start + 0x3004 to start + 0x3010; the
    // run must have zeroed them.
    std::fill(expected.begin() + layout.start + 0x3004, expected.begin() + layout.start + 0x3010, 0);
    EXPECT_TRUE(read_file(rom_path) == expected);

    // Extracted again: the data and twelve zeros, no foreign tail.
    fs::remove(work / "mm_table");
    fs::remove(work / "mm_message_data_static");
    // The end word is now 0xA03010, so Extract copies 0x3010 bytes: the data followed by the
    // zeroed tail.
    ASSERT_EQ(helper("2 rom.z64\n").exit_code, 0);
    Bytes again = data;
    again.resize(0x3010, 0);
    EXPECT_EQ(read_file(work / "mm_message_data_static"), again);
}

//-----------------------------------------------------------------------------
// Only regular files, found without waiting
//-----------------------------------------------------------------------------
// A FIFO would hold a plain open until a writer comes, for ever here. Every
// run has a deadline; one still running then is killed and fails.

constexpr int NoWaitDeadlineMs = 10000;

struct NonRegularCase {
    const char* name;
    std::string input;
    const char* fifo;  // the name in the working folder made a FIFO
    std::string message;
    int exit_code;
};

TEST_F(HelperTest, FifosAndDevicesAreNotFilesAndNeverWaitedOn) {
    const std::string RomGone = "rom.z64 not found or inaccessible!\n";
    // A FIFO as the ROM fails as "not found or inaccessible" in every mode, mode 3 included, and
    // so does a device. A FIFO in place of either input file counts as missing for Inject, but as
    // an existing file for Extract's question.
    const NonRegularCase cases[] = {
        {"a FIFO as the ROM, inject", "1 rom.z64\n", "rom.z64", RomGone, 1},
        {"a FIFO as the ROM, extract", "2 rom.z64\n", "rom.z64", RomGone, 1},
        {"a FIFO as the ROM, mode 3", "3 rom.z64\n", "rom.z64", RomGone, 1},
        {"a device as the ROM", "2 /dev/zero\n", nullptr, "/dev/zero not found or inaccessible!\n", 1},
        {"a FIFO as mm_table, inject", "1 rom.z64\n", "mm_table", "Necessary files not found!\n", 3},
        {"a FIFO as mm_message_data_static, inject", "1 rom.z64\n", "mm_message_data_static",
         "Necessary files not found!\n", 3},
        {"a FIFO as mm_table, extract declined", "2 rom.z64 2\n", "mm_table",
         Question + "The files were not replaced.\n", 2},
        {"a FIFO as mm_message_data_static, extract declined", "2 rom.z64 2\n", "mm_message_data_static",
         Question + "The files were not replaced.\n", 2},
    };
    for (const NonRegularCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(calls_log);
        // Clears all three names, since a FIFO from the previous case would otherwise still be
        // there.
        for (const char* name : {"rom.z64", "mm_table", "mm_message_data_static"}) fs::remove(work / name);
        Bytes rom = make_rom({});
        // Building a std::string from a null pointer is undefined, so a null fifo is mapped to ""
        // first; each name becomes a regular file unless the case makes it the FIFO.
        if (std::string(c.fifo ? c.fifo : "") != "rom.z64") write_file(rom_path, rom);
        if (std::string(c.fifo ? c.fifo : "") != "mm_table") write_file(work / "mm_table", OldTable);
        if (std::string(c.fifo ? c.fifo : "") != "mm_message_data_static") {
            write_file(work / "mm_message_data_static", OldData);
        }
        if (c.fifo) {
            ASSERT_EQ(mkfifo((work / c.fifo).c_str(), 0666), 0);
        }

        RunOptions opt;
        opt.argv = {(bin / "helper").string()};
        opt.cwd = work;
        opt.input = c.input;
        // A run blocked on the FIFO is killed at the deadline instead of hanging the suite.
        opt.deadline_ms = NoWaitDeadlineMs;
        RunResult r = run_program(opt);
        // ASSERT ends the test on a hang, because the checks below would mean nothing after a
        // killed run.
        ASSERT_FALSE(r.killed_at_deadline) << "helper waited on the FIFO";
        EXPECT_EQ(r.out, Prompts + c.message + Pause);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (c.fifo) {
            // Still a FIFO: helper neither removed nor replaced it.
            EXPECT_TRUE(names_a_fifo(work / c.fifo));
        }
        // Only regular files are read back, since reading a FIFO here would itself block.
        if (fs::is_regular_file(rom_path)) {
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
        }
        if (fs::is_regular_file(work / "mm_table")) {
            EXPECT_EQ(read_file(work / "mm_table"), OldTable);
        }
        if (fs::is_regular_file(work / "mm_message_data_static")) {
            EXPECT_EQ(read_file(work / "mm_message_data_static"), OldData);
        }
        EXPECT_FALSE(fs::exists(calls_log));
    }
}

// A FIFO by a file's name is something the user has there: Extract asks,
// and a 1 replaces it with the file.
TEST_F(HelperTest, ExtractReplacesAFifoOnlyAfterTheQuestion) {
    const RomLayout layout;
    Bytes rom = make_and_write_rom(layout);
    // Only mm_table is a FIFO and mm_message_data_static is absent, so the FIFO alone makes helper
    // ask.
    ASSERT_EQ(mkfifo((work / "mm_table").c_str(), 0666), 0);
    RunOptions opt;
    opt.argv = {(bin / "helper").string()};
    opt.cwd = work;
    opt.input = "2 rom.z64 1\n";
    opt.deadline_ms = NoWaitDeadlineMs;
    RunResult r = run_program(opt);
    ASSERT_FALSE(r.killed_at_deadline) << "helper waited on the FIFO";
    EXPECT_EQ(r.out, Prompts + Question + Extracted + Pause);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(fs::is_regular_file(work / "mm_table"));
    // After the yes, the FIFO has given way to a regular file holding the table's bytes.
    EXPECT_EQ(read_file(work / "mm_table"), Bytes(rom.begin() + TableOffset, rom.begin() + TableOffset + TableSize));
}

//-----------------------------------------------------------------------------
// The pause on a terminal
//-----------------------------------------------------------------------------

// Reads from the pty master until `text` has arrived or the child has gone
// quiet for long; the deadline only keeps a broken run from hanging the suite.
bool read_until(int master, const std::string& text, std::string& seen) {
    char buf[512];
    // seen may already hold the text from an earlier call, in which case nothing is read.
    while (seen.find(text) == std::string::npos) {
        struct pollfd p = {master, POLLIN, 0};
        // Each wait for output is bounded at 20 s. A timeout, end of file or a read error returns
        // false, and seen keeps what did arrive for the failure message.
        if (poll(&p, 1, 20000) <= 0) return false;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// -1 in a field means that step never happened. The parent keeps both ends of the pty open, so the
// terminal's mode can still be read after the child is gone.
struct PtyRun {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
};

PtyRun start_on_pty(const fs::path& program, const fs::path& cwd) {
    PtyRun run;
    // If openpty fails, master stays -1, which the tests take as a reason to skip; if fork fails,
    // pid stays -1, which ASSERT_GT catches.
    if (openpty(&run.master, &run.slave, nullptr, nullptr, nullptr) != 0) return run;
    std::string prog = program.string();
    std::string dir = cwd.string();
    run.pid = fork();
    // In the child, a new session makes the slave its controlling terminal and its standard input,
    // output and error, so helper sees a real terminal. 126 marks a failed chdir and 127 a failed
    // exec.
    if (run.pid == 0) {
        setsid();
        ioctl(run.slave, TIOCSCTTY, 0);
        dup2(run.slave, 0);
        dup2(run.slave, 1);
        dup2(run.slave, 2);
        // The child drops the master; only the parent talks through it.
        close(run.master);
        if (chdir(dir.c_str()) != 0) _exit(126);
        char* argv[] = {prog.data(), nullptr};
        execv(prog.c_str(), argv);
        _exit(127);
    }
    return run;
}

// Cooked means both canonical input and echo are on; a failed tcgetattr counts as not cooked.
bool terminal_is_cooked(int fd) {
    struct termios t;
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

TEST_F(HelperTest, PauseOnTerminalTakesOneKeyWithoutReturnAndRestoresTheTerminal) {
    make_and_write_rom({});
    PtyRun run = start_on_pty(bin / "helper", work);
    if (run.master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_GT(run.pid, 0);
    std::string seen;
    // Mode 3 is the shortest run that reaches the pause.
    ASSERT_TRUE(write(run.master, "3 rom.z64\n", 10) == 10);
    // On a terminal the pause text is matched without its newline.
    ASSERT_TRUE(read_until(run.master, "Press any key to continue . . . ", seen)) << seen;
    // The rest of the answer line is no key press: helper still waits.
    int status = 0;
    // 0 from WNOHANG means the child is still running, so the newline left over from the answer
    // line was not taken as the key.
    EXPECT_EQ(waitpid(run.pid, &status, WNOHANG), 0);
    ASSERT_EQ(write(run.master, "x", 1), 1);  // no Return
    // waitpid is retried when a signal interrupts it.
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(seen.find("That is not a valid selection!"), std::string::npos);
    // Read through the slave the parent kept open: helper must restore canonical mode and echo
    // before it exits.
    EXPECT_TRUE(terminal_is_cooked(run.slave));
    // The key was taken by helper, not left behind in the terminal.
    struct termios t;
    // Raw and non-blocking, so any byte left in the input queue would be readable at once even
    // without a newline; read must then return 0 or -1, never a byte.
    tcgetattr(run.slave, &t);
    cfmakeraw(&t);
    tcsetattr(run.slave, TCSANOW, &t);
    fcntl(run.slave, F_SETFL, O_NONBLOCK);
    char left;
    EXPECT_LE(read(run.slave, &left, 1), 0);
    close(run.master);
    close(run.slave);
}

TEST_F(HelperTest, PauseOnTerminalRestoresTheTerminalWhenKilled) {
    make_and_write_rom({});
    PtyRun run = start_on_pty(bin / "helper", work);
    if (run.master < 0) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_GT(run.pid, 0);
    std::string seen;
    ASSERT_TRUE(write(run.master, "3 rom.z64\n", 10) == 10);
    ASSERT_TRUE(read_until(run.master, "Press any key to continue . . . ", seen)) << seen;
    // Wait (bounded) until the pause has switched the terminal to raw mode.
    for (int i = 0; i < 2000 && terminal_is_cooked(run.slave); i++) usleep(10000);
    ASSERT_FALSE(terminal_is_cooked(run.slave));
    // The signal arrives while the terminal is raw.
    kill(run.pid, SIGTERM);
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The child must still end by SIGTERM itself, not by a normal exit, and must have left the
    // terminal cooked.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(terminal_is_cooked(run.slave));
    close(run.master);
    close(run.slave);
}

}  // namespace
