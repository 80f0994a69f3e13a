// extract_crash_test.cpp - inktool's extract killed, or failed, at every one
// of its system calls, over a folder that already holds a pair; then a start
// of helper or of inktool on the folder. The pair must be the old one or the
// new one, byte for byte, the files a user keeps beside it untouched, and
// nothing of the run left behind.
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <map>

#include "ptrace_support.h"
#include "romtool/romtool_support.h"

using namespace romtool_test;

namespace {

enum class Strike { KillOnEntry, KillOnReturn, FailWithEio };

// Runs `argv` traced and strikes at its `nth` system call, counted from the
// program's start. False when it made fewer calls (it ran to its end).
bool run_struck_at(const std::vector<std::string>& argv, int nth, Strike strike) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool struck = false;
#if defined(__x86_64__)
    int calls = 0;
    bool entering = true;
    int deliver = 0;  // a signal the child met (a fault after a failed call) goes on to it
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGSTOP || WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        const bool entry = entering;
        entering = !entering;
        if (entry) ++calls;
        if (calls != nth) continue;
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (static_cast<long>(regs.orig_rax) == SYS_exit_group) break;
        if ((strike == Strike::KillOnEntry && entry) || (strike == Strike::KillOnReturn && !entry)) {
            struck = true;
            break;
        }
        if (strike == Strike::FailWithEio && entry) {
            regs.orig_rax = static_cast<unsigned long long>(-1);
            ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
            waitpid(pid, &status, 0);
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            regs.rax = static_cast<unsigned long long>(-EIO);
            ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
            entering = true;
            struck = true;
            nth = -1;  // once
        }
    }
#endif
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return struck;
}

// The folder's entries by kind, with the bytes of regular files; FIFOs are
// never opened.
std::map<std::string, std::string> entries_of(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto st = e.symlink_status();
        std::string what;
        if (fs::is_symlink(st)) {
            what = "link to " + fs::read_symlink(e.path()).string();
        } else if (fs::is_fifo(st)) {
            what = "fifo";
        } else if (fs::is_directory(st)) {
            what = "folder";
        } else {
            what = "file " + text_of(read_file(e.path()));
        }
        out[e.path().filename().string()] = what;
    }
    return out;
}

}  // namespace

TEST(ExtractCrash, CrashOrFailureAtEveryCallLeavesTheOldOrTheNewPair) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop inktool at a system call here (ptrace not permitted, or not x86-64)";
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build's inktool makes twice the calls, half of them the
    // sanitizer runtime's own, and an error injected into one of those can
    // leave that runtime spinning in sched_yield for ever. The plain build
    // strikes every call the program itself makes.
    GTEST_SKIP() << "strikes the plain build's inktool; the sanitizer runtime's own calls are not the program's";
#endif
    ScratchDir scratch;
    const fs::path dir = scratch.path / "files";
    fs::create_directory(dir);
    const fs::path rom_path = scratch.path / "rom.z64";
    const RomLayout layout{0xD00000, 0xA00000, 0xA02345};
    const Bytes rom = make_rom(layout);
    write_file(rom_path, rom);
    const Bytes new_table(rom.begin() + TableOffset, rom.begin() + TableOffset + TableSize);
    const Bytes new_data(rom.begin() + layout.start, rom.begin() + layout.end);
    const Bytes old_table = pattern(TableSize, 7), old_data = pattern(0x3000, 8);

    // What a user keeps beside the files, under names an extract might want.
    write_file(dir / "mm_message_data_static.old", {'b', 'a', 'c', 'k'});
    write_file(dir / "mm_table.tmp", {'m', 'i', 'n', 'e'});
    fs::create_symlink("elsewhere", dir / "mm_message_data_static.tmp");
    ASSERT_EQ(mkfifo((dir / "mm_table.old").c_str(), 0644), 0);
    write_file(dir / "mm_table", old_table);
    write_file(dir / "mm_message_data_static", old_data);
    const auto others = entries_of(dir);

    const std::vector<std::string> extract = {INKTOOL_PATH, "extract", rom_path.string(), "--dir", dir.string(),
                                              "--force"};
    int runs = 0, new_pairs = 0, old_pairs = 0;
    for (const Strike strike : {Strike::KillOnEntry, Strike::KillOnReturn, Strike::FailWithEio}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "strike " << static_cast<int>(strike) << " at call " << nth);
            write_file(dir / "mm_table", old_table);
            write_file(dir / "mm_message_data_static", old_data);
            if (!run_struck_at(extract, nth, strike)) break;
            ASSERT_LT(nth, 2000) << "the extract never ends";
            const bool record_left = fs::exists(dir / ".mm_save");

            // The next start of a program that writes the folder, by turns
            // helper's Extract and inktool's, each declining to replace the
            // files once it has finished what it found.
            RunOptions start;
            if (++runs % 2 == 0) {
                start.argv = {HELPER_PATH};
                start.cwd = dir;
                start.input = "2 " + rom_path.string() + "\n2\n";
            } else {
                start.argv = {INKTOOL_PATH, "extract", rom_path.string(), "--dir", dir.string()};
            }
            const RunResult r = run_program(start);
            if (record_left) {
                EXPECT_NE(r.err.find("an interrupted save was"), std::string::npos) << r.err;
            }
            const Bytes table = read_file(dir / "mm_table"), data = read_file(dir / "mm_message_data_static");
            const bool old_pair = table == old_table && data == old_data;
            const bool new_pair = table == new_table && data == new_data;
            EXPECT_TRUE(old_pair || new_pair) << "a mixed pair";
            old_pairs += old_pair;
            new_pairs += new_pair;

            auto after = entries_of(dir);
            after["mm_table"] = others.at("mm_table");
            after["mm_message_data_static"] = others.at("mm_message_data_static");
            if (after != others) {
                std::string listing;
                for (const auto& [name, what] : after) listing += name + ": " + what.substr(0, 40) + "\n";
                ADD_FAILURE() << "names of the run left, or the user's files touched:\n" << listing << r.err;
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(old_pairs, 0);
    EXPECT_GT(new_pairs, 0);
}
