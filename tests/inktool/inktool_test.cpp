// inktool_test.cpp - the inktool program as users run it: its command line,
// export to standard output and to a file, import with its summary line and
// its errors (a table of bad scripts, each with its FILE:LINE:COLUMN line and
// the files left untouched), writes that fail, check, and the whole-game
// rename with sed that the README shows.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "romtool/romtool_support.h"
#include "store/durable.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
using script_fixture::Bytes;
using script_fixture::Files;
using script_fixture::message;
namespace fs = std::filesystem;

// Runs the built inktool with args in cwd, feeding input on standard input. It returns the exit
// code and both output streams.
RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input = {}) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.input = input;
    return romtool_test::run_program(o);
}

// Creates the folder and any missing parents, then writes the table and data under the names
// inktool reads, replacing any earlier files.
void write_set(const fs::path& dir, const Files& f) {
    fs::create_directories(dir);
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}

Files read_set(const fs::path& dir) {
    return {romtool_test::read_file(dir / TableFileName), romtool_test::read_file(dir / DataFileName)};
}

void write_text(const fs::path& p, const std::string& s) { romtool_test::write_file(p, Bytes(s.begin(), s.end())); }

// The script inktool export writes: every message with its base.
std::string exported(const Files& f) { return write_script(read_message_set(f.table, f.data, nullptr), true); }

// Standard error without the one warning of an import whose script carries
// no bases (the scripts written by hand here have none; script_merge_test
// checks that warning itself).
std::string without_bases_warning(const std::string& err) {
    // Only the first line is looked at. It is dropped when it starts with this prefix and "
    // carries no bases " lies within it. A warning on a later line, or err with no newline at all,
    // comes back whole.
    const std::string start = "inktool: warning: ";
    if (err.rfind(start, 0) != 0 || err.find(" carries no bases ") > err.find('\n')) return err;
    return err.substr(err.find('\n') + 1);
}
std::string read_text(const fs::path& p) { return romtool_test::text_of(romtool_test::read_file(p)); }

// Inode and modification time of both files: unchanged means not rewritten.
struct Stamp {
    // The inode changes when a file is replaced by another one, for example by a rename.
    ino_t table_inode, data_inode;
    // Modification times are kept to the nanosecond, so a rewrite in place within the same second
    // still shows.
    timespec table_time, data_time;
};
// The return values of stat are not checked; the structs start zeroed.
Stamp stamp(const fs::path& dir) {
    struct stat t {}, d {};
    stat((dir / TableFileName).c_str(), &t);
    stat((dir / DataFileName).c_str(), &d);
    return {t.st_ino, d.st_ino, t.st_mtim, d.st_mtim};
}
// Equal only if both inodes and both times match to the nanosecond.
bool same_stamp(const Stamp& a, const Stamp& b) {
    return a.table_inode == b.table_inode && a.data_inode == b.data_inode &&
           a.table_time.tv_sec == b.table_time.tv_sec && a.table_time.tv_nsec == b.table_time.tv_nsec &&
           a.data_time.tv_sec == b.data_time.tv_sec && a.data_time.tv_nsec == b.data_time.tv_nsec;
}

//-----------------------------------------------------------------------------
// Command line
//-----------------------------------------------------------------------------

TEST(InktoolCommandLine, HelpVersionAndWrongUse) {
    ScratchDir dir;
    RunResult r = inktool({"--help"}, dir.path);
    EXPECT_EQ(r.exit_code, 0);
    // Each fragment must appear somewhere in the help text, in any order.
    for (const char* part : {"usage: inktool COMMAND", "export [-o FILE] [--dir DIR]", "import FILE [--dir DIR] [--rom ROM] [--strict] [--fold]",
                             "check [--dir DIR] [--rom ROM] [--strict]", "extract ROM [--dir DIR] [--force]",
                             "inject ROM [--dir DIR] [--allow-growth]", "to-z64 IN OUT", "lays out anew",
                             "FILE:LINE:COLUMN: message", "Exit status"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;

    r = inktool({"--version"}, dir.path);
    EXPECT_EQ(r.exit_code, 0);
    // rfind at position 0 is a starts-with test: the version line must begin with this text.
    EXPECT_EQ(r.out.rfind("inktool (Inkwright) ", 0), 0u) << r.out;

    for (const char* command : {"export", "import", "check"}) {
        r = inktool({command, "--help"}, dir.path);
        EXPECT_EQ(r.exit_code, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: inktool ") + command, 0), 0u) << r.out;
    }

    // Each bad command line, paired with a fragment that its error message must contain.
    const std::pair<std::vector<std::string>, const char*> wrong[] = {
        {{}, "usage: inktool COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"export", "--bogus"}, "unknown option --bogus"},
        {{"export", "extra"}, "export takes no file name"},
        {{"export", "--dir"}, "--dir needs a value"},
        {{"export", "-o"}, "-o needs a value"},
        {{"import"}, "import takes one script file"},
        {{"import", "a", "b"}, "import takes one script file"},
        {{"import", "a", "--allow-growth"}, "unknown option --allow-growth"},
        {{"check", "--output=x"}, "unknown option --output"},
        {{"check", "--fold"}, "unknown option --fold"},
        {{"export", "--strict"}, "unknown option --strict"},
    };
    // Every wrong use runs in the same folder, which must stay empty throughout.
    for (const auto& [args, message] : wrong) {
        r = inktool(args, dir.path);
        // Every wrong use gets 64, the code the help names below.
        EXPECT_EQ(r.exit_code, 64) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // A refused command line must create nothing, not even a partly written file.
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
    // The help's exit status list names the code the wrong uses above got.
    r = inktool({"--help"}, dir.path);
    EXPECT_NE(r.out.find("64 wrong command line"), std::string::npos) << r.out;
    // The help must not name another code for wrong use.
    EXPECT_EQ(r.out.find("2 wrong command line"), std::string::npos) << r.out;
}

//-----------------------------------------------------------------------------
// export
//-----------------------------------------------------------------------------

TEST(InktoolExport, ToStandardOutputOrAFileInAnyFolder) {
    ScratchDir dir;
    // A folder name with blanks checks that --dir passes the path on whole.
    const fs::path set = dir.path / "my message set";
    const Files f = script_fixture::sample_set(25);
    write_set(set, f);

    // --dir is given as a separate argument here.
    const RunResult out = inktool({"export", "--dir", set.string()}, dir.path);
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_EQ(out.err, "");
    // Standard output holds the whole script, byte for byte what write_script produces for the
    // set.
    EXPECT_EQ(out.out, exported(f));

    // -o replaces an older file only with --force, and only once the script
    // is whole.
    write_text(dir.path / "my script.txt", "old");
    // The output file exists and --force is missing, so the run exits with 2 and the old text
    // stays. The "--dir=VALUE" form is used here.
    const RunResult refused = inktool({"export", "-o", "my script.txt", "--dir=" + set.string()}, dir.path);
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_EQ(read_text(dir.path / "my script.txt"), "old");
    // With --force the file is replaced, and nothing goes to standard output.
    const RunResult to_file = inktool({"export", "-o", "my script.txt", "--force", "--dir=" + set.string()}, dir.path);
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    // The file gets exactly what standard output got before.
    EXPECT_EQ(read_text(dir.path / "my script.txt"), out.out);
    // The temporary file used along the way must be gone.
    EXPECT_FALSE(fs::exists(dir.path / "my script.txt.tmp"));

    // The current folder is the default.
    EXPECT_EQ(inktool({"export"}, set).out, out.out);
}

// Fed to "import -" on standard input, so that import has a script to read while the table error
// stops it.
const char BaseScriptStart[] = "inkwright-script 1\n";

// What is not a regular file (a pipe here, /dev/null for a user) is written
// into, never replaced by a renamed file.
TEST(InktoolExport, OutputThatIsNotAFileIsWrittenInPlace) {
    ScratchDir dir;
    const Files f = script_fixture::build({message(0x10, {'H', 'i'}), message(0xFFFF, {'E', 'n', 'd'})});
    write_set(dir.path, f);
    const fs::path pipe = dir.path / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the read end first, without blocking, gives the FIFO a reader, so inktool's open for
    // writing does not wait. The pipe is read only after inktool has exited.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // the script fits the pipe's buffer
    ASSERT_GE(reader, 0);
    const RunResult r = inktool({"export", "-o", "pipe"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string got(4096, '\0');
    // One read of up to 4096 bytes takes in everything inktool wrote.
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    // A failed or empty read leaves got empty, so the comparison below fails instead of resizing
    // to a negative size.
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, exported(f));
    // The pipe is still a FIFO: inktool wrote into it rather than renaming a file over it.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_FALSE(fs::exists(dir.path / "pipe.tmp"));
}

// Names an output file might have used, planted beforehand, are never
// written through or waited on; a FIFO named as the output with nobody
// reading it is an error at once, not a wait.
TEST(InktoolExport, PlantedNamesBesideTheOutputAreLeftAlone) {
    struct Case {
        const char* what;
        const char* planted;  // beside out.txt
        enum Kind { Link, Fifo, None } kind;
        const char* output;
        // Whether the command must succeed and leave a regular file at the output.
        bool written;
    };
    const Case cases[] = {
        {"a link by the old temporary name", "out.txt.tmp", Case::Link, "out.txt", true},
        {"a FIFO by the old temporary name", "out.txt.tmp", Case::Fifo, "out.txt", true},
        {"the output is a FIFO nobody reads", "out.txt", Case::Fifo, "out.txt", false},
    };
    // Each case runs in a fresh folder with its own set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Files f = script_fixture::build({message(0x10, {'H', 'i'}), message(0xFFFF, {'E', 'n', 'd'})});
        write_set(dir.path, f);
        // The target of the planted link. Its text must still be "keep" afterwards, which shows
        // nothing was written through the link.
        write_text(dir.path / "elsewhere", "keep");
        const fs::path planted = dir.path / c.planted;
        // The link target is relative, so it resolves inside the scratch folder.
        if (c.kind == Case::Link) fs::create_symlink("elsewhere", planted);
        if (c.kind == Case::Fifo) {
            ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
        }
        for (const char* command : {"export", "po-export"}) {
            SCOPED_TRACE(command);
            RunOptions o;
            o.argv = {INKTOOL_PATH, command, "-o", c.output, "--force"};  // the second command replaces the first's
            o.cwd = dir.path;
            // After 20 seconds the run is killed and flagged, so a command blocked on opening a
            // FIFO fails the case instead of hanging the test.
            o.deadline_ms = 20000;
            const RunResult r = romtool_test::run_program(o);
            EXPECT_FALSE(r.killed_at_deadline) << "waited on a FIFO";
            if (r.err.find("is not in this build") != std::string::npos) continue;  // built without PO support
            // The run must succeed exactly when the case expects a written file; the FIFO that
            // nobody reads must give a failing exit.
            EXPECT_EQ(r.exit_code == 0, c.written) << r.err;
            if (c.written) {
                // symlink_status does not follow links, so only a real regular file passes.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / c.output)));
                EXPECT_FALSE(read_text(dir.path / c.output).empty());
            }
            EXPECT_EQ(read_text(dir.path / "elsewhere"), "keep");
            const auto st = fs::symlink_status(planted);
            // The planted name must keep its kind: still a link, or still a FIFO.
            EXPECT_TRUE(c.kind == Case::Link ? fs::is_symlink(st) : fs::is_fifo(st)) << "the planted name was replaced";
        }
        // Nothing of the runs is left beside the output.
        for (const auto& e : fs::directory_iterator(dir.path)) {
            // Only names containing ".tmp-" are looked for, so the planted out.txt.tmp itself
            // passes.
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
        }
    }
}

// A message file's name that holds no regular file (a FIFO nobody writes, a
// link to a device that never ends) is refused at once as "not a file" by
// every command that reads the files: never waited on, never read as a
// stream, and left as it was.
TEST(InktoolFiles, MessageFilesThatAreNotRegularAreRefusedAtOnce) {
    struct Case {
        const char* what;
        const char* name;
        bool fifo;  // else a link to /dev/zero
    };
    const Case cases[] = {
        {"a FIFO as the table", TableFileName, true},
        {"a FIFO as the data", DataFileName, true},
        {"a link to a device as the data", DataFileName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Files f = script_fixture::build({message(0x10, {'H', 'i'}), message(0xFFFF, {'E', 'n', 'd'})});
        write_set(dir.path, f);
        // A valid script, so that import gets as far as the message files.
        write_text(dir.path / "script.txt", script_fixture::export_script(f));
        const fs::path planted = dir.path / c.name;
        // The regular file is removed first, since mkfifo and create_symlink fail on a name that
        // already exists.
        fs::remove(planted);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
        } else {
            // Reading /dev/zero never reaches an end, so a command that read it as a stream would
            // run until the deadline.
            fs::create_symlink("/dev/zero", planted);
        }
        const std::vector<std::vector<std::string>> commands = {
            {"export"}, {"check"}, {"import", "script.txt"}};
        // Export, check and import must all refuse in the same way.
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            RunOptions o;
            o.argv = {INKTOOL_PATH};
            o.argv.insert(o.argv.end(), args.begin(), args.end());
            o.cwd = dir.path;
            o.deadline_ms = 20000;
            const RunResult r = romtool_test::run_program(o);
            // ASSERT ends the case at once, since nothing after a killed run is worth checking.
            ASSERT_FALSE(r.killed_at_deadline) << "waited on the file";
            // Exit 3, the same code given when a message file is missing.
            EXPECT_EQ(r.exit_code, 3) << r.err;
            // The error names the file by its plain name, followed by ": not a file".
            EXPECT_NE(r.err.find(std::string(c.name) + ": not a file"), std::string::npos) << r.err;
            // Nothing on standard output: export must not begin its script before it refuses.
            EXPECT_TRUE(r.out.empty());
            const auto st = fs::symlink_status(planted);
            EXPECT_TRUE(c.fifo ? fs::is_fifo(st) : fs::is_symlink(st)) << "the name was replaced";
        }
    }
}

// Missing files give exit 3 and the system's error text.
TEST(InktoolExport, MissingFilesAndUnwritableOutput) {
    ScratchDir dir;
    RunResult r = inktool({"export"}, dir.path);
    EXPECT_EQ(r.exit_code, 3);
    // The default folder is ".", so the name in the message carries "./".
    EXPECT_EQ(r.err, "inktool: cannot read ./mm_table: No such file or directory\n");

    write_set(dir.path, script_fixture::sample_set(3));
    fs::remove(dir.path / DataFileName);
    r = inktool({"export", "-o", "s.txt"}, dir.path);
    EXPECT_EQ(r.exit_code, 3);
    // With the table present and the data missing, the data file is the one reported, and the -o
    // file is never created.
    EXPECT_EQ(r.err, "inktool: cannot read ./mm_message_data_static: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.path / "s.txt"));

    // A table without one whole record is no message set.
    write_set(dir.path, {Bytes(5, 0), Bytes(16, 0)});
    // Both export and "import -" give the same error and exit 1: 5 bytes are fewer than the 8 of
    // one record.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export"}, {"import", "-"}}) {
        r = inktool(args, dir.path, std::string(BaseScriptStart));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "inktool: ./mm_table holds no whole record\n");
    }

    write_set(dir.path, script_fixture::sample_set(3));
    // An output path in a folder that does not exist gives exit 3, with the path as it was given.
    r = inktool({"export", "-o", "no such folder/s.txt"}, dir.path);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err, "inktool: cannot write no such folder/s.txt: No such file or directory\n");
}

TEST(InktoolExport, NamesTheRecordsImportWillLayOutAnew) {
    ScratchDir dir;
    Files f = script_fixture::build({message(0x10, {'A'}), message(0x11, {'B'}), message(0xFFFF, {'C'})});
    f.data.back() = 'D';  // the last message loses its end
    // One byte more than the whole records leaves a partial record at the table's end.
    f.table.push_back(0x00);
    write_set(dir.path, f);
    const RunResult r = inktool({"export", "-o", "s.txt"}, dir.path);
    // These are notes, not errors: export succeeds, and the notes go to standard error. Records
    // are counted from 0, so the third one is record 2.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "inktool: note: record 2 (id FFFF): its message has no end byte 0xBF before the end of the data; "
              "import lays it out anew\n"
              "inktool: note: the table's last 1 bytes belong to no record; import keeps them\n");
}

//-----------------------------------------------------------------------------
// import
//-----------------------------------------------------------------------------

TEST(InktoolImport, SummaryAndWhatIsWritten) {
    // A set of 40 messages, and the script that export writes for it.
    ScratchDir dir;
    const Files f = script_fixture::sample_set(40);
    write_set(dir.path, f);
    const std::string script = script_fixture::export_script(f);
    write_text(dir.path / "s.txt", script);

    // The same messages: nothing is written.
    const Stamp before = stamp(dir.path);
    RunResult r = inktool({"import", "s.txt"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The summary of an import that changes nothing: the same data size before and after, and "the
    // files are unchanged".
    EXPECT_EQ(r.out, "imported s.txt: 0 of 40 messages changed; data " + std::to_string(f.data.size()) +
                         " bytes before, " + std::to_string(f.data.size()) + " after; the files are unchanged\n");
    EXPECT_TRUE(same_stamp(before, stamp(dir.path)));
    // Every line of the set fits its box and no character needs folding: the
    // checks that gate a team's import let the same script through.
    r = inktool({"import", "s.txt", "--strict", "--fold"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(": 0 of 40 messages changed"), std::string::npos) << r.out;
    EXPECT_TRUE(same_stamp(before, stamp(dir.path)));

    // Two texts and one header changed, read from standard input.
    std::string edited = script;
    // find("\n| ") lands on the newline before the first text line. Adding 3 skips the newline,
    // the bar and the blank, so "Oh! " begins the text.
    const size_t first = edited.find("\n| ");
    edited.insert(first + 3, "Oh! ");
    // The first text line after the block of record 20.
    const size_t second = edited.find("\n| ", edited.find("[20] "));
    edited.insert(second + 3, "Well, ");
    // The icon field within record 30's block; 8 is the length of "icon: FE".
    const size_t icon = edited.find("icon: FE", edited.find("[30] "));
    ASSERT_NE(icon, std::string::npos);
    edited.replace(icon, 8, "icon: 01");
    // The script comes on standard input and the working folder is "/", so the set is found only
    // through --dir. The summary names the script "<stdin>".
    r = inktool({"import", "-", "--dir", dir.path.string()}, "/", edited);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Read back after the import to compare sizes and to export again.
    const Files after = read_set(dir.path);
    EXPECT_EQ(r.out, "imported <stdin>: 3 of 40 messages changed; data " + std::to_string(f.data.size()) +
                         " bytes before, " + std::to_string(after.data.size()) + " after\n");
    // The record count is unchanged, while the longer texts grow the data.
    EXPECT_EQ(after.table.size(), f.table.size());
    EXPECT_GT(after.data.size(), f.data.size());
    // Exporting the written files gives back the edited script exactly.
    EXPECT_EQ(script_fixture::export_script(after), edited);
    // check_message_set finds no problem in the written set.
    EXPECT_TRUE(check_message_set(after.table, after.data).empty());
    EXPECT_FALSE(fs::exists(dir.path / "mm_table.tmp"));
    EXPECT_FALSE(fs::exists(dir.path / "mm_message_data_static.tmp"));
}

// The base of the bad scripts: three records whose lines are known.
const char BaseScript[] =
    "inkwright-script 1\n"                                                                      // 1
    "[0] 0010\n"                                                                                // 2
    "type: Black; position: Bottom; icon: FE; carried: FFFF FFFF; unused: FFFFFFFF; style: 00\n"  // 3
    "| One\n"                                                                                   // 4
    "[1] 0011\n"                                                                                // 5
    "type: Black; position: Bottom; icon: FE; carried: FFFF FFFF; unused: FFFFFFFF; style: 00\n"  // 6
    "| Two{box:10}\n"                                                                           // 7
    "| x\n"                                                                                     // 8
    "[2] FFFF\n"                                                                                // 9
    "type: Black; position: Bottom; icon: FE; carried: FFFF FFFF; unused: FFFFFFFF; style: 00\n"  // 10
    "| End\n";                                                                                  // 11

// The files that BaseScript describes: importing BaseScript onto them changes nothing, which the
// bad-script test asserts before its cases. The byte 0x10 in record 1 is what the script writes as
// {box:10} at the end of its first line.
Files base_files() {
    return script_fixture::build(
        {message(0x10, {'O', 'n', 'e'}), message(0x11, {'T', 'w', 'o', 0x10, 'x'}), message(0xFFFF, {'E', 'n', 'd'})});
}

// Splits text into lines without their newlines. Text that ends in '\n' gives no empty last entry.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < s.size()) {
        const size_t nl = s.find('\n', from);
        lines.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

// Puts the lines back together, each one ending in '\n'.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// One bad-script case: how it edits the base lines, and the exact error lines import must print
// for it.
struct BadScript {
    const char* what;
    std::vector<std::string> (*edit)(std::vector<std::string>);  // on the base's lines (index = line - 1)
    std::vector<const char*> errors;                            // every error line, in order
};

// While an editor holds the folder, every command that would write its files
// refuses (its quit would silently replace what they wrote), helper's
// Extract included; --force goes ahead. This process plays the editor.
TEST(InktoolFolderHeld, WritingCommandsRefuseAFolderAnEditorHolds) {
    ScratchDir dir;
    const Files f = script_fixture::sample_set(40);
    write_set(dir.path, f);
    std::string edited = script_fixture::export_script(f);
    // The edit makes sure an import would really write.
    edited.insert(edited.find("\n| ") + 3, "Oh! ");
    write_text(dir.path / "s.txt", edited);
    // A PO file holding only its empty header entry.
    write_text(dir.path / "s.po", "msgid \"\"\nmsgstr \"\"\n");
    // A ROM file for extract and the helper to read.
    romtool_test::write_file(dir.path / "rom.z64", romtool_test::make_rom({}));
    // This process takes the hold an editor would take; it is released at the end of the test.
    ASSERT_EQ(hold_folder(dir.path.string()), FolderHold::Held);
    // The stamp is taken after every setup file is written.
    const Stamp before = stamp(dir.path);

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string input;  // for helper's questions
        int exit_code;
        const char* says;   // on standard error, or standard output for helper
    };
    // Import and po-import refuse with exit 3, extract and the helper with exit 8. The helper's
    // input answers its questions.
    const Case cases[] = {
        {"import", {INKTOOL_PATH, "import", "s.txt"}, "", 3, "is open in Inkwright"},
        {"po-import", {INKTOOL_PATH, "po-import", "s.po"}, "", 3, "is open in Inkwright"},
        {"extract", {INKTOOL_PATH, "extract", "rom.z64", "--dir", "."}, "", 8, "is open in Inkwright"},
        {"helper's Extract", {HELPER_PATH}, "2 rom.z64\n1\n", 8, "open in Inkwright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions o;
        o.argv = c.argv;
        o.cwd = dir.path;
        o.input = c.input;
        const RunResult r = romtool_test::run_program(o);
        if (r.err.find("is not in this build") != std::string::npos) continue;  // built without PO support
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        // Both streams are searched, since the helper reports on standard output.
        EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.out << r.err;
        // A refusal means no file of the set was touched.
        EXPECT_TRUE(same_stamp(before, stamp(dir.path))) << "the held folder was written";
    }

    // --force writes all the same.
    const RunResult forced = inktool({"import", "s.txt", "--force"}, dir.path);
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_FALSE(same_stamp(before, stamp(dir.path)));
    // Releases the hold taken above.
    let_go_of_folder();
}

TEST(InktoolImport, BadScriptsNameEveryErrorAndWriteNothing) {
    ScratchDir dir;
    const Files f = base_files();
    write_set(dir.path, f);
    // The base is imported first and must leave the files unchanged, so each case's errors come
    // from its edit alone.
    write_text(dir.path / "base.txt", BaseScript);
    const RunResult base = inktool({"import", "base.txt"}, dir.path);
    ASSERT_EQ(base.exit_code, 0) << base.err;
    ASSERT_NE(base.out.find("the files are unchanged"), std::string::npos) << "the base must match the files";

    using L = std::vector<std::string>;
    const BadScript cases[] = {
        {"unknown tag", [](L l) { l[3] = "| One {bogus}"; return l; }, {"4:7: unknown tag {bogus} (nearest: {blue}, {box}, {box:10}; inktool names tags lists them)"}},
        {"character outside the font", [](L l) { l[3] = "| One \xE2\x82\xAC"; return l; },
         {"4:7: character '\xE2\x82\xAC' (U+20AC) is not in the game's font"}},
        {"typographic characters without --fold",
         [](L l) { l[3] = "| One\xE2\x80\x99s \xE2\x80\xA6\xC2\xA0x"; return l; },
         {"4:6: character '\xE2\x80\x99' (U+2019) is not in the game's font (--fold reads it as ')",
          "4:9: character '\xE2\x80\xA6' (U+2026) is not in the game's font (--fold reads it as ...)",
          "4:10: character '\xC2\xA0' (U+00A0) is not in the game's font (--fold reads it as a blank)"}},
        {"misspelt tag", [](L l) { l[3] = "| One {cayn}"; return l; },
         {"4:7: unknown tag {cayn}; did you mean {cyan}? (nearest: {cyan}, {face}, {A}; inktool names tags lists "
          "them)"}},
        {"misspelt sound", [](L l) { l[3] = "| One {sound:dog growel}"; return l; },
         {"4:7: unknown sound 'dog growel'; did you mean {sound:Dog Growl}? (nearest: {sound:Dog Growl}, "
          "{sound:Dog Whine}, {sound:Aldo's Groan}; inktool names sounds lists them; or write its id as four hex "
          "digits)"}},
        {"brace left open before the next tag", [](L l) { l[3] = "| One {red and {blue}x{default}"; return l; },
         {"4:7: a '{' without its '}' (write '{{' for a brace)"}},
        {"a block given twice",
         [](L l) {
             l.insert(l.begin() + 8, {"[1] 0011", l[5], "| again"});
             return l;
         },
         {"9:1: record 1 appears twice (its first block is at line 5)"}},
        {"brace not closed", [](L l) { l[3] = "| One {red"; return l; },
         {"4:7: a '{' without its '}' (write '{{' for a brace)"}},
        {"end byte inside the text", [](L l) { l[3] = "| O{xBF}ne"; return l; },
         {"4:4: a byte BF here would end the message early (its end is implied after its last line)"}},
        {"sound code without its id at the end", [](L l) { l[10] = "| End{x1E}!"; return l; },
         {"11:6: this sound code lacks its second id byte: it would take the message's end (0xBF) in as its id"}},
        {"bad box type", [](L l) { l[2].replace(6, 5, "Purple"); return l; },
         {"3:7: unknown box type 'Purple' (a name of the Box Options panel, such as Black or Faint Blue, or the "
          "header byte in hex)"}},
        {"bad icon and position on one line",
         [](L l) { l[5] = "type: Black; position: Left; icon: XYZ; carried: FFFF FFFF; unused: FFFFFFFF; style: 00"; return l; },
         {"6:24: unknown position 'Left' (Bottom, Center, Top, or the header byte in hex)",
          "6:36: the icon is a byte in hex, such as FE for none"}},
        {"missing field", [](L l) { l[2].resize(l[2].find("; style")); return l; },
         {"3:1: the header line lacks the field 'style'"}},
        {"unknown and doubled fields", [](L l) { l[2] += "; colour: red; icon: 01"; return l; },
         {"3:91: unknown field 'colour' (fields are type, position, icon, carried, unused, style, gap, outside)",
          "3:104: the field 'icon' is given twice"}},
        {"bad gap", [](L l) { l[5] += "; gap: 0"; return l; },
         {"6:96: a gap is a list of bytes in hex, such as 00 00, or none"}},
        {"bad tail", [](L l) { l.push_back("tail: 00 zz"); return l; },
         {"12:7: the tail is a list of bytes in hex, such as 00 00, or none"}},
        {"text for a record without a message", [](L l) { l[5] = "style: 00; outside: 0"; return l; },
         {"7:1: record 1 is marked 'outside': it has no message of its own, so no text"}},
        {"record 0 sharing", [](L l) { l[2] = "style: 00; shares: previous"; return l; },
         {"3:1: record 0 has no record before it to share an offset with",
          "4:1: record 0 is marked 'shares': it has no message of its own, so no text"}},
        {"sharing and a message's fields", [](L l) { l[5] += "; shares: previous"; return l; },
         {"6:1: a record marked 'shares' has no message of its own, so none of these fields: type, position, "
          "icon, carried, unused",
          "7:1: record 1 is marked 'shares': it has no message of its own, so no text"}},
        {"header line missing", [](L l) { l.erase(l.begin() + 2); return l; },
         {"2:1: record 0 has no header line"}},
        {"header line after the text",
         [](L l) {
             // The header line and the text line of record 0 change places.
             std::swap(l[2], l[3]);
             return l;
         },
         {"3:1: the header line of record 0 must come before its text"}},
        {"a block missing", [](L l) { l.erase(l.begin() + 4, l.begin() + 8); return l; },
         {"5:1: record 1 is missing before record 2"}},
        {"blocks out of order",
         [](L l) {
             L m(l.begin(), l.begin() + 4);
             m.insert(m.end(), l.begin() + 8, l.end());
             m.insert(m.end(), l.begin() + 4, l.begin() + 8);
             return m;
         },
         {"5:1: record 1 is missing before record 2", "8:1: record 1 is out of order: record 3 comes here"}},
        {"fewer records than the table", [](L l) { l.resize(8); return l; },
         {"8:1: the script ends before the table does: record 2 is missing (the table has 3 records)"}},
        {"more records than the table",
         [](L l) {
             // A fourth record, with a copy of record 0's header line, beyond the three records
             // the table holds.
             l.push_back("[3] 0013");
             l.push_back(l[2]);
             l.push_back("| more");
             return l;
         },
         {"12:1: record 3 lies beyond the table, which has 3 records"}},
        {"id that is not the table's", [](L l) { l[4] = "[1] 0099"; return l; },
         {"5:1: record 1 has the message id 0011 in the table, not 0099"}},
        {"not a script", [](L l) { l[0] = "inkwright script"; return l; },
         {"1:1: not an Inkwright script: its first line must be 'inkwright-script 1'"}},
        {"another version", [](L l) { l[0] = "inkwright-script 2"; return l; },
         {"1:1: this script is in format 'inkwright-script 2'; this inktool reads 'inkwright-script 1'"}},
        {"stray line", [](L l) { l.insert(l.begin() + 4, "hello"); return l; },
         {"5:1: a line that is neither text ('|'), a block ('[record] id') nor a comment ('#')"}},
        {"bad block line", [](L l) { l[4] = "[one] 0011"; return l; },
         {"5:1: a block begins with its record index and message id, such as '[12] 000C'"}},
        {"no block at all", [](L l) { l.resize(1); return l; },
         {"1:1: the script holds no record (a block begins with '[record] id')"}},
        {"text before the first block", [](L l) { l.insert(l.begin() + 1, "| lost"); return l; },
         {"2:1: a text line before the first block"}},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy of the base lines.
        const std::string script = joined(c.edit(lines_of(BaseScript)));
        // The blank in the file name checks that the errors carry the name as it was given.
        write_text(dir.path / "bad script.txt", script);
        const Stamp before = stamp(dir.path);
        const RunResult r = inktool({"import", "bad script.txt"}, dir.path);
        // Every bad script gives exit 1.
        EXPECT_EQ(r.exit_code, 1);
        std::string expected;
        // Every error line begins with "FILE:", and the run ends with "nothing was written".
        for (const char* e : c.errors) expected += std::string("bad script.txt:") + e + "\n";
        expected += "inktool: nothing was written\n";
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
        // The files are untouched: neither rewritten, as the stamp shows, nor changed in content.
        EXPECT_TRUE(same_stamp(before, stamp(dir.path)));
        const Files now = read_set(dir.path);
        EXPECT_EQ(now.table, f.table);
        EXPECT_EQ(now.data, f.data);
    }
}

// Lines that do not fit their box: a warning on the script's line of that
// line (comments between text lines counted), an error with --strict.
TEST(InktoolImport, LinesThatDoNotFitTheirBoxAreWarningsOrWithStrictErrors) {
    ScratchDir dir;
    const Files f = base_files();
    write_set(dir.path, f);
    std::vector<std::string> l = lines_of(BaseScript);
    l[7] = "| " + std::string(20, 'W');                 // 280 pixels in box 2 of record 1
    l.insert(l.begin() + 7, "# the second box");        // the wide line moves to line 9
    l[11] = "| 1";                                      // record 2: five lines, from line 12
    for (const char* more : {"| 2", "| 3", "| 4", "| 5"}) l.push_back(more);
    write_text(dir.path / "s.txt", joined(l));
    // %s stands for the kind of report: empty for errors, "warning: " for warnings.
    const std::string unfit[] = {
        "s.txt:9: %srecord 1 (id 0011): line 1 of box 2 is 280 pixels wide; the box shows 271\n",
        "s.txt:16: %srecord 2 (id FFFF): line 5 of box 1 is past the 4 lines the box shows\n",
    };
    // Builds the whole expected text for one kind, in the order the lines are reported.
    auto expected_lines = [&](const char* kind) {
        std::string e;
        for (const std::string& u : unfit) e += std::regex_replace(u, std::regex("%s"), kind);
        return e;
    };

    const Stamp before = stamp(dir.path);
    // With --strict the unfit lines are errors: exit 1, and nothing is written.
    RunResult r = inktool({"import", "s.txt", "--strict"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(without_bases_warning(r.err), expected_lines("") + "inktool: nothing was written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_stamp(before, stamp(dir.path)));

    r = inktool({"import", "s.txt"}, dir.path);
    // Without --strict the import writes, and the same lines come as warnings.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(without_bases_warning(r.err), expected_lines("warning: "));
    const Files after = read_set(dir.path);
    // Record 0 keeps its text, so 2 of 3 messages change; the summary also counts the unfit lines.
    EXPECT_EQ(r.out, "imported s.txt: 2 of 3 messages changed; data " + std::to_string(f.data.size()) +
                         " bytes before, " + std::to_string(after.data.size()) +
                         " after; 2 lines do not fit their box\n");

    // check names the same lines by record, from the files themselves.
    r = inktool({"check"}, dir.path);
    // check reports by record, without script lines, and warnings alone still give exit 0.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "warning: record 1 (id 0011): line 1 of box 2 is 280 pixels wide; the box shows 271\n"
                     "warning: record 2 (id FFFF): line 5 of box 1 is past the 4 lines the box shows\n");
    EXPECT_EQ(r.out, "no problems: 3 records, " + std::to_string(after.data.size()) +
                         " bytes of message data; 2 lines do not fit their box\n");
    // With --strict the same warnings give exit 1, though the report counts 0 problems.
    r = inktool({"check", "--strict"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "0 problems in 3 records; 2 lines do not fit their box\n");
}

// A colour left set at a box's end: a warning on the line of its colour
// code; the files are written all the same.
TEST(InktoolImport, ABoxEndingInAColourIsAWarning) {
    ScratchDir dir;
    write_set(dir.path, base_files());
    std::vector<std::string> l = lines_of(BaseScript);
    l[3] = "| {green}One{default} and {red}one";       // record 0: its only box ends red
    // {box:10} ends box 1 while {cyan} is set; box 2 sets no colour.
    l[6] = "| {cyan}Two{box:10}";                       // record 1: box 1 ends cyan, box 2 is plain
    l[10] = "| {x1B}{x05}{x00}End";                     // a hidden code's arguments are no colours
    write_text(dir.path / "s.txt", joined(l));
    // These warnings do not fail the import even with --strict, and the files are written.
    const RunResult r = inktool({"import", "s.txt", "--strict"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(without_bases_warning(r.err),
              "s.txt:4: warning: record 0 (id 0010): box 1 ends in {red}; {default} never sets the colour back\n"
                     "s.txt:7: warning: record 1 (id 0011): box 1 ends in {cyan}; {default} never sets the colour "
                     "back\n");
    EXPECT_NE(r.out.find("3 of 3 messages changed"), std::string::npos) << r.out;
}

// --fold reads what word processors put in as the font's own characters and
// counts them; what the font has of its own is never folded.
TEST(InktoolImport, FoldReadsTypographicCharactersAsTheFontsOwn) {
    ScratchDir dir;
    write_set(dir.path, base_files());
    std::vector<std::string> l = lines_of(BaseScript);
    l[3] = "| \xE2\x80\x9CIt\xE2\x80\x99s \xE2\x80\x98" "done\xE2\x80\x99\xE2\x80\xA6\xE2\x80\x9D"
           "\xC2\xA0\xE2\x80\x93 \xE2\x80\x94 \xC3\xA9\xC2\xBF";
    write_text(dir.path / "s.txt", joined(l));
    const RunResult r = inktool({"import", "s.txt", "--fold"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The summary counts the characters that were folded.
    EXPECT_NE(r.out.find("; 9 typographic characters folded"), std::string::npos) << r.out;
    // The written set is read back to see the bytes stored for record 0.
    const MessageSet set = read_message_set(read_set(dir.path).table, read_set(dir.path).data, nullptr);
    const std::string text(set.records[0].text.begin(), set.records[0].text.end());
    EXPECT_EQ(text, "\"It's 'done'...\" - - \x9D\xAE");
}

TEST(InktoolImport, ErrorsStopAtTheLimit) {
    ScratchDir dir;
    write_set(dir.path, base_files());
    std::vector<std::string> l = lines_of(BaseScript);
    l[3] = "| ";
    // Eighty unknown tags on one line, more errors than the limit allows.
    for (int i = 0; i < 80; ++i) l[3] += "{?}";
    write_text(dir.path / "s.txt", joined(l));
    const RunResult r = inktool({"import", "s.txt"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> err = lines_of(r.err);
    // MaxScriptErrors error lines, then the "too many errors" line and the "nothing was written"
    // line.
    ASSERT_EQ(err.size(), MaxScriptErrors + 2);
    // Column 3 is the first tag, right after "| ".
    EXPECT_EQ(err[0], "s.txt:4:3: unknown tag {?} (nearest: {A}, {B}, {C}; inktool names tags lists them)");
    // The line that follows the last error counted.
    EXPECT_EQ(err[MaxScriptErrors], "s.txt: too many errors; stopped after the first 50");
}

TEST(InktoolImport, FailedWritesLeaveBothFiles) {
    // Skipped where the test cannot run inktool as an unprivileged user, since a privileged user
    // could still write into the read-only folder.
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    ScratchDir dir;
    const fs::path set = dir.path / "set";
    const Files f = base_files();
    write_set(set, f);
    std::vector<std::string> l = lines_of(BaseScript);
    l[3] = "| One, changed";
    write_text(dir.path / "s.txt", joined(l));
    chmod(set.c_str(), 0555);  // the temporary files cannot be made
    RunOptions o;
    // The command is wrapped to run without privileges, so the folder's missing write permission
    // applies to it.
    o.argv = romtool_test::unprivileged({INKTOOL_PATH, "import", (dir.path / "s.txt").string(), "--dir", set.string()});
    o.cwd = dir.path;
    const RunResult r = romtool_test::run_program(o);
    // Exit 3, and the message says that neither file was changed.
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(without_bases_warning(r.err), "inktool: could not write mm_table and mm_message_data_static in " + set.string() +
                         "; both were left as they were\n");
    // Restores the folder's write permission before its contents are checked.
    chmod(set.c_str(), 0755);
    const Files now = read_set(set);
    EXPECT_EQ(now.table, f.table);
    EXPECT_EQ(now.data, f.data);
    // Only the two message files remain: no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(set), fs::directory_iterator()), 2);
}

//-----------------------------------------------------------------------------
// check
//-----------------------------------------------------------------------------

TEST(InktoolCheck, CleanAndBrokenSets) {
    ScratchDir dir;
    const Files f = script_fixture::sample_set(100);
    write_set(dir.path, f);
    RunResult r = inktool({"check"}, dir.path);
    EXPECT_EQ(r.exit_code, 0);
    // A clean set gives exit 0 and one summary line.
    EXPECT_EQ(r.out, "no problems: 100 records, " + std::to_string(f.data.size()) + " bytes of message data\n");

    Files broken = f;
    // Record 7's offset is set far past the end of the data, which also puts it above record 8's
    // offset.
    script_fixture::put_offset(broken.table, 7, 0xFFFFF0);
    // The last message loses its end byte.
    broken.data.back() = '!';
    // Two stray bytes: 100 records of 8 bytes plus 2 make the 802 bytes reported.
    broken.table.insert(broken.table.end(), {1, 2});
    write_set(dir.path / "broken", broken);
    r = inktool({"check", "--dir", "broken"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    // A record's first two table bytes are its id, printed as four hex digits; records lie 8 bytes
    // apart.
    auto id_of = [&](size_t k) {
        char b[8];
        std::snprintf(b, sizeof b, "%02X%02X", broken.table[k * 8], broken.table[k * 8 + 1]);
        return std::string(b);
    };
    char offset8[8];
    // Record 8's own offset, which now lies below record 7's.
    std::snprintf(offset8, sizeof offset8, "%06X", script_fixture::offset_of(broken.table, 8));
    // The table's size problem comes first, then the records in order, then the count of 4
    // problems, with exit 1.
    EXPECT_EQ(r.out, "mm_table: the table's size, 802 bytes, is not a multiple of 8: its last 2 bytes belong to no record\n"
                     "record 7 (id " + id_of(7) + "): its offset 0xFFFFF0 points past the end of the data (" +
                         std::to_string(broken.data.size()) + " bytes)\n"
                     "record 8 (id " + id_of(8) + "): its offset 0x" + offset8 + " is below the previous record's 0xFFFFF0\n"
                     "record 99 (id FFFF): its message has no end byte 0xBF before the end of the data\n"
                     "4 problems in 100 records\n");

    r = inktool({"check", "--dir", "nowhere"}, dir.path);
    EXPECT_EQ(r.exit_code, 3);
    // A missing folder gives exit 3, with the path relative as it was passed.
    EXPECT_EQ(r.err, "inktool: cannot read nowhere/mm_table: No such file or directory\n");
}

//-----------------------------------------------------------------------------
// A name changed through the whole game with sed
//-----------------------------------------------------------------------------

TEST(InktoolWorkflow, RenameThroughTheWholeGameWithSed) {
    ScratchDir dir;
    // A large sample set whose texts use the old name many times.
    write_set(dir.path, script_fixture::sample_set(4590));
    ASSERT_EQ(inktool({"export", "-o", "game.txt"}, dir.path).exit_code, 0);
    const std::string before = read_text(dir.path / "game.txt");
    const std::regex old_name("Brindle");
    // Counts the non-overlapping matches of re in s.
    const auto count = [](const std::string& s, const std::regex& re) {
        return std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator());
    };
    const auto occurrences = count(before, old_name);
    // Enough occurrences for the rename to reach many messages.
    ASSERT_GT(occurrences, 50);

    // sed edits the script in place through the shell, as a user would; the folder path is quoted
    // for the shell.
    ASSERT_EQ(std::system(("cd '" + dir.path.string() + "' && sed -i 's/Brindle/Bramwell/g' game.txt").c_str()), 0);
    // Imports the whole renamed script.
    const RunResult r = inktool({"import", "game.txt"}, dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" messages changed;"), std::string::npos);
    // The written set passes check.
    EXPECT_EQ(inktool({"check"}, dir.path).exit_code, 0);

    const std::string after = inktool({"export"}, dir.path).out;
    EXPECT_EQ(count(after, old_name), 0);
    // Every occurrence was renamed, and none were lost or added.
    EXPECT_EQ(count(after, std::regex("Bramwell")), occurrences);
    // The same script but for the bases of the renamed messages: a fresh
    // export carries the bases of the messages as they are now.
    const std::regex base("; base: [0-9A-F]{8}");
    // With the base fields removed, the fresh export equals the sed-edited script exactly.
    EXPECT_EQ(std::regex_replace(after, base, ""), std::regex_replace(read_text(dir.path / "game.txt"), base, ""));
    // With the base fields kept, the two differ, because the fresh export carries new bases.
    EXPECT_NE(after, read_text(dir.path / "game.txt"));
}

}  // namespace
