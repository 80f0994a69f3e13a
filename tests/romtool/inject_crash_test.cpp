// inject_crash_test.cpp - an injection killed at any instant leaves the ROM
// old or new, never mixed, once the next program has opened it.
//
// Two ways to kill it:
//   - stopped by ptrace before and after each of its system calls in turn,
//     from the first open of the ROM on, and killed there (helper's inject
//     and inktool's);
//   - killed with SIGKILL after a random delay while it injects the full
//     sample ROM (INKWRIGHT_INJECT_KILLS runs, 20 by default).
// After each kill one of the programs that only read the ROM opens it
// (inktool check --rom, helper's Extract, inktool extract, rn64crc -u, in
// turn): with a rollback file there it must refuse and write nothing. Then
// a writer opens it (inktool inject or helper's Inject, of files that are
// missing): the ROM must then equal, byte for byte, the ROM before the
// injection or the one an uninterrupted injection makes, and no rollback
// file may be left.

#include "ptrace_support.h"
#include "romtool/romtool_support.h"
#include "romtool/n64crc.h"
#include "romtool/rollback.h"

#include <random>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>

using namespace romtool_test;

namespace {

// Starts `argv` in `cwd` with `input` on standard input and its output
// thrown away; traced from its exec when `traced`.
pid_t start(const std::vector<std::string>& argv, const fs::path& cwd, const std::string& input, bool traced) {
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    if (pipe(in_pipe) != 0) return -1;
    std::vector<std::string> args = argv;
    std::string dir = cwd.string();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(in_pipe[0]);
        close(in_pipe[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> cargs;
        for (std::string& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(in_pipe[0]);
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ADD_FAILURE() << "could not write the answers";
    }
    close(in_pipe[1]);
    return pid;
}

std::string fd_target(pid_t pid, long long fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%lld", static_cast<int>(pid), fd);
    char buf[4096];
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A NUL-terminated string in the traced process's memory (at most 4 KiB).
std::string traced_string(pid_t pid, unsigned long long address) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/mem", static_cast<int>(pid));
    int fd = open(path, O_RDONLY);
    if (fd < 0) return {};
    char buf[4096];
    ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(address));
    close(fd);
    if (n <= 0) return {};
    return std::string(buf, strnlen(buf, static_cast<size_t>(n)));
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs the program traced and kills it at its `kill_at`th system call stop
// (odd: the entry of a call, before it runs; even: its exit, after it ran).
// Returns the number of stops seen; a run that ends first saw fewer. In
// `first_open` (when given): the entry stop of the first call that returned
// a descriptor of a file whose path starts with `opened`; in `last_unlink`:
// the entry stop of the last removal of a path that ends with `opened`.
int run_killed_at(const std::vector<std::string>& argv, const fs::path& cwd, const std::string& input, int kill_at,
                  const std::string& opened = {}, int* first_open = nullptr, int* last_unlink = nullptr) {
    pid_t pid = start(argv, cwd, input, true);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return 0;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int stops = 0;
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return stops;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        ++stops;
#if defined(__x86_64__)  // the registers of x86-64; can_trace() says no elsewhere
        if (last_unlink && stops % 2 == 1) {
            struct user_regs_struct regs;
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            const bool at = regs.orig_rax == SYS_unlinkat;
            if ((regs.orig_rax == SYS_unlink || at) && ends_with(traced_string(pid, at ? regs.rsi : regs.rdi), opened)) {
                *last_unlink = stops;
            }
        }
        if (first_open && *first_open == 0 && stops % 2 == 0) {
            struct user_regs_struct regs;
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            const long long result = static_cast<long long>(regs.rax);
            if (regs.orig_rax == SYS_openat && result >= 0 && fd_target(pid, result).rfind(opened, 0) == 0) {
                *first_open = stops - 1;
            }
        }
#endif
        if (stops == kill_at) {
            kill(pid, SIGKILL);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            while (waitpid(pid, &status, 0) >= 0 && !WIFEXITED(status) && !WIFSIGNALED(status)) {
            }
            return stops;
        }
    }
    waitpid(pid, &status, 0);
    return stops;
}

class InjectCrashTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path work;
    fs::path bin;
    fs::path rom_path;
    fs::path rollback;
    int starts = 0;  // which program opens the ROM next
    std::string last_start;  // what it said

    void SetUp() override {
        work = scratch.path / "work";
        bin = scratch.path / "bin";
        fs::create_directories(work);
        fs::create_directories(bin);
        fs::create_directories(scratch.path / "extracted");
        // helper finds rn64crc beside itself.
        fs::copy_file(HELPER_PATH, bin / "helper");
        fs::copy_file(RN64CRC_PATH, bin / "rn64crc");
        rom_path = work / "rom.z64";
        rollback = work / "rom.z64.rollback";
    }

    std::vector<std::string> inject_argv(const std::string& program) {
        if (program == "helper") return {(bin / "helper").string()};
        return {INKTOOL_PATH, "inject", "rom.z64"};
    }
    std::string inject_input(const std::string& program) { return program == "helper" ? "1 rom.z64\n" : ""; }

    // The ROM with its header checksums right, so that rn64crc -u keeps it.
    Bytes checksummed(const Bytes& rom) {
        write_file(rom_path, rom);
        RunOptions crc;
        crc.argv = {RN64CRC_PATH, rom_path.string(), "-u"};
        crc.stdin_dev_null = true;
        EXPECT_EQ(run_program(crc).exit_code, 0);
        return read_file(rom_path);
    }

    // The ROM an uninterrupted injection of the files in `work` makes.
    Bytes injected(const Bytes& old_rom, const std::string& program) {
        write_file(rom_path, old_rom);
        pid_t pid = start(inject_argv(program), work, inject_input(program), false);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return read_file(rom_path);
    }

    // One of the programs that only read a ROM opens it: with a rollback
    // file beside it, it must refuse, saying the injection is unfinished,
    // and leave the ROM and the file as they were.
    void open_with_next_reader(bool pending) {
        RunOptions opt;
        opt.cwd = work;
        opt.stdin_dev_null = true;
        int refusal = 20;
        switch (starts++ % 4) {
        case 0:
            opt.argv = {INKTOOL_PATH, "check", "--rom", "rom.z64"};
            break;
        case 1:
            opt.argv = {(bin / "helper").string()};
            opt.stdin_dev_null = false;
            opt.input = "2 rom.z64 2\n";  // the files exist: declined
            break;
        case 2:
            opt.argv = {INKTOOL_PATH, "extract", "rom.z64", "--dir", (scratch.path / "extracted").string(), "--force"};
            break;
        default:
            opt.argv = {RN64CRC_PATH, "rom.z64", "-u"};
            refusal = 2;
            break;
        }
        const Bytes rom_before = read_file(rom_path);
        const Bytes kept = pending ? read_file(rollback) : Bytes{};
        RunResult r = run_program(opt);
        last_start = opt.argv[0] + " (exit " + std::to_string(r.exit_code) + "): " + r.out + r.err;
        if (!pending) return;
        EXPECT_EQ(r.exit_code, refusal) << last_start;
        EXPECT_NE((r.out + r.err).find("was interrupted and is unfinished; nothing was read from it"), std::string::npos)
            << last_start;
        EXPECT_TRUE(read_file(rom_path) == rom_before) << "a reader wrote the ROM: " << last_start;
        EXPECT_TRUE(fs::exists(rollback) && read_file(rollback) == kept) << "a reader touched the rollback file";
    }

    // A writer that finishes the recovery and then stops: the injection of
    // files that are not there (an empty folder). True when it said it
    // rolled back.
    bool finish_with_next_writer() {
        RunOptions opt;
        opt.stdin_dev_null = true;
        const fs::path empty = scratch.path / "empty";
        fs::create_directories(empty);
        if (starts % 2) {
            opt.cwd = work;
            opt.argv = {INKTOOL_PATH, "inject", "rom.z64", "--dir", empty.string()};
        } else {
            opt.cwd = empty;
            opt.argv = {(bin / "helper").string()};
            opt.stdin_dev_null = false;
            opt.input = "1 " + rom_path.string() + "\n";
        }
        RunResult r = run_program(opt);
        last_start = opt.argv[0] + " (exit " + std::to_string(r.exit_code) + "): " + r.out + r.err;
        EXPECT_EQ(r.exit_code, 3) << last_start;  // the files are missing
        return (r.out + r.err).find("was interrupted; the ROM was rolled back") != std::string::npos;
    }

    // After a kill: the readers leave the ROM alone, and the next writer
    // leaves the old or the new ROM. Counts which in `olds` and `news`.
    void expect_old_or_new(const Bytes& old_rom, const Bytes& new_rom, int& olds, int& news) {
        const bool pending = fs::exists(rollback);
        open_with_next_reader(pending);
        const bool said = finish_with_next_writer();
        if (pending) {
            EXPECT_TRUE(said) << "a rollback was made without a word: " << last_start;
        }
        const Bytes now = read_file(rom_path);
        if (now == old_rom) {
            olds++;
        } else if (now == new_rom) {
            news++;
        } else {
            ADD_FAILURE() << "the ROM is neither the old nor the new one";
        }
        EXPECT_FALSE(fs::exists(rollback)) << "the rollback file was left";
    }
};

TEST_F(InjectCrashTest, KilledBeforeOrAfterAnySystemCallTheRomIsOldOrNew) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop a program at a system call here (ptrace not permitted, or not x86-64)";
    const RomLayout layout;  // 0x2345 bytes of data
    const Bytes old_rom = checksummed(make_rom(layout));
    // A shorter set: the freed tail is written too.
    write_file(work / "mm_table", pattern(TableSize, 31));
    write_file(work / "mm_message_data_static", pattern(0x1801, 32));
    for (const std::string program : {"inktool", "helper"}) {
        SCOPED_TRACE(program);
        const Bytes new_rom = injected(old_rom, program);
        ASSERT_FALSE(new_rom == old_rom);
        // The calls before the ROM is first opened (the loader's, reading
        // the answers) touch no file of the run; every later one is a place
        // to be killed.
        write_file(rom_path, old_rom);
        int first_open = 0;
        const int stops = run_killed_at(inject_argv(program), work, inject_input(program), 1 << 30,
                                        fs::weakly_canonical(rom_path).string(), &first_open);
        ASSERT_GT(first_open, 0);
        ASSERT_GT(stops, first_open + 20);
        bool last_was_new = false;
        int olds = 0, news = 0;
        write_file(rom_path, old_rom);
        for (int k = first_open; k <= stops; k++) {
            SCOPED_TRACE(k % 2 ? "before system call " + std::to_string((k + 1) / 2)
                               : "after system call " + std::to_string(k / 2));
            // The ROM is put back only when the last run left the new one.
            if (last_was_new) write_file(rom_path, old_rom);
            const int news_before = news;
            run_killed_at(inject_argv(program), work, inject_input(program), k);
            expect_old_or_new(old_rom, new_rom, olds, news);
            if (HasFailure()) return;
            last_was_new = news > news_before;
        }
        std::printf("%s: %d kills, before and after each of %d system calls: %d old, %d new\n", program.c_str(),
                    olds + news, (stops - first_open + 1) / 2, olds, news);
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0);
    }
}

// Killed after the ROM was synced, as the rollback file goes: the ROM
// is the new one and the rollback file complete. When the ROM's length has
// changed since, the file was not made for it: nothing is applied or read,
// by a reader or a writer, and both stay as they are; with the length back,
// the readers refuse (the injection is unfinished) and the next writer
// rolls back.
TEST_F(InjectCrashTest, ARollbackFileForAnotherLengthIsNotApplied) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop a program at a system call here (ptrace not permitted, or not x86-64)";
    const Bytes old_rom = checksummed(make_rom(RomLayout{}));
    write_file(work / "mm_table", pattern(TableSize, 41));
    write_file(work / "mm_message_data_static", pattern(0x1801, 42));
    const Bytes new_rom = injected(old_rom, "inktool");
    write_file(rom_path, old_rom);
    // Killed on entering the call that removes the rollback file.
    int last_unlink = 0;
    run_killed_at(inject_argv("inktool"), work, "", 1 << 30, ".rollback", nullptr, &last_unlink);
    ASSERT_GT(last_unlink, 0);
    write_file(rom_path, old_rom);
    run_killed_at(inject_argv("inktool"), work, "", last_unlink);
    ASSERT_TRUE(read_file(rom_path) == new_rom);
    ASSERT_TRUE(fs::exists(rollback));
    const Bytes kept = read_file(rollback);

    Bytes longer = new_rom;
    longer.push_back(0);
    write_file(rom_path, longer);
    RunOptions check;
    check.argv = {INKTOOL_PATH, "check", "--rom", "rom.z64"};
    check.cwd = work;
    check.stdin_dev_null = true;
    RunResult c = run_program(check);
    EXPECT_EQ(c.exit_code, 21);
    EXPECT_EQ(without_fit_warnings(c.err),
              "inktool: rom.z64.rollback was made for another image; nothing was written; `inktool rollback --discard "
              "ROM` removes it\n");
    RunOptions inject;
    inject.argv = inject_argv("inktool");
    inject.cwd = work;
    inject.stdin_dev_null = true;
    EXPECT_EQ(run_program(inject).exit_code, 21);
    RunOptions helper;
    helper.argv = {(bin / "helper").string()};
    helper.cwd = work;
    helper.input = "2 rom.z64\n";
    RunResult h = run_program(helper);
    EXPECT_EQ(h.exit_code, 21);
    EXPECT_TRUE(read_file(rom_path) == longer);
    EXPECT_EQ(read_file(rollback), kept);

    write_file(rom_path, new_rom);
    RunResult again = run_program(check);
    EXPECT_EQ(again.exit_code, 20) << again.err;
    EXPECT_TRUE(read_file(rom_path) == new_rom);
    EXPECT_TRUE(finish_with_next_writer()) << last_start;
    EXPECT_TRUE(read_file(rom_path) == old_rom);
    EXPECT_FALSE(fs::exists(rollback));
}

TEST_F(InjectCrashTest, KilledAtRandomWhileInjectingTheSampleRomTheRomIsOldOrNew) {
    int runs = 20;
    if (const char* n = std::getenv("INKWRIGHT_INJECT_KILLS")) runs = std::atoi(n);
    RunOptions gen;
    gen.argv = {GEN_SAMPLE_PATH, "--out", work.string(), "--rom", rom_path.string()};
    gen.stdin_dev_null = true;
    ASSERT_EQ(run_program(gen).exit_code, 0);
    const Bytes old_rom = checksummed(read_file(rom_path));
    // The sample's own set, its last 4000 bytes cut: a shorter set.
    Bytes data = read_file(work / "mm_message_data_static");
    ASSERT_GT(data.size(), 4000u);
    data.resize(data.size() - 4000);
    write_file(work / "mm_message_data_static", data);

    std::mt19937 random(12345);
    for (const std::string program : {"inktool", "helper"}) {
        SCOPED_TRACE(program);
        const Bytes new_rom = injected(old_rom, program);
        ASSERT_FALSE(new_rom == old_rom);
        // How long an injection takes here: the delays cover it.
        write_file(rom_path, old_rom);
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = start(inject_argv(program), work, inject_input(program), false);
        int status = 0;
        waitpid(pid, &status, 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        std::uniform_int_distribution<long long> delay(0, took.count() + took.count() / 4);

        int olds = 0, news = 0;
        for (int i = 0; i < runs / 2 + (program == "inktool" ? runs % 2 : 0); i++) {
            write_file(rom_path, old_rom);
            pid = start(inject_argv(program), work, inject_input(program), false);
            usleep(static_cast<useconds_t>(delay(random)));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            expect_old_or_new(old_rom, new_rom, olds, news);
            if (HasFailure()) return;
        }
        std::printf("%s: %d random kills: %d old, %d new (an injection takes %lld us)\n", program.c_str(),
                    olds + news, olds, news, static_cast<long long>(took.count()));
    }
}

//-----------------------------------------------------------------------------
// A rollback file acts only on the image it was made for
//-----------------------------------------------------------------------------

const std::string ForeignLine =
    " was made for another image; nothing was written; `inktool rollback --discard ROM` removes it\n";

class RollbackIdentityTest : public InjectCrashTest {
protected:
    RunResult run_in(const fs::path& cwd, const std::vector<std::string>& argv, const std::string& input = {}) {
        RunOptions opt;
        opt.argv = argv;
        opt.cwd = cwd;
        opt.stdin_dev_null = input.empty();
        opt.input = input;
        return run_program(opt);
    }

    // Every program that opens `rom` (a name in `work`) must leave it and
    // its rollback file `kept` alone, with `code` and a line holding `line`
    // (rn64crc says it with its error code 2).
    void expect_every_program_refuses(const std::string& rom, int code, const std::string& line) {
        const fs::path path = work / rom;
        const Bytes before = read_file(path);
        const fs::path file = fs::path(fs::weakly_canonical(path).string() + ".rollback");
        const Bytes kept = read_file(file);
        const fs::path out = scratch.path / "refused";
        fs::remove_all(out);
        fs::create_directories(out);
        struct Run {
            std::vector<std::string> argv;
            std::string input;
            int code;
        };
        const Run runs[] = {
            {{INKTOOL_PATH, "check", "--rom", rom}, "", code},
            {{INKTOOL_PATH, "extract", rom, "--dir", out.string()}, "", code},
            {{INKTOOL_PATH, "inject", rom}, "", code == 20 ? -1 : code},  // a writer finishes an unfinished one
            {{(bin / "helper").string()}, "2 " + rom + "\n", code},
            {{INKTOOL_PATH, "to-z64", rom, (out / "copy.z64").string()}, "", code},
            {{INKTOOL_PATH, "patch", rom, rom, "-o", (out / "p.bps").string()}, "", code},
            {{RN64CRC_PATH, rom, "-u"}, "", 2},
            {{RN64CRC_PATH, rom}, "", 2},
        };
        for (const Run& run : runs) {
            if (run.code < 0) continue;
            SCOPED_TRACE(run.argv[0] + " " + (run.argv.size() > 1 ? run.argv[1] : run.input));
            RunResult r = run_in(work, run.argv, run.input);
            EXPECT_EQ(r.exit_code, run.code) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find(line), std::string::npos) << r.out << r.err;
            EXPECT_TRUE(read_file(path) == before) << "the ROM was written";
            EXPECT_TRUE(fs::exists(file) && read_file(file) == kept) << "the rollback file was touched";
            EXPECT_TRUE(fs::is_empty(out)) << "something was extracted";
        }
    }

    // A run of inject into `rom` (in `work`) killed on entering the call
    // that removes its rollback file: the ROM is the new one, the file whole.
    void killed_before_the_rollback_goes(const std::string& rom) {
        int last_unlink = 0;
        const Bytes before = read_file(work / rom);
        run_killed_at({INKTOOL_PATH, "inject", rom}, work, "", 1 << 30, ".rollback", nullptr, &last_unlink);
        ASSERT_GT(last_unlink, 0);
        write_file(work / rom, before);
        run_killed_at({INKTOOL_PATH, "inject", rom}, work, "", last_unlink);
    }
};

// The adversary's cases: another copy put in place after a kill, the
// rollback file copied beside another ROM of the same length, and a forged
// file with a right CRC-32, of either format. None is applied, by any
// program; rollback --discard removes them.
TEST_F(RollbackIdentityTest, ARollbackFileIsAppliedOnlyToTheImageItWasMadeFor) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop a program at a system call here (ptrace not permitted, or not x86-64)";
    const Bytes clean = checksummed(make_rom(RomLayout{}));
    // The ROM has had one injection already, so it is not the clean one.
    write_file(work / "mm_table", pattern(TableSize, 51));
    write_file(work / "mm_message_data_static", pattern(0x2001, 52));
    const Bytes first = injected(clean, "inktool");
    write_file(work / "mm_table", pattern(TableSize, 53));
    write_file(work / "mm_message_data_static", pattern(0x1801, 54));
    write_file(rom_path, first);
    killed_before_the_rollback_goes("rom.z64");
    ASSERT_TRUE(fs::exists(rollback));
    const Bytes kept = read_file(rollback);

    {
        SCOPED_TRACE("another copy put in place");
        write_file(rom_path, clean);
        expect_every_program_refuses("rom.z64", 21, "rom.z64.rollback" + ForeignLine);
    }
    {
        SCOPED_TRACE("the file copied beside another ROM of the same length");
        Bytes other = make_rom(RomLayout{});
        for (size_t i = 0x2000; i < 0x3000; i++) other[i] = static_cast<uint8_t>(i * 3);
        write_file(work / "other.z64", other);
        write_file(work / "other.z64.rollback", kept);
        expect_every_program_refuses("other.z64", 21, "other.z64.rollback" + ForeignLine);
    }
    {
        SCOPED_TRACE("a forged file of the previous release's format");
        // Tag, the ROM's length, one region: the title at 0x20.
        Bytes forged = {'I', 'W', 'R', 'O', 'L', 'L', 'B', '1'};
        for (int shift = 56; shift >= 0; shift -= 8) forged.push_back(static_cast<uint8_t>(clean.size() >> shift));
        const std::string title = "FORGED TITLE";
        forged.insert(forged.end(), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0,
                                     static_cast<uint8_t>(title.size())});
        forged.insert(forged.end(), title.begin(), title.end());
        const uint32_t crc = crc32(forged.data(), forged.size());
        for (int shift = 24; shift >= 0; shift -= 8) forged.push_back(static_cast<uint8_t>(crc >> shift));
        forged.insert(forged.end(), {'D', 'O', 'N', 'E'});
        write_file(rom_path, clean);
        write_file(rollback, forged);
        expect_every_program_refuses("rom.z64", 21, "rom.z64.rollback" + ForeignLine);
    }
    {
        SCOPED_TRACE("a forged file that fits: only a writer applies it");
        const std::string title = "FORGED TITLE";
        const RegionChange change = {0x20, title.size(), reinterpret_cast<const unsigned char*>(title.data()),
                                     clean.data() + 0x20};
        const std::vector<unsigned char> forged =
            encode_rollback(clean.size(), outside_hash(clean.data(), clean.size(), &change, 1), &change, 1);
        write_file(rom_path, clean);
        write_file(rollback, Bytes(forged.begin(), forged.end()));
        expect_every_program_refuses("rom.z64", 20, "was interrupted and is unfinished; nothing was read from it");
    }

    // rollback --discard: a file the ROM does not fit goes; one it fits
    // stays (the writer finishes it); a user's file stays.
    write_file(rom_path, clean);
    write_file(rollback, kept);
    RunResult d = run_in(work, {INKTOOL_PATH, "rollback", "--discard", "rom.z64"});
    EXPECT_EQ(d.exit_code, 0) << d.err;
    EXPECT_EQ(d.out, "rom.z64.rollback was removed\n");
    EXPECT_FALSE(fs::exists(rollback));
    EXPECT_TRUE(read_file(rom_path) == clean);
    RunResult c = run_in(work, {INKTOOL_PATH, "check", "--rom", "rom.z64"});
    EXPECT_EQ(without_fit_warnings(c.err), "");

    write_file(rom_path, first);
    killed_before_the_rollback_goes("rom.z64");
    const Bytes needed = read_file(rollback);
    RunResult n = run_in(work, {INKTOOL_PATH, "rollback", "--discard", "rom.z64"});
    EXPECT_EQ(n.exit_code, 20);
    EXPECT_NE(n.err.find("belongs to an unfinished injection into rom.z64"), std::string::npos) << n.err;
    EXPECT_EQ(read_file(rollback), needed);

    write_file(rollback, {'I', 'W'});
    RunResult u = run_in(work, {INKTOOL_PATH, "rollback", "--discard", "rom.z64"});
    EXPECT_EQ(u.exit_code, 1);
    EXPECT_EQ(u.err, "inktool: rom.z64.rollback is not a rollback file of ours; it was left alone\n");
    EXPECT_EQ(read_file(rollback), Bytes({'I', 'W'}));
}

// An injection through a link, killed with the ROM half-written: the
// rollback file lies beside the real file, so the programs that open the
// ROM by its real name find it. The readers read nothing of the half-written
// ROM; the writer through the real name rolls it back and injects.
TEST_F(RollbackIdentityTest, AnInjectionThroughALinkIsFoundByTheRealName) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop a program at a system call here (ptrace not permitted, or not x86-64)";
    fs::create_directories(work / "roms");
    const fs::path real = work / "roms" / "real.z64";
    const Bytes old_rom = checksummed(make_rom(RomLayout{}));
    write_file(work / "mm_table", pattern(TableSize, 61));
    write_file(work / "mm_message_data_static", pattern(0x1801, 62));
    const Bytes new_rom = injected(old_rom, "inktool");
    fs::remove(rom_path);
    write_file(real, old_rom);
    fs::create_symlink("roms/real.z64", work / "link.z64");

    // The last stop before the rollback file goes; stepping back from it,
    // the first kill that leaves the ROM neither old nor new.
    const std::vector<std::string> argv = {INKTOOL_PATH, "inject", "link.z64"};
    int last_unlink = 0;
    run_killed_at(argv, work, "", 1 << 30, ".rollback", nullptr, &last_unlink);
    ASSERT_GT(last_unlink, 0);
    ASSERT_TRUE(read_file(real) == new_rom);
    bool mixed = false;
    for (int k = last_unlink; k > 0 && !mixed; k--) {
        write_file(real, old_rom);
        fs::remove(work / "roms" / "real.z64.rollback");
        run_killed_at(argv, work, "", k);
        const Bytes now = read_file(real);
        mixed = now != old_rom && now != new_rom;
    }
    ASSERT_TRUE(mixed) << "no kill left a half-written ROM";
    const Bytes half = read_file(real);
    EXPECT_FALSE(fs::exists(work / "link.z64.rollback"));
    ASSERT_TRUE(fs::exists(work / "roms" / "real.z64.rollback"));

    expect_every_program_refuses("roms/real.z64", 20, "was interrupted and is unfinished; nothing was read from it");
    // The link leads to the same file, and so do its readers.
    RunResult l = run_in(work, {INKTOOL_PATH, "check", "--rom", "link.z64"});
    EXPECT_EQ(l.exit_code, 20) << l.err;
    EXPECT_TRUE(read_file(real) == half);

    RunResult w = run_in(work, {INKTOOL_PATH, "inject", "roms/real.z64"});
    EXPECT_EQ(w.exit_code, 0) << w.err;
    EXPECT_NE(w.err.find("an injection into roms/real.z64 was interrupted; the ROM was rolled back"), std::string::npos)
        << w.err;
    EXPECT_TRUE(read_file(real) == new_rom);
    EXPECT_FALSE(fs::exists(work / "roms" / "real.z64.rollback"));
    EXPECT_TRUE(fs::is_symlink(work / "link.z64"));
}

// Every byte an injection writes is written once, so that the rollback file
// holds one old value for it: an old end word past the table would have the
// freed tail's zeros go over the table just written. Refused, nothing
// written.
TEST_F(RollbackIdentityTest, AFreedTailOverTheTableIsRefused) {
    RomLayout layout;
    layout.end = TableOffset + 0x100;
    const Bytes rom = make_rom(layout);
    write_file(rom_path, rom);
    write_file(work / "mm_table", pattern(TableSize, 71));
    write_file(work / "mm_message_data_static", pattern(0x1801, 72));
    for (const std::string program : {"inktool", "helper"}) {
        SCOPED_TRACE(program);
        RunResult r = program == "inktool" ? run_in(work, inject_argv(program))
                                           : run_in(work, inject_argv(program), inject_input(program));
        EXPECT_EQ(r.exit_code, 9) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("Could not write the ROM (the old data's end 0x00C5D1D8 lies past the words or "
                                       "the table); the ROM was left as it was!"),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_TRUE(read_file(rom_path) == rom);
        EXPECT_FALSE(fs::exists(rollback));
    }
}

}  // namespace
