// helper_fault_test.cpp - the real helper under faults: a full disk, a ROM
// removed, replaced or cut short while helper works on it, and reads and
// writes that fail. Whatever happens: a clear message, a non-zero exit,
// never the success line, no checksum tool, the old files as they were, and
// the ROM unchanged unless the injection completed.
//
// The faults strike at exact points of the run, never after a sleep:
//   - at the overwrite question, which helper asks after it has opened and
//     checked the ROM and before it reads a byte of the regions (answers go
//     through a pipe that stays open until the question has been seen);
//   - at the Nth read or write system call on a given file, stopped there by
//     ptrace: the test then removes, replaces or cuts the ROM, or makes that
//     one call fail with EIO;
//   - on a small tmpfs, mounted as root and filled up (skipped, with the
//     reason, where mounting is not possible).

#include "ptrace_support.h"
#include "romtool/romtool_support.h"

#include <algorithm>
#include <cstddef>

#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>

using namespace romtool_test;

namespace {

const std::string Prompts = " 1 - Inject\n 2 - Extract\nMode: ROM: ";
const std::string Question = "Text data files exist... overwrite? ( 1 = Y; 2 = N): ";
const std::string Pause = "Press any key to continue . . . \n";
const std::string Injected = "The files were successfully injected!\n";
const std::string NotReplaced = "; the files were not replaced!\n";
const std::string LeftAsItWas = "; the ROM was left as it was!\n";

const Bytes OldTable = {'o', 'l', 'd', ' ', 't', 'a', 'b', 'l', 'e'};
const Bytes OldData = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};

//-----------------------------------------------------------------------------
// A run whose answers are typed while it waits
//-----------------------------------------------------------------------------

struct LiveRun {
    pid_t pid = -1;
    int in = -1;   // helper's standard input
    int out = -1;  // its standard output and error
    std::string seen;
};

LiveRun start_live(const fs::path& program, const fs::path& cwd) {
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2];
    LiveRun run;
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return run;
    std::string prog = program.string();
    std::string dir = cwd.string();
    run.pid = fork();
    if (run.pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        char* argv[] = {prog.data(), nullptr};
        execv(prog.c_str(), argv);
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    run.in = in_pipe[1];
    run.out = out_pipe[0];
    return run;
}

void type(LiveRun& run, const std::string& text) {
    ASSERT_EQ(write(run.in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Reads until `text` has been printed. The bound only keeps a broken run
// from hanging the suite; a working one prints it at once.
bool wait_for(LiveRun& run, const std::string& text) {
    char buf[512];
    while (run.seen.find(text) == std::string::npos) {
        struct pollfd p = {run.out, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) return false;
        ssize_t n = read(run.out, buf, sizeof buf);
        if (n <= 0) return false;
        run.seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

RunResult finish(LiveRun& run) {
    close(run.in);
    char buf[512];
    for (ssize_t n; (n = read(run.out, buf, sizeof buf)) > 0;) run.seen.append(buf, static_cast<size_t>(n));
    close(run.out);
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult r;
    r.out = run.seen;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

//-----------------------------------------------------------------------------
// A run stopped at its Nth read or write of one file
//-----------------------------------------------------------------------------

enum class Strike { RemoveRom, ReplaceRom, CutRom, FailWithEio };

struct Fault {
    bool on_write = true;  // count write() calls, else read() calls
    int nth = 1;           // on this call to `file` (from 1)
    fs::path file;         // the file the calls go to: its path, or the start of it
    Strike strike = Strike::FailWithEio;
    uint64_t cut_to = 0;   // CutRom: the ROM's new length
    Bytes replacement;     // ReplaceRom: what takes the ROM's place
};

std::string fd_target(pid_t pid, unsigned long long fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid), fd);
    char buf[4096];
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void strike(const Fault& f, const fs::path& rom) {
    switch (f.strike) {
    case Strike::RemoveRom:
        fs::remove(rom);
        break;
    case Strike::ReplaceRom: {
        fs::path fresh = rom.string() + ".fresh";
        write_file(fresh, f.replacement);
        fs::rename(fresh, rom);
        break;
    }
    case Strike::CutRom:
        if (truncate(rom.c_str(), static_cast<off_t>(f.cut_to)) != 0) ADD_FAILURE() << "truncate failed";
        break;
    case Strike::FailWithEio:
        break;
    }
}

// Runs helper under ptrace until the fault has struck, then lets it go on
// alone. `struck` says whether the chosen call came at all.
RunResult run_with_fault(const RunOptions& opt, const Fault& fault, const fs::path& rom, bool& struck) {
    struck = false;
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::string prog = opt.argv.at(0);
    std::string dir = opt.cwd.string();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {prog.data(), nullptr};
        execv(prog.c_str(), argv);  // stops with SIGTRAP once the new program is loaded
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // The answers are far below a pipe's capacity.
    EXPECT_EQ(write(in_pipe[1], opt.input.data(), opt.input.size()), static_cast<ssize_t>(opt.input.size()));
    close(in_pipe[1]);

    const std::string target = fs::weakly_canonical(fault.file).string();
    int status = 0;
    bool exited = false;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) {
        exited = true;
    } else {
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    }
    bool entering = true;
    int calls = 0;
    int deliver = 0;
    while (!exited) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &status, 0) < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            exited = true;
            break;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        bool entry = entering;
        entering = !entering;
        if (!entry) continue;
#if defined(__x86_64__)
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        long nr = static_cast<long>(regs.orig_rax);
        bool counted = fault.on_write ? (nr == SYS_write || nr == SYS_pwrite64) : (nr == SYS_read || nr == SYS_pread64);
        // Matched by the start of the path, as temporary names end in
        // helper's process id; the ROM by its whole path, as its rollback
        // file's name starts with it.
        const std::string at = fd_target(pid, regs.rdi);
        const bool match = fault.file == rom ? at == target : at.rfind(target, 0) == 0;
        if (!counted || !match || ++calls != fault.nth) continue;

        struck = true;
        strike(fault, rom);
        if (fault.strike == Strike::FailWithEio) {
            // No system call is number -1: the kernel skips it, and at its
            // exit we put the error in place of its result.
            regs.orig_rax = static_cast<unsigned long long>(-1);
            ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
            waitpid(pid, &status, 0);
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            regs.rax = static_cast<unsigned long long>(-EIO);
            ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        }
        ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        break;
#endif
    }
    RunResult r;
    char buf[512];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    close(out_pipe[0]);
    if (!exited) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

// The registers read below are those of x86-64.
//-----------------------------------------------------------------------------
// A small tmpfs
//-----------------------------------------------------------------------------

struct Tmpfs {
    fs::path dir;
    std::string failure;  // why it could not be mounted; empty when mounted

    Tmpfs(const fs::path& where, size_t bytes) : dir(where) {
        fs::create_directories(dir);
        std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            failure = std::string("cannot mount a tmpfs (") + std::strerror(errno) + "); run as root to test a full disk";
        }
    }
    ~Tmpfs() {
        if (failure.empty()) umount2(dir.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Writes a file until the disk is full.
    void fill() {
        int fd = open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // The last partial block too.
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
};

#define SKIP_UNLESS_MOUNTED(t)                          \
    do {                                                \
        if (!(t).failure.empty()) GTEST_SKIP() << (t).failure; \
    } while (0)

//-----------------------------------------------------------------------------
// The fixture
//-----------------------------------------------------------------------------

class HelperFaultTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path bin;
    fs::path work;
    fs::path rom_path;
    fs::path tool_ran;  // the stand-in checksum tool creates it

    void SetUp() override {
        bin = scratch.path / "bin";
        work = scratch.path / "work";
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::copy_file(HELPER_PATH, bin / "helper");
        tool_ran = scratch.path / "tool-ran";
        std::string script = "#!/bin/sh\ntouch '" + tool_ran.string() + "'\n";
        write_file(bin / "rn64crc", Bytes(script.begin(), script.end()));
        chmod((bin / "rn64crc").c_str(), 0755);
        rom_path = work / "rom.z64";
    }

    RunOptions options(const std::string& input, const fs::path& cwd) {
        RunOptions opt;
        opt.argv = {(bin / "helper").string()};
        opt.cwd = cwd;
        opt.input = input;
        return opt;
    }

    std::vector<std::string> files_in(const fs::path& dir) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What every failed run must show, beyond its own message.
    void expect_failure_without_success(const RunResult& r, int code) {
        EXPECT_EQ(r.exit_code, code) << r.out;
        EXPECT_EQ(r.out.find("successfully"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(tool_ran)) << "the checksum tool ran";
    }
};

//-----------------------------------------------------------------------------
// Extract: the ROM removed, replaced or cut at the overwrite question
//-----------------------------------------------------------------------------

TEST_F(HelperFaultTest, ExtractWithTheRomGoneAtTheQuestionReplacesNoFile) {
    struct Case {
        const char* name;
        Strike strike;
        uint64_t cut_to;
        std::string message;
    };
    const RomLayout layout;  // data at 0xA00000, below the table
    const Case cases[] = {
        {"removed", Strike::RemoveRom, 0,
         "Could not read the ROM (it was removed or replaced during the run)" + NotReplaced},
        {"replaced by another file", Strike::ReplaceRom, 0,
         "Could not read the ROM (it was removed or replaced during the run)" + NotReplaced},
        {"cut to nothing", Strike::CutRom, 0, "Could not read the ROM (unexpected end of file)" + NotReplaced},
        {"cut inside the data", Strike::CutRom, layout.start + 0x100,
         "Could not read the ROM (unexpected end of file)" + NotReplaced},
        {"cut inside the table", Strike::CutRom, TableOffset + 100,
         "Could not read the ROM (unexpected end of file)" + NotReplaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_rom(layout);
        write_file(rom_path, rom);
        write_file(work / "mm_table", OldTable);
        write_file(work / "mm_message_data_static", OldData);
        fs::remove(tool_ran);

        LiveRun run = start_live(bin / "helper", work);
        ASSERT_GT(run.pid, 0);
        type(run, "2 rom.z64\n");
        ASSERT_TRUE(wait_for(run, Question)) << run.seen;
        Fault f;
        f.strike = c.strike;
        f.cut_to = c.cut_to;
        f.replacement = pattern(4096, 5);
        strike(f, rom_path);
        type(run, "1\n");
        RunResult r = finish(run);

        EXPECT_EQ(r.out, Prompts + Question + c.message + Pause);
        expect_failure_without_success(r, 8);
        EXPECT_EQ(read_file(work / "mm_table"), OldTable);
        EXPECT_EQ(read_file(work / "mm_message_data_static"), OldData);
        if (c.strike == Strike::ReplaceRom) {
            EXPECT_EQ(read_file(rom_path), f.replacement);
        }
        std::vector<std::string> left = files_in(work);
        std::erase(left, "rom.z64");
        EXPECT_EQ(left, (std::vector<std::string>{"mm_message_data_static", "mm_table"})) << "temporary files left";
        fs::remove(rom_path);
    }
}

//-----------------------------------------------------------------------------
// Faults at an exact read or write
//-----------------------------------------------------------------------------

struct TracedCase {
    const char* name;
    std::string mode;       // "1" inject, "2" extract
    bool on_write;
    int nth;
    const char* file;       // "rom", or the start of the name of a file in the working folder
    Strike strike;
    uint64_t cut_to;
    std::string message;
    bool rom_kept;          // the ROM must equal its state before the run
};

// The ROM's reads in Extract: 1 the two words, 2 the table, 3 the data.
// Inject reads the words, then the bytes past the old end that the grown
// data would overwrite (not all zero here, so the question is asked and
// answered 1), then the old bytes of the three regions it will write; its
// writes to the ROM are 1 the end word, 2 the table, 3 the data.
TEST_F(HelperFaultTest, FaultsAtAnExactReadOrWriteNeverEndInSuccess) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop helper at a system call here (ptrace not permitted, or not x86-64)";
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    const std::string removed = "Could not write the ROM (it was removed or replaced during the run); nothing was written to it!\n";
    const std::string GrowthQuestion =
        "Room: the message data is 12288 bytes, 3259 bytes over the 9029 bytes free before other data at 0x00A02345.\n"
        "3259 bytes past the message data's old end 0x00A02345 would be overwritten; they are not padding.\n"
        "Overwrite them? ( 1 = Y; 2 = N): ";
    const TracedCase cases[] = {
        {"extract, the table read fails", "2", false, 2, "rom", Strike::FailWithEio, 0,
         "Could not read the ROM (Input/output error)" + NotReplaced, true},
        {"extract, the ROM is cut at the data read", "2", false, 3, "rom", Strike::CutRom, layout.start + 0x10,
         "Could not read the ROM (unexpected end of file)" + NotReplaced, false},
        {"extract, the ROM is removed at the data read", "2", false, 3, "rom", Strike::RemoveRom, 0,
         "Could not read the ROM (it was removed or replaced during the run)" + NotReplaced, false},
        {"extract, writing mm_table fails", "2", true, 1, "mm_table.tmp-", Strike::FailWithEio, 0,
         "Could not write mm_table (Input/output error)" + NotReplaced, true},
        {"inject, the end word write fails", "1", true, 1, "rom", Strike::FailWithEio, 0,
         "Could not write the ROM (Input/output error)" + LeftAsItWas, true},
        {"inject, the table write fails", "1", true, 2, "rom", Strike::FailWithEio, 0,
         "Could not write the ROM (Input/output error)" + LeftAsItWas, true},
        {"inject, the data write fails", "1", true, 3, "rom", Strike::FailWithEio, 0,
         "Could not write the ROM (Input/output error)" + LeftAsItWas, true},
        {"inject, reading the data file fails", "1", false, 1, "mm_message_data_static", Strike::FailWithEio, 0,
         "Could not read mm_message_data_static (Input/output error)" + LeftAsItWas, true},
        {"inject, reading the old table region fails", "1", false, 4, "rom", Strike::FailWithEio, 0,
         "Could not read the ROM (Input/output error)" + LeftAsItWas, true},
        {"inject, the ROM is removed at the end word", "1", true, 1, "rom", Strike::RemoveRom, 0, removed, false},
        {"inject, the ROM is replaced at the table", "1", true, 2, "rom", Strike::ReplaceRom, 0, removed, false},
        {"inject, the ROM is replaced at the data", "1", true, 3, "rom", Strike::ReplaceRom, 0, removed, false},
        {"inject, the ROM is cut at the end word", "1", true, 1, "rom", Strike::CutRom, 0x20000,
         "Could not write the ROM (its length changed during the run); the injection is incomplete and the ROM is "
         "partly written!\n",
         false},
    };
    for (const TracedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rom = make_rom(layout);
        write_file(rom_path, rom);
        fs::remove(work / "mm_table");
        fs::remove(work / "mm_message_data_static");
        fs::remove(tool_ran);
        Bytes table = c.mode == "1" ? pattern(TableSize, 11) : OldTable;
        Bytes data = c.mode == "1" ? pattern(0x3000, 12) : OldData;
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);
        bool asked = c.mode == "2";

        Fault f;
        f.on_write = c.on_write;
        f.nth = c.nth;
        f.file = std::string(c.file) == "rom" ? rom_path : work / c.file;
        f.strike = c.strike;
        f.cut_to = c.cut_to;
        f.replacement = pattern(0x4000, 13);
        bool struck = false;
        RunResult r = run_with_fault(options(c.mode + " rom.z64\n1\n", work), f, rom_path, struck);
        ASSERT_TRUE(struck) << "the chosen call never came\n" << r.out;

        EXPECT_EQ(r.out, Prompts + (asked ? Question : GrowthQuestion) + c.message + Pause);
        expect_failure_without_success(r, c.mode == "1" ? 9 : 8);
        if (c.rom_kept) {
            EXPECT_TRUE(read_file(rom_path) == rom) << "the ROM changed";
        }
        if (c.strike == Strike::ReplaceRom) {
            EXPECT_TRUE(read_file(rom_path) == f.replacement) << "the file put in the ROM's place changed";
        }
        if (fs::exists(work / "mm_table")) {
            EXPECT_EQ(read_file(work / "mm_table"), table);
        }
        if (fs::exists(work / "mm_message_data_static")) {
            EXPECT_EQ(read_file(work / "mm_message_data_static"), data);
        }
        for (const std::string& name : files_in(work)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        fs::remove(rom_path);
    }
}

//-----------------------------------------------------------------------------
// A full disk
//-----------------------------------------------------------------------------

TEST_F(HelperFaultTest, ExtractOntoAFullDiskKeepsTheOldFiles) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t table_pages = (TableSize + page - 1) / page;
    struct Case {
        const char* name;
        size_t disk_pages;  // beside the two old files and the folder's lock file, one page each
        bool fill;
        std::string message;
    };
    const Case cases[] = {
        {"no room at all", 64, true, "Could not write mm_table (No space left on device)" + NotReplaced},
        {"room for the table only", 3 + table_pages + 1, false,
         "Could not write mm_message_data_static (No space left on device)" + NotReplaced},
    };
    const RomLayout layout{0xD00000, 0xA00000, 0xA10000};  // 64 KiB of data
    Bytes rom = make_rom(layout);
    write_file(rom_path, rom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tmpfs disk(scratch.path / "disk", c.disk_pages * page);
        SKIP_UNLESS_MOUNTED(disk);
        write_file(disk.dir / "mm_table", OldTable);
        write_file(disk.dir / "mm_message_data_static", OldData);
        if (c.fill) disk.fill();

        RunResult r = run_program(options("2 " + rom_path.string() + " 1\n", disk.dir));
        EXPECT_EQ(r.out, Prompts + Question + c.message + Pause);
        expect_failure_without_success(r, 8);
        EXPECT_EQ(read_file(disk.dir / "mm_table"), OldTable);
        EXPECT_EQ(read_file(disk.dir / "mm_message_data_static"), OldData);
        std::vector<std::string> want = {"mm_message_data_static", "mm_table"};
        if (c.fill) want.insert(want.begin(), "filler");
        EXPECT_EQ(files_in(disk.dir), want) << "temporary files left";
        EXPECT_TRUE(read_file(rom_path) == rom);
    }
}

// The ROM is rewritten in place, but the bytes it will overwrite go to the
// rollback file first, so on a full disk an injection is refused before it
// writes a byte, also where every byte to write is already on disk; a
// sparse ROM's holes are reserved even before that. No part of the rollback
// file is left behind.
TEST_F(HelperFaultTest, InjectIntoARomOnAFullDisk) {
    const RomLayout layout{0xD00000, 0xA00000, 0xA00100};
    const size_t data_size = 0x10000;
    struct Case {
        const char* name;
        bool data_region_allocated;
        std::string message;
        int exit_code;
    };
    const std::string no_room = "Could not write the rollback file (" + (scratch.path / "disk" / "rom.z64").string() +
                                ".rollback: No space left on device)" + LeftAsItWas;
    const Case cases[] = {
        {"the data region is a hole", false, "Could not write the ROM (No space left on device)" + LeftAsItWas, 9},
        {"every byte to write is already on disk", true, no_room, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(tool_ran);
        Tmpfs disk(scratch.path / "disk", 1 << 20);
        SKIP_UNLESS_MOUNTED(disk);
        // A sparse ROM: only the pages that hold something are on disk.
        fs::path rom_on_disk = disk.dir / "rom.z64";
        Bytes rom = make_rom(layout);
        if (c.data_region_allocated) {
            Bytes fill = pattern(data_size, 3);
            std::copy(fill.begin(), fill.end(), rom.begin() + layout.start);
        }
        {
            int fd = open(rom_on_disk.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, static_cast<off_t>(rom.size())), 0);
            const size_t page = 4096;
            for (size_t at = 0; at < rom.size(); at += page) {
                bool all_zero = std::all_of(rom.begin() + at, rom.begin() + at + page, [](uint8_t b) { return b == 0; });
                if (!all_zero) {
                    ASSERT_EQ(pwrite(fd, rom.data() + at, page, static_cast<off_t>(at)), ssize_t(page));
                }
            }
            close(fd);
        }
        disk.fill();
        Bytes table = pattern(TableSize, 21);
        Bytes data = pattern(data_size, 22);
        write_file(work / "mm_table", table);
        write_file(work / "mm_message_data_static", data);

        // The data grows over the synthetic ROM's bytes past the old end:
        // the question is answered 1.
        const std::string asked =
            "Room: the message data is 65536 bytes, 65280 bytes over the 256 bytes free before other data at 0x00A00100.\n"
            "65280 bytes past the message data's old end 0x00A00100 would be overwritten; they are not padding.\n"
            "Overwrite them? ( 1 = Y; 2 = N): ";
        RunResult r = run_program(options("1 " + rom_on_disk.string() + " 1\n", work));
        Bytes after = read_file(rom_on_disk);
        if (c.exit_code != 0) {
            EXPECT_EQ(r.out, Prompts + asked + c.message + Pause);
            expect_failure_without_success(r, c.exit_code);
            EXPECT_TRUE(after == rom) << "the ROM changed";
            EXPECT_FALSE(fs::exists(rom_on_disk.string() + ".rollback"));
        } else {
            EXPECT_EQ(r.out.find(Injected), Prompts.size() + asked.size()) << r.out;
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(fs::exists(tool_ran));
            Bytes expected = rom;
            put_be32(expected, EndWordOffset, layout.start + data_size);
            std::copy(table.begin(), table.end(), expected.begin() + TableOffset);
            std::copy(data.begin(), data.end(), expected.begin() + layout.start);
            EXPECT_TRUE(after == expected);
        }
    }
}

}  // namespace
