// inktool_rom_test.cpp - runs the real inktool's extract, inject and to-z64
// on synthetic ROM images: paths with blanks, a read-only ROM for extract,
// --force and --allow-growth instead of helper's questions, the checksums
// written in-process, the refusals helper makes (same lines, on standard
// error after "inktool: ", same exit codes), and the byte order conversion.
//
// Every run has a deadline: inktool never asks and never pauses, so one
// still running then is waiting on something it must not wait on.

#include "romtool/romtool_support.h"

#include <algorithm>

using namespace romtool_test;

namespace {

// Runs the inktool binary as a child process against ROM images built by the support helpers, and
// compares its standard output, standard error, exit code and every file it could touch with exact
// expected values. Each test goes through the InktoolRomTest fixture: SetUp makes a scratch
// working folder with a blank-named files folder, write_rom and write_files put inputs there,
// inktool() starts the program with that folder as its working directory, and names_in lists a
// folder afterwards so stray files show up. Deadline is the per-run limit in milliseconds passed
// to run_program; a run killed at it fails the test.
constexpr int Deadline = 10000;
const std::string Extracted = "The files were successfully extracted!\n";
const std::string Injected = "The files were successfully injected!\n";

// Each TEST_F gets a fresh fixture and so a fresh ScratchDir; rom_path, work and files are set
// only in SetUp and are relative to that scratch folder.
class InktoolRomTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path work;   // the working folder
    // Nested inside work, so a run in work that writes to files proves --dir was followed rather
    // than the working folder.
    fs::path files;  // the folder given with --dir (a blank in its name)
    fs::path rom_path;

    void SetUp() override {
        work = scratch.path / "work";
        files = work / "message files";
        fs::create_directories(files);
        // Both folders are made writable by all because the read-only extract test runs inktool as
        // another user, which still has to create files in them.
        chmod(work.c_str(), 0777);
        chmod(files.c_str(), 0777);
        // Blanks and parentheses in the ROM's name catch any place where inktool would split or
        // quote the path itself.
        rom_path = work / "my game (v1.0).z64";
    }

    // inktool with `args`, in the working folder, no PATH: no other program
    // can be started behind our back.
    RunResult inktool(const std::vector<std::string>& args, bool unprivileged_run = false) {
        // Builds argv as the binary followed by the test's arguments; no shell is involved, so
        // blanks in the arguments reach inktool as they are.
        RunOptions opt;
        opt.argv = {INKTOOL_PATH};
        opt.argv.insert(opt.argv.end(), args.begin(), args.end());
        // unprivileged() rewrites the whole argv, so it must run after the arguments are appended.
        if (unprivileged_run) opt.argv = unprivileged(opt.argv);
        opt.cwd = work;
        // Standard input is the null device, so a run that tried to ask a question would read
        // end-of-file instead of blocking until the deadline.
        opt.stdin_dev_null = true;
        // PATH names a folder under scratch that the fixture never creates, so no program lookup
        // by name can succeed from inside inktool.
        opt.path_env = (scratch.path / "no-programs").string();
        opt.deadline_ms = Deadline;
        RunResult r = run_program(opt);
        // An EXPECT rather than an ASSERT, so the result is still returned and the calling test
        // goes on to report what was printed before the kill.
        EXPECT_FALSE(r.killed_at_deadline) << "inktool was still running at the deadline";
        return r;
    }

    // Returns its argument so a test can keep the exact bytes it wrote and compare the ROM file
    // against them after the run.
    Bytes write_rom(const Bytes& rom) {
        write_file(rom_path, rom);
        // Mode 0666 lets the unprivileged user read and, in the tests that need it, write the ROM;
        // tests that want it read-only chmod it again afterwards.
        chmod(rom_path.c_str(), 0666);
        return rom;
    }

    void write_files(const Bytes& table, const Bytes& data) {
        write_file(files / "mm_table", table);
        write_file(files / "mm_message_data_static", data);
        for (const char* name : {"mm_table", "mm_message_data_static"}) chmod((files / name).c_str(), 0666);
    }

    // Sorted, so comparisons against a literal list do not depend on the order the filesystem
    // returns entries in.
    std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Copies size bytes starting at offset at; the caller keeps at + size within rom.
Bytes region(const Bytes& rom, uint64_t at, uint64_t size) { return Bytes(rom.begin() + at, rom.begin() + at + size); }

// The result keeps the input's checksum words, so tests either copy the real words over it or let
// rn64crc rewrite them.
Bytes injected(const Bytes& rom, uint32_t start, const Bytes& table, const Bytes& data) {
    return injected_without_checksum(rom, start, table, data);
}

//-----------------------------------------------------------------------------
// extract
//-----------------------------------------------------------------------------

TEST_F(InktoolRomTest, ExtractFromAReadOnlyRomWithBlanksInEveryPath) {
    // Only meaningful when another user can be run: a privileged process can write a 0444 file
    // regardless of its mode bits, so the read-only check would prove nothing.
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    const RomLayout layout;
    Bytes rom = write_rom(make_rom(layout));
    // Read-only after write_rom set 0666; extract must open the ROM for reading only and succeed
    // anyway.
    chmod(rom_path.c_str(), 0444);
    RunResult r = inktool({"extract", rom_path.string(), "--dir", files.string()}, true);
    EXPECT_EQ(r.out, Extracted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(files / "mm_table"), region(rom, TableOffset, TableSize));
    EXPECT_EQ(read_file(files / "mm_message_data_static"), region(rom, layout.start, layout.end - layout.start));
    // Byte-for-byte equality of the whole ROM, using == rather than EXPECT_EQ so a failure does
    // not print megabytes of bytes.
    EXPECT_TRUE(read_file(rom_path) == rom);
    // Exactly the two output files and nothing else, so no temporary or leftover file was created
    // in the --dir folder.
    EXPECT_EQ(names_in(files), (std::vector<std::string>{"mm_message_data_static", "mm_table"}));
}

TEST_F(InktoolRomTest, ExtractReplacesExistingFilesOnlyWithForce) {
    const RomLayout layout;
    Bytes rom = write_rom(make_rom(layout));
    const Bytes old_table = {'o', 'l', 'd'};
    const Bytes old_data = {'d', 'a', 't', 'a'};
    struct Case {
        const char* name;
        bool table_there;
        bool data_there;
        bool force;
        bool replaced;
    };
    // replaced is true only when nothing was there to replace or --force was given; one existing
    // file of the two is enough for the refusal.
    const Case cases[] = {
        {"neither file, no --force", false, false, false, true},
        {"the table there, no --force", true, false, false, false},
        {"the data there, no --force", false, true, false, false},
        {"both there, no --force", true, true, false, false},
        {"both there, --force", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder so a file from the previous case cannot count as existing in this
        // one.
        for (auto& e : fs::directory_iterator(files)) fs::remove(e.path());
        if (c.table_there) write_file(files / "mm_table", old_table);
        if (c.data_there) write_file(files / "mm_message_data_static", old_data);
        // Options go anywhere, the folder in either spelling.
        std::vector<std::string> args = {"extract", "--dir=" + files.string(), rom_path.string()};
        // --force goes between the command and --dir=..., while the ROM comes last, so options are
        // accepted before and after the positional argument.
        if (c.force) args.insert(args.begin() + 1, "--force");
        RunResult r = inktool(args);
        if (c.replaced) {
            EXPECT_EQ(r.out, Extracted);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(read_file(files / "mm_table"), region(rom, TableOffset, TableSize));
        } else {
            EXPECT_EQ(r.out, "");
            // The refusal names both paths whichever one exists, and exits 2 before writing either
            // file.
            EXPECT_EQ(r.err, "inktool: " + (files / "mm_table").string() + " or " +
                                 (files / "mm_message_data_static").string() +
                                 " exists already; --force replaces them\n");
            EXPECT_EQ(r.exit_code, 2);
            // A refused extract neither creates the missing file nor touches the one present,
            // checked by existence and by content.
            EXPECT_EQ(fs::exists(files / "mm_table"), c.table_there);
            EXPECT_EQ(fs::exists(files / "mm_message_data_static"), c.data_there);
            if (c.table_there) {
                EXPECT_EQ(read_file(files / "mm_table"), old_table);
            }
            if (c.data_there) {
                EXPECT_EQ(read_file(files / "mm_message_data_static"), old_data);
            }
        }
        // Checked in every case: extract never writes to the ROM, whether it succeeded or refused.
        EXPECT_TRUE(read_file(rom_path) == rom);
    }
}

// Without --dir the files go to the working folder, as helper's do.
TEST_F(InktoolRomTest, ExtractWithoutDirWritesIntoTheWorkingFolder) {
    const RomLayout layout;
    Bytes rom = write_rom(make_rom(layout));
    // Only the file name is passed; it resolves against the run's working folder work, which is
    // also where the outputs are expected.
    RunResult r = inktool({"extract", rom_path.filename().string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(work / "mm_table"), region(rom, TableOffset, TableSize));
}

//-----------------------------------------------------------------------------
// inject
//-----------------------------------------------------------------------------

// The checksum words are written by inktool itself (no program can be
// started: PATH leads nowhere), and the real rn64crc finds them right.
TEST_F(InktoolRomTest, InjectWritesTheFilesAndTheChecksumsInProcess) {
    const RomLayout layout;
    Bytes rom = write_rom(make_rom(layout));
    // Table and data are patterns seeded differently so a swap of the two, or an offset mistake,
    // shows as a byte difference.
    Bytes table = pattern(TableSize, 200);
    Bytes data = pattern(0x1001, 201);
    write_files(table, data);

    // Run through the fixture, so PATH leads nowhere and any checksum words in the result can only
    // have been computed by inktool itself.
    RunResult r = inktool({"inject", rom_path.string(), "--dir", files.string()});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    Bytes after = read_file(rom_path);
    Bytes expected = injected(rom, layout.start, table, data);
    ASSERT_EQ(after.size(), expected.size());
    // Copies the eight bytes at 0x10 from the result into the expectation, so this comparison
    // covers every byte except the two checksum words.
    std::copy(after.begin() + 0x10, after.begin() + 0x18, expected.begin() + 0x10);
    EXPECT_TRUE(after == expected) << "bytes other than the checksum words differ";

    // rn64crc -u on the expected image writes the same words and prints the
    // same line as inktool did after its success line.
    fs::path copy = scratch.path / "expected.z64";
    // A second expected image, untouched by the copy above, is handed to rn64crc so the real tool
    // computes the checksum words independently.
    Bytes by_rn64crc = injected(rom, layout.start, table, data);
    write_file(copy, by_rn64crc);
    RunOptions crc;
    crc.argv = {RN64CRC_PATH, copy.string(), "-u"};
    crc.stdin_dev_null = true;
    RunResult c = run_program(crc);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    // Worked figure: data of 0x1001 = 4097 bytes plus 4932 free bytes is 9029 = 0x2345, the span
    // from the default layout's start to its old end 0x00A02345.
    EXPECT_EQ(r.out, Injected + c.out +
                         "Room: the message data is 4097 bytes; 4932 bytes are free after it before other data at "
                         "0x00A02345.\n");
    // The image rn64crc rewrote must equal inktool's output, which proves inktool's checksum words
    // match.
    EXPECT_TRUE(read_file(copy) == after);
    // Guards against both images simply keeping the original words, which would also make the
    // comparison above pass.
    EXPECT_NE(be32(after, 0x10), be32(rom, 0x10)) << "the checksum words were not written";
}

TEST_F(InktoolRomTest, InjectGrowsOverOtherDataOnlyWithAllowGrowth) {
    // Old span 0xA02345 - 0xA00000 = 9029 bytes; the new data is 0x3000 = 12288 bytes, so it
    // reaches 12288 - 9029 = 3259 bytes past the old end.
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    Bytes table = pattern(TableSize, 202);
    Bytes data = pattern(0x3000, 203);
    const std::string Grew =
        "The message data grew by 3259 bytes past its old end 0x00A02345; check what follows it in the ROM.\n";
    struct Case {
        const char* name;
        bool zeros_past_end;
        bool allow;
        int exit_code;
    };
    const Case cases[] = {
        {"zeros past the old end", true, false, 0},
        {"other data, no --allow-growth", false, false, 12},
        {"other data, --allow-growth", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_rom(layout);
        // Zeros from the old end to start + 0x3100 cover all of the grown range, so the bytes to
        // be overwritten count as padding and no refusal follows.
        if (c.zeros_past_end) std::fill(rom.begin() + layout.end, rom.begin() + layout.start + 0x3100, 0);
        write_rom(rom);
        write_files(table, data);
        std::vector<std::string> args = {"inject", rom_path.string(), "--dir", files.string()};
        if (c.allow) args.push_back("--allow-growth");
        RunResult r = inktool(args);
        // Exit code 12 is the growth refusal; r.err is streamed so a wrong code shows what inktool
        // reported.
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.exit_code == 0) {
            // Over other data, the figure of the refusal, in its words.
            const std::string grew = c.zeros_past_end ? Grew
                                                      : "3259 bytes past the message data's old end 0x00A02345 were "
                                                        "overwritten; the bytes after the data were set to zero.\n";
            // Only a prefix is compared because more lines follow the success line and the growth
            // report.
            EXPECT_EQ(r.out.substr(0, Injected.size() + grew.size()), Injected + grew);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
            // The room first, then the messages that grew (this fixture's
            // tables are patterns), then the refusal.
            const std::string room =
                "inktool: Room: the message data is 12288 bytes, 3259 bytes over the 9029 bytes free before other "
                "data at 0x00A02345.\n";
            const std::string refusal =
                "inktool: 3259 bytes past the message data's old end 0x00A02345 would be overwritten; they are "
                "not padding. --allow-growth writes over them.\n";
            // The room line comes first and the refusal last; lines between them depend on the
            // patterned tables and are not checked.
            EXPECT_EQ(r.err.substr(0, room.size()), room);
            ASSERT_GE(r.err.size(), refusal.size());
            EXPECT_EQ(r.err.substr(r.err.size() - refusal.size()), refusal);
            // A refused inject leaves every ROM byte as it was.
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
        }
        // In every case, success or refusal, inject only reads the two input files.
        EXPECT_EQ(read_file(files / "mm_table"), table);
        EXPECT_EQ(read_file(files / "mm_message_data_static"), data);
    }
}

// One growth figure: check --rom, the refusal and --allow-growth's report
// give the same number of bytes in the same words, counted to the data's
// rounded end; the bytes from the data's end to there are set to zero, so
// extract gives back the data and zeros, no tail of the game's other data.
TEST_F(InktoolRomTest, OneGrowthFigureAndNoForeignTail) {
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    const Bytes rom = write_rom(make_rom(layout));   // other data (a pattern) past the old end
    const Bytes table = pattern(TableSize, 206);
    // 0x3004 = 12292 bytes rounds up to 0x3010 = 12304, so the figure is 12304 - 9029 = 3275
    // rather than the unrounded 3263.
    const Bytes data = pattern(0x3004, 207);   // 12 bytes short of its rounded end
    write_files(table, data);
    const std::string figure = "3275 bytes past the message data's old end 0x00A02345 ";

    // check --rom reports the same figure on standard output and exits 1 instead of refusing with
    // 12.
    RunResult r = inktool({"check", "--rom", rom_path.string(), "--dir", files.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("3275 bytes over the 9029 bytes free before other data"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(figure + "would be overwritten; they are not padding.\n"), std::string::npos) << r.out;

    r = inktool({"inject", rom_path.string(), "--dir", files.string()});
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_NE(r.err.find("3275 bytes over the 9029 bytes free before other data"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(figure + "would be overwritten; they are not padding. --allow-growth writes over them."),
              std::string::npos)
        << r.err;
    // The refused inject between the check and the forced one must have left the ROM untouched, so
    // the third run starts from the original.
    EXPECT_TRUE(read_file(rom_path) == rom);

    r = inktool({"inject", rom_path.string(), "--dir", files.string(), "--allow-growth"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, Injected.size()), Injected);
    EXPECT_NE(r.out.find(figure + "were overwritten; the bytes after the data were set to zero.\n"),
              std::string::npos)
        << r.out;

    const fs::path again = work / "extracted again";
    fs::create_directories(again);
    // A fresh folder, so the extract needs no --force and its data file cannot be confused with
    // the one written for inject.
    ASSERT_EQ(inktool({"extract", rom_path.string(), "--dir", again.string()}).exit_code, 0);
    Bytes expected = data;
    // Expected data is the injected bytes followed by 12 zero bytes up to 0x3010; the pattern that
    // was there before would show as a foreign tail.
    expected.resize(0x3010, 0);
    EXPECT_EQ(read_file(again / "mm_message_data_static"), expected);
}

// A write that fails puts back everything written before it, the end word
// and the table included.
TEST_F(InktoolRomTest, InjectThatCannotWriteLeavesTheRomAsItWas) {
    // The data starts at 0xC80000, above the table at 0xC5D0D8 that the refusal cases below name.
    const RomLayout layout{0xD00000, 0xC80000, 0xC80100};  // data after the table
    Bytes rom = write_rom(make_rom(layout));
    write_files(pattern(TableSize, 204), pattern(0x100, 205));
    RunOptions opt;
    opt.argv = {INKTOOL_PATH, "inject", rom_path.string(), "--dir", files.string()};
    opt.cwd = work;
    opt.stdin_dev_null = true;
    // A file size limit of 0xC70000 lies below the data's start 0xC80000, so the write of the data
    // fails with "File too large" while earlier writes below the limit can succeed and must then
    // be undone.
    opt.file_size_limit = 0xC70000;
    opt.deadline_ms = Deadline;
    RunResult r = run_program(opt);
    EXPECT_EQ(r.err, "inktool: Could not write the ROM (File too large); the ROM was left as it was!\n");
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(r.out, "");
    // The whole ROM matches the original, so whatever was written before the failing write, the
    // table included, was put back.
    EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
}

//-----------------------------------------------------------------------------
// The refusals helper makes
//-----------------------------------------------------------------------------

struct SharedRefusal {
    const char* name;
    const char* command;  // "extract" or "inject"
    RomLayout layout;
    size_t table_size;
    std::string message;  // after "inktool: "; %R stands for the ROM's path, %D for the folder
    int exit_code;
    // When set, applied to the built big-endian image to produce a byte-swapped or little-endian
    // ROM; nullptr keeps big-endian order.
    Bytes (*order)(Bytes) = nullptr;
};

// Replaces every %R, then every %D; each search starts again at the beginning of the text.
std::string expand(std::string text, const std::string& rom, const std::string& dir) {
    for (size_t at; (at = text.find("%R")) != std::string::npos;) text.replace(at, 2, rom);
    for (size_t at; (at = text.find("%D")) != std::string::npos;) text.replace(at, 2, dir);
    return text;
}

TEST_F(InktoolRomTest, RefusesWhatHelperRefusesWithTheSameLinesAndCodes) {
    // Worked values: TableSize - 8 gives 36712 instead of 36720; data of 0x100 bytes at 0xCFFFF0
    // in a 0xD00000-byte ROM has only 0x10 bytes left; 0xC5D000 to 0xC5D100 covers the table's
    // start 0xC5D0D8; start 0 lies below 0x1000.
    const SharedRefusal cases[] = {
        {"extract, ROM too short", "extract", {TableOffset + 10, 0xA00000, 0xA00010}, TableSize,
         "%R is too short to hold the message table and data!", 4},
        {"inject, ROM too short", "inject", {0x1A6D6, 0, 0}, TableSize,
         "%R is too short to hold the message table and data!", 4},
        {"extract, end below start", "extract", {0xD00000, 0xA00010, 0xA0000F}, TableSize,
         "The message data's end 0x00A0000F lies below its start 0x00A00010!", 5},
        {"inject, table of the wrong length", "inject", {}, TableSize - 8,
         "%D/mm_table is 36712 bytes long instead of 36720!", 6},
        {"inject, data past the ROM's end", "inject", {0xD00000, 0xCFFFF0, 0xCFFFF0}, TableSize,
         "%D/mm_message_data_static is too large: it would reach past the end of the ROM!", 7},
        {"extract, data into the table", "extract", {0xD00000, 0xC5D000, 0xC5D100}, TableSize,
         "The message data from 0x00C5D000 to 0x00C5D100 overlaps the message table at 0x00C5D0D8!", 10},
        {"inject, start word 0", "inject", {0xD00000, 0, 0x10}, TableSize,
         "The message data's start 0x00000000 lies in the ROM header and boot code, below 0x00001000!", 10},
        {"extract, byte-swapped", "extract", {}, TableSize,
         "%R is a byte-swapped image (.v64); convert it to big-endian order (.z64) first!", 11, byte_swapped},
        {"inject, little-endian", "inject", {}, TableSize,
         "%R is a little-endian image (.n64); convert it to big-endian order (.z64) first!", 11, little_endian},
    };
    for (const SharedRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_rom(c.layout);
        // The word is written in big-endian order before any reordering, so the byte-swapped and
        // little-endian cases carry it in their own order.
        put_be32(rom, 0, 0x80371240);
        if (c.order) rom = c.order(rom);
        write_rom(rom);
        Bytes table = pattern(c.table_size, 206);
        Bytes data = pattern(0x100, 207);
        write_files(table, data);
        std::vector<std::string> args = {c.command, rom_path.string(), "--dir", files.string()};
        // extract gets --force because the two files already exist; otherwise the exit-2 refusal
        // would come before the refusal under test.
        if (std::string(c.command) == "extract") args.push_back("--force");
        RunResult r = inktool(args);
        EXPECT_EQ(r.err, "inktool: " + expand(c.message, rom_path.string(), files.string()) + "\n");
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, "");
        // Each refusal changes neither the ROM nor the two files, and adds no file to the folder.
        EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
        EXPECT_EQ(read_file(files / "mm_table"), table);
        EXPECT_EQ(read_file(files / "mm_message_data_static"), data);
        EXPECT_EQ(names_in(files), (std::vector<std::string>{"mm_message_data_static", "mm_table"}));
    }
}

TEST_F(InktoolRomTest, MissingOrNonRegularFilesAreRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        const char* command;
        // nullptr means no FIFO; otherwise one of the three paths is replaced by a FIFO, which
        // inktool must refuse instead of opening and blocking on.
        const char* fifo;  // made a FIFO: "rom", "table" or "data"
        bool rom_missing;
        std::string message;
        int exit_code;
    };
    const Case cases[] = {
        {"extract, no ROM", "extract", nullptr, true, "%R not found or inaccessible!", 1},
        {"inject, no ROM", "inject", nullptr, true, "%R not found or inaccessible!", 1},
        {"extract, a FIFO as the ROM", "extract", "rom", false, "%R not found or inaccessible!", 1},
        {"inject, a FIFO as the ROM", "inject", "rom", false, "%R not found or inaccessible!", 1},
        {"inject, a FIFO as mm_table", "inject", "table", false, "Necessary files not found!", 3},
        {"inject, a FIFO as mm_message_data_static", "inject", "data", false, "Necessary files not found!", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both the ROM and the files folder, since earlier cases may have left a FIFO in
        // either place.
        fs::remove(rom_path);
        for (auto& e : fs::directory_iterator(files)) fs::remove(e.path());
        // A null fifo becomes an empty string, so none of the comparisons below match and every
        // regular file is written.
        const std::string fifo = c.fifo ? c.fifo : "";
        Bytes rom = make_rom({});
        if (!c.rom_missing && fifo != "rom") write_rom(rom);
        if (fifo != "table") write_file(files / "mm_table", pattern(TableSize, 208));
        if (fifo != "data") write_file(files / "mm_message_data_static", pattern(0x100, 209));
        // For cases without a FIFO this path falls through to the data file, but it is used only
        // when c.fifo is set.
        fs::path fifo_path = fifo == "rom" ? rom_path : fifo == "table" ? files / "mm_table" : files / "mm_message_data_static";
        if (c.fifo) {
            ASSERT_EQ(mkfifo(fifo_path.c_str(), 0666), 0);
        }
        // If inktool opened a FIFO for reading it would block with no writer, and the fixture's
        // deadline check would fail this case.
        RunResult r = inktool({c.command, rom_path.string(), "--dir", files.string()});
        EXPECT_EQ(r.err, "inktool: " + expand(c.message, rom_path.string(), files.string()) + "\n");
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (c.fifo) {
            // The FIFO is still there, not replaced by a regular file.
            EXPECT_TRUE(names_a_fifo(fifo_path));
        }
        // The ROM is missing or a FIFO in some cases; contents are compared only when it is a
        // regular file.
        if (fs::is_regular_file(rom_path)) {
            EXPECT_TRUE(read_file(rom_path) == rom);
        }
    }
}

TEST_F(InktoolRomTest, UsageErrorsAndHelp) {
    write_rom(make_rom({}));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // Every usage error exits 64 with nothing on standard output; options that belong to the other
    // command, a missing --dir value and an unknown or absent command are all usage errors.
    const Case cases[] = {
        {{"extract"}, 64},
        {{"extract", "a.z64", "b.z64"}, 64},
        {{"extract", "a.z64", "--allow-growth"}, 64},
        {{"inject", "a.z64", "--force"}, 64},
        {{"inject", "a.z64", "--dir"}, 64},
        {{"to-z64", "a.v64"}, 64},
        {{"to-z64", "a", "b", "--dir", "x"}, 64},
        {{"no-such-command"}, 64},
        {{}, 64},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        std::vector<std::string> args = c.args;
        RunResult r = inktool(args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, "");
        // Each usage error prints the usage text to standard error, checked by the extract
        // synopsis it contains.
        EXPECT_NE(r.err.find("extract ROM [--dir DIR] [--force]"), std::string::npos) << r.err;
    }
    for (const char* command : {"extract", "inject", "to-z64"}) {
        // --help goes to standard output with exit 0, and for each command it shows the whole
        // usage, including the to-z64 line.
        RunResult r = inktool({command, "--help"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("inktool to-z64 IN OUT"), std::string::npos) << r.out;
    }
    // After "--" a name that starts with a dash is the ROM.
    fs::copy_file(rom_path, work / "--force");
    // After "--", "--force" is the ROM's name, so extract reads that file and writes its outputs
    // to the working folder.
    RunResult r = inktool({"extract", "--", "--force"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(work / "mm_table"));
}

//-----------------------------------------------------------------------------
// to-z64
//-----------------------------------------------------------------------------

TEST_F(InktoolRomTest, ToZ64ConvertsEitherOrderAndCopiesBigEndian) {
    const Bytes big = make_rom({});
    struct Case {
        const char* name;
        Bytes (*order)(Bytes);
        std::string line;  // %I the input, %O the output
    };
    const Case cases[] = {
        {"byte-swapped", byte_swapped, "%I (byte-swapped) written to %O in big-endian order."},
        {"little-endian", little_endian, "%I (little-endian) written to %O in big-endian order."},
        {"big-endian", nullptr, "%I is in big-endian order already; copied unchanged to %O."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is named .v64 in every case, including the big-endian one, so the order must
        // come from the contents rather than the extension.
        fs::path in = work / "dumped image.v64";
        fs::path out = work / "converted image.z64";
        // The output is removed first so every run writes a new file and needs no --force.
        fs::remove(out);
        write_file(in, c.order ? c.order(big) : big);
        RunResult r = inktool({"to-z64", in.string(), out.string()});
        std::string line = c.line;
        line.replace(line.find("%I"), 2, in.string());
        line.replace(line.find("%O"), 2, out.string());
        EXPECT_EQ(r.out, line + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(read_file(out) == big);
        // Only the input, the output and the files folder remain in work, so no temporary file was
        // left behind.
        EXPECT_EQ(names_in(work), (std::vector<std::string>{"converted image.z64", "dumped image.v64", "message files"}));
    }
    // In place: IN and OUT the same file, which exists, so with --force.
    fs::path same = work / "in place.n64";
    write_file(same, little_endian(big));
    RunResult r = inktool({"to-z64", same.string(), same.string()});
    // Exit 2, because the output file exists; the file keeps its little-endian bytes.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_TRUE(read_file(same) == little_endian(big));
    // With --force the same path is both read and rewritten, and ends up in big-endian order.
    r = inktool({"to-z64", same.string(), same.string(), "--force"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(same) == big);
}

TEST_F(InktoolRomTest, ToZ64RefusesWhatIsNoImageAndNeverWritesHalf) {
    fs::path in = work / "in.v64";
    fs::path out = work / "out.z64";
    const Bytes old_out = {'k', 'e', 'e', 'p'};
    struct Case {
        const char* name;
        Bytes in_bytes;  // empty with in_missing: no file
        bool in_missing;
        bool out_fifo;
        std::string message;
        int exit_code;
    };
    // 0x100000 bytes plus one gives 1048577, not a whole number of 2-byte words.
    Bytes odd = byte_swapped(make_rom({0x100000, 0x80000, 0x80000}));
    odd.push_back(0x12);
    Bytes not_words = little_endian(make_rom({0x100000, 0x80000, 0x80000}));
    // 0x100000 - 2 = 1048574, which is even but not a multiple of 4.
    not_words.resize(not_words.size() - 2);
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    const Case cases[] = {
        {"IN missing", {}, true, false, "%I not found or inaccessible!", 1},
        {"IN empty", {}, false, false, "%I is empty: not an N64 ROM image!", 13},
        {"IN is no image", text, false, false,
         "%I is not an N64 ROM image: its first byte is 0x68, not 0x80, 0x37 or 0x40!", 13},
        {"byte-swapped, odd length", odd, false, false,
         "%I is 1048577 bytes long: not a whole number of 2-byte words of a byte-swapped image!", 14},
        {"little-endian, length not whole words", not_words, false, false,
         "%I is 1048574 bytes long: not a whole number of 4-byte words of a little-endian image!", 14},
        {"OUT is a FIFO", byte_swapped(make_rom({0x100000, 0x80000, 0x80000})), false, true,
         "Could not write %O (not a regular file); nothing was written!", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(in);
        fs::remove(out);
        if (!c.in_missing) write_file(in, c.in_bytes);
        if (c.out_fifo) {
            ASSERT_EQ(mkfifo(out.c_str(), 0666), 0);
        } else {
            // An existing output file with known bytes; every refusal must leave it exactly as it
            // was.
            write_file(out, old_out);
        }
        RunResult r = inktool({"to-z64", in.string(), out.string()});
        std::string message = c.message;
        if (size_t at = message.find("%I"); at != std::string::npos) message.replace(at, 2, in.string());
        if (size_t at = message.find("%O"); at != std::string::npos) message.replace(at, 2, out.string());
        EXPECT_EQ(r.err, "inktool: " + message + "\n");
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, "");
        if (c.out_fifo) {
            EXPECT_TRUE(names_a_fifo(out));
        } else {
            EXPECT_EQ(read_file(out), old_out);
        }
        std::vector<std::string> names = names_in(work);
        // No name containing ".tmp-" may remain in work, so a refused or failed run left no partly
        // written file behind.
        for (const std::string& n : names) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
    }
}

}  // namespace
