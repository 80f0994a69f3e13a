// lock_test.cpp - one lock for every program on a folder's message pair and
// on a ROM: a reader that starts while a writer runs waits for it and
// finishes nothing of its save; a second writer waits, then refuses and
// names the holder's process; a lock its killed holder left blocks no one;
// a forged save record touches nothing outside its folder. The races run
// both naturally and with the writer's renames slowed by strace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "romtool/romtool_support.h"
#include "store/durable.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
using script_fixture::Bytes;
using script_fixture::Files;
namespace fs = std::filesystem;

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    return romtool_test::run_program(o);
}

void write_set(const fs::path& dir, const Files& f) {
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}
Files read_set(const fs::path& dir) {
    return {romtool_test::read_file(dir / TableFileName), romtool_test::read_file(dir / DataFileName)};
}
void write_text(const fs::path& p, const std::string& s) { romtool_test::write_file(p, Bytes(s.begin(), s.end())); }
std::string read_text(const fs::path& p) { return romtool_test::text_of(romtool_test::read_file(p)); }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A program started in the background, its output into files of the
// scratch folder, waited for by finish().
struct Background {
    pid_t pid = -1;
    fs::path out, err;
    int finish() {
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Background() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
};

void start(Background& b, const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& logs,
           const std::string& tag) {
    b.out = logs / (tag + ".out");
    b.err = logs / (tag + ".err");
    b.pid = fork();
    if (b.pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const int o = open(b.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
}

// The same command under strace, every rename held back `delay_us` after
// it is made, so that another program can start inside the save.
std::vector<std::string> slowed(const std::vector<std::string>& argv, unsigned delay_us) {
    // LeakSanitizer cannot run under a tracer: the traced program of a
    // sanitizer build checks everything else but leaks.
    std::vector<std::string> s = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                  "-e", "trace=rename,renameat,renameat2",
                                  "-e", "inject=rename,renameat,renameat2:delay_exit=" + std::to_string(delay_us)};
    s.insert(s.end(), argv.begin(), argv.end());
    return s;
}

bool strace_works() {
    if (access("/usr/bin/strace", X_OK) != 0) return false;
    RunOptions o;
    o.argv = {"/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"};
    o.stdin_dev_null = true;
    return romtool_test::run_program(o).exit_code == 0;
}

// Waits until `path` exists (a writer is inside its save); false after 10 s.
bool wait_for(const fs::path& path, const std::function<bool()>& alive) {
    for (int i = 0; i < 5000; ++i) {
        if (fs::exists(path)) return true;
        if (!alive()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool same(const Files& a, const Files& b) { return a.table == b.table && a.data == b.data; }

bool running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A set, and a script that changes every message of it.
struct Edit {
    Files before, after;
    std::string script;
};
Edit an_edit(const fs::path& dir) {
    Edit e;
    e.before = script_fixture::sample_set(40);
    write_set(dir, e.before);
    e.script = script_fixture::export_script(e.before);
    for (size_t at = e.script.find("\n| "); at != std::string::npos; at = e.script.find("\n| ", at + 8))
        e.script.insert(at + 3, "Brindle ");
    e.after = script_fixture::import_script(e.script, e.before);
    write_text(dir / "s.txt", e.script);
    return e;
}

//-----------------------------------------------------------------------------
// A reader during a writer
//-----------------------------------------------------------------------------

// `check` started while `import` is inside its save (the renames slowed, the
// save record there) waits for the import: the import succeeds, the folder
// holds the imported pair and nothing else, and check read that pair.
TEST(InktoolLock, CheckDuringASlowedImportWaitsAndFinishesNothing) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const Edit e = an_edit(work);

    for (const char* reader : {"check", "export", "po-export"}) {
        SCOPED_TRACE(reader);
        write_set(work, e.before);
        Background import;
        start(import, slowed({INKTOOL_PATH, "import", "s.txt"}, 400000), work, dir.path, "import");
        ASSERT_TRUE(wait_for(work / SaveRecordFileName, [&] { return running(import.pid); }))
            << read_text(import.err);
        const RunResult r = inktool({reader, "--dir", "work"}, dir.path);
        const int import_code = import.finish();
        if (std::string(reader) == "po-export" && r.err.find("is not in this build") != std::string::npos) continue;
        EXPECT_EQ(import_code, 0) << read_text(import.err);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("interrupted save"), std::string::npos) << r.err;
        EXPECT_TRUE(same(read_set(work), e.after));
        EXPECT_EQ(names_in(work), (std::vector<std::string>{DataFileName, TableFileName, "s.txt"}));
        if (std::string(reader) == "check")
            EXPECT_NE(r.out.find("no problems"), std::string::npos) << r.out;
        // The bases of the messages the import changed are new ones.
        const std::regex base("; base: [0-9A-F]{8}");
        if (std::string(reader) == "export")
            EXPECT_EQ(std::regex_replace(r.out, base, ""), std::regex_replace(e.script, base, ""));
    }
}

// The same race left to chance: imports and checks started together, many
// times. Every import succeeds and leaves the imported pair alone in the
// folder; no temporary file stays.
TEST(InktoolLock, ImportAndCheckStartedTogetherNeverLoseTheImport) {
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const Edit e = an_edit(work);
    constexpr int Rounds = 60;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_set(work, e.before);
        Background import, check;
        start(import, {INKTOOL_PATH, "import", "s.txt"}, work, dir.path, "import");
        start(check, {INKTOOL_PATH, "check"}, work, dir.path, "check");
        const int import_code = import.finish();
        const int check_code = check.finish();
        ASSERT_EQ(import_code, 0) << read_text(import.err);
        ASSERT_EQ(check_code, 0) << read_text(check.err);
        ASSERT_TRUE(same(read_set(work), e.after));
        ASSERT_EQ(names_in(work), (std::vector<std::string>{DataFileName, TableFileName, "s.txt"}));
    }
}

//-----------------------------------------------------------------------------
// Two writers, a dead holder
//-----------------------------------------------------------------------------

// While another program holds the folder to write, a writer waits, then
// refuses with the holder's process id and writes nothing; a reader too. A
// reader's hold lets readers in and keeps writers out, naming the reader.
TEST(InktoolLock, ASecondProgramWaitsThenRefusesNamingTheHolder) {
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const Edit e = an_edit(work);
    const std::string pid = std::to_string(getpid());

    struct Case {
        LockMode held;
        const char* command;
        int exit_code;
        std::string says;  // empty: the command runs
    };
    const Case cases[] = {
        {LockMode::Exclusive, "import", 3, "work is being written by another program (process " + pid + ")"},
        {LockMode::Exclusive, "check", 3, "work is being written by another program (process " + pid + ")"},
        {LockMode::Shared, "import", 3, "work is being read by another program (process " + pid + ")"},
        {LockMode::Shared, "check", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.held == LockMode::Exclusive ? " beside a writer" : " beside a reader"));
        write_set(work, e.before);
        HeldLock held;
        ASSERT_EQ(take_lock(pair_lock_path(work.string()), c.held, 0, held).outcome, LockOutcome::Held);
        std::vector<std::string> args = {c.command, "--dir", "work"};
        if (std::string(c.command) == "import") args.insert(args.begin() + 1, "work/s.txt");
        const RunResult r = inktool(args, dir.path);
        release_lock(held);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (!c.says.empty()) EXPECT_EQ(r.err, "inktool: " + c.says + "\n");
        EXPECT_TRUE(same(read_set(work), e.before));
        EXPECT_EQ(names_in(work), (std::vector<std::string>{DataFileName, TableFileName, "s.txt"}));
    }

    // helper's Extract into a folder that another program writes.
    write_set(work, e.before);
    romtool_test::write_file(work / "rom.z64", romtool_test::make_rom({}));
    HeldLock held;
    ASSERT_EQ(take_lock(pair_lock_path(work.string()), LockMode::Exclusive, 0, held).outcome, LockOutcome::Held);
    RunOptions o;
    o.argv = {HELPER_PATH};
    o.cwd = work;
    o.input = "2 rom.z64\n1\n";
    const RunResult r = romtool_test::run_program(o);
    release_lock(held);
    EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
    EXPECT_NE(r.out.find("the current folder is being written by another program (process " + pid + ")"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(same(read_set(work), e.before));
}

// A holder killed while it holds the lock leaves its lock file behind, which
// blocks no one: the next writer takes it over at once, and the last holder
// to finish removes it.
TEST(InktoolLock, ALockItsKilledHolderLeftNeverBlocks) {
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const Edit e = an_edit(work);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        HeldLock held;
        const bool ok = take_lock(pair_lock_path(work.string()), LockMode::Exclusive, 0, held).outcome ==
                        LockOutcome::Held;
        const char c = ok ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(fs::exists(work / PairLockFileName));

    const auto begun = std::chrono::steady_clock::now();
    const RunResult r = inktool({"import", "s.txt"}, work);
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same(read_set(work), e.after));
    EXPECT_EQ(names_in(work), (std::vector<std::string>{DataFileName, TableFileName, "s.txt"}));
    // Said, not asserted: a run never waits on a dead holder.
    RecordProperty("import_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// A file of the user's at the lock's name is never written, removed or
// waited on: the programs refuse to run beside it.
TEST(InktoolLock, AFileOfTheUsersAtTheLocksNameIsLeftAlone) {
    ScratchDir dir;
    const Edit e = an_edit(dir.path);
    write_text(dir.path / PairLockFileName, "my lock notes\n");
    for (const char* command : {"check", "import"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command};
        if (std::string(command) == "import") args.push_back("s.txt");
        const RunResult r = inktool(args, dir.path);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find("is not a lock file of ours"), std::string::npos) << r.err;
        EXPECT_EQ(read_text(dir.path / PairLockFileName), "my lock notes\n");
        EXPECT_TRUE(same(read_set(dir.path), e.before));
    }
}

//-----------------------------------------------------------------------------
// A ROM
//-----------------------------------------------------------------------------

// `check --rom` started while an inject is writing the ROM (its writes
// slowed) waits for the inject, and writes nothing: the inject succeeds and
// the ROM holds exactly what an inject alone makes.
TEST(InktoolLock, CheckRomDuringASlowedInjectLeavesTheRomToIt) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const romtool_test::RomLayout layout;
    const Bytes rom = romtool_test::make_rom(layout);
    romtool_test::write_file(dir.path / "game.z64", rom);
    ASSERT_EQ(inktool({"extract", "game.z64", "--dir", "work"}, dir.path).exit_code, 0);
    Files set = read_set(work);
    for (size_t i = 0; i < set.data.size(); i += 7) set.data[i] ^= 0x5A;
    write_set(work, set);
    const Bytes expected = romtool_test::injected_with_checksum(rom, layout.start, set.table, set.data, dir.path);

    Background inject;
    std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                                     "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=write",
                                     "-e", "inject=write:delay_exit=100000",
                                     INKTOOL_PATH, "inject", "game.z64", "--dir", "work"};
    start(inject, argv, dir.path, dir.path, "inject");
    // The rollback file is there once the inject has begun to write.
    bool begun = false;
    for (int i = 0; i < 5000 && !begun && running(inject.pid); ++i) {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind("game.z64.", 0) == 0 &&
                entry.path().filename() != "game.z64.lock")
                begun = true;
        if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(begun) << read_text(inject.err);
    const RunResult r = inktool({"check", "--dir", "work", "--rom", "game.z64"}, dir.path);
    const int inject_code = inject.finish();
    EXPECT_EQ(inject_code, 0) << read_text(inject.err) << read_text(inject.out);
    EXPECT_EQ(r.err.find("rolled back"), std::string::npos) << r.err;
    EXPECT_TRUE(romtool_test::read_file(dir.path / "game.z64") == expected) << "the ROM is not the inject's";
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"game.z64", "inject.err", "inject.out", "work"}));
}

// The same left to chance: injects and `check --rom` started together. Every
// inject succeeds with the ROM it alone makes; check never reports a
// rollback it applied.
TEST(InktoolLock, InjectAndCheckRomStartedTogetherLeaveTheInjectsRom) {
    ScratchDir dir;
    const fs::path work = dir.path / "work";
    fs::create_directories(work);
    const romtool_test::RomLayout layout;
    const Bytes rom = romtool_test::make_rom(layout);
    romtool_test::write_file(dir.path / "game.z64", rom);
    ASSERT_EQ(inktool({"extract", "game.z64", "--dir", "work"}, dir.path).exit_code, 0);
    Files set = read_set(work);
    for (size_t i = 0; i < set.data.size(); i += 5) set.data[i] ^= 0x33;
    write_set(work, set);
    const Bytes expected = romtool_test::injected_with_checksum(rom, layout.start, set.table, set.data, dir.path);
    constexpr int Rounds = 12;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        romtool_test::write_file(dir.path / "game.z64", rom);
        Background inject, check;
        start(inject, {INKTOOL_PATH, "inject", "game.z64", "--dir", "work"}, dir.path, dir.path, "inject");
        start(check, {INKTOOL_PATH, "check", "--dir", "work", "--rom", "game.z64"}, dir.path, dir.path, "check");
        const int inject_code = inject.finish();
        check.finish();
        ASSERT_EQ(inject_code, 0) << read_text(inject.err);
        ASSERT_EQ(read_text(check.err).find("rolled back"), std::string::npos) << read_text(check.err);
        ASSERT_TRUE(romtool_test::read_file(dir.path / "game.z64") == expected) << "the ROM is not the inject's";
    }
}

//-----------------------------------------------------------------------------
// Forged save records
//-----------------------------------------------------------------------------

// A save record that names files outside its folder, by absolute path, is
// refused whole by every program: a reader leaves it alone, a writer will
// not finish it; the files outside keep their bytes and names. A record
// naming the file a link in the folder leads to (a save through the link)
// is still finished.
TEST(InktoolLock, AForgedSaveRecordTouchesNothingOutsideItsFolder) {
    ScratchDir dir;
    const fs::path work = dir.path / "work", outside = dir.path / "outside";
    fs::create_directories(work);
    fs::create_directories(outside);
    const Edit e = an_edit(work);
    const std::string theirs = "a file of the user's\n", planted = "what the record would put there\n";
    const std::string token = ".tmp-0123456789abcdef";
    const fs::path notes = fs::canonical(outside) / "notes.txt";
    const auto fnv = [](const std::string& s) {
        uint64_t h = 0xCBF29CE484222325u;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001B3u;
        return h;
    };
    for (const SaveRecordState state : {SaveRecordState::Committed, SaveRecordState::Prepared}) {
        for (const char* command : {"check", "import"}) {
            SCOPED_TRACE(std::string(command) + (state == SaveRecordState::Committed ? ", committed" : ", prepared"));
            write_text(notes, theirs);
            write_text(notes.string() + token, planted);
            const SaveRecord forged{state, {{notes.string(), notes.string() + token, planted.size(), fnv(planted)}}};
            write_text(work / SaveRecordFileName, encode_save_record(forged));
            std::vector<std::string> args = {command};
            if (std::string(command) == "import") args.push_back("s.txt");
            inktool(args, work);
            EXPECT_EQ(read_text(notes), theirs);
            EXPECT_EQ(read_text(notes.string() + token), planted);
            fs::remove(work / SaveRecordFileName);
            write_set(work, e.before);
        }
    }

    // Through a link: the committed save of the data file is completed.
    fs::remove(notes.string() + token);
    write_set(work, e.before);
    const fs::path real_data = fs::canonical(outside) / "real_data";
    romtool_test::write_file(real_data, e.before.data);
    fs::remove(work / DataFileName);
    fs::create_symlink(real_data, work / DataFileName);
    const std::string saved(e.after.data.begin(), e.after.data.end());
    write_text(real_data.string() + token, saved);
    write_text(work / SaveRecordFileName,
               encode_save_record({SaveRecordState::Committed,
                                   {{real_data.string(), real_data.string() + token, saved.size(), fnv(saved)}}}));
    const RunResult r = inktool({"import", "s.txt"}, work);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("an interrupted save was completed"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(work / DataFileName));
    EXPECT_EQ(romtool_test::read_file(real_data), e.after.data);
    EXPECT_FALSE(fs::exists(real_data.string() + token));
}

//-----------------------------------------------------------------------------
// A reader beside a save left unfinished
//-----------------------------------------------------------------------------

// A save record a killed writer left is finished by writers only: check,
// export and preview say the save is unfinished, name the programs that
// finish it, and read nothing of a committed one; the folder is as it was.
// The next writer finishes it.
TEST(InktoolLock, ReadersLeaveAnUnfinishedSaveToTheWriters) {
    ScratchDir dir;
    const Edit e = an_edit(dir.path);
    // A committed save of the imported data whose rename was not made yet:
    // the data file is old, its new content waits under the temporary name.
    const std::string token = ".tmp-0123456789abcdef";
    const std::string saved(e.after.data.begin(), e.after.data.end());
    const std::string saved_table(e.after.table.begin(), e.after.table.end());
    const auto fnv = [](const std::string& s) {
        uint64_t h = 0xCBF29CE484222325u;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001B3u;
        return h;
    };
    write_text(dir.path / (std::string(DataFileName) + token), saved);
    romtool_test::write_file(dir.path / TableFileName, e.after.table);  // its rename was made
    const std::string record = encode_save_record(
        {SaveRecordState::Committed,
         {{DataFileName, DataFileName + token, saved.size(), fnv(saved)},
          {TableFileName, TableFileName + token, saved_table.size(), fnv(saved_table)}}});
    write_text(dir.path / SaveRecordFileName, record);
    const auto before = names_in(dir.path);

    for (const char* command : {"check", "export"}) {
        SCOPED_TRACE(command);
        const RunResult r = inktool({command}, dir.path);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("is unfinished or in progress"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(SaveFinishers), std::string::npos) << r.err;
        EXPECT_EQ(names_in(dir.path), before);
        EXPECT_EQ(read_text(dir.path / SaveRecordFileName), record);
    }
    // import finishes it, then imports onto the saved pair.
    const RunResult r = inktool({"import", "s.txt"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("an interrupted save was completed"), std::string::npos) << r.err;
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{DataFileName, TableFileName, "s.txt"}));
}

}  // namespace
