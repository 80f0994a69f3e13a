// inktool_patch_faults_test.cpp - the real inktool's apply and patch, with
// each read, write, sync and close of a file in the test's folder made to
// fail in turn, or the process killed there. OUT is always either what it
// was or the whole result; a run that reports success has written the whole
// result, and a failed one has said so and left nothing behind.

#include "ptrace_support.h"
#include "romtool/romtool_support.h"

#include <algorithm>
#include <csignal>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>

using namespace romtool_test;

namespace {

enum class Blow { FailWithEio, Kill };
// The calls counted: reads, writes, syncs and closes of files in the folder,
// or renames of any name.
enum class Counted { FileCalls, Renames };

struct Traced {
    int exit_code = -1;  // -1 when killed
    bool struck = false;
    std::string output;  // standard output and error
};

std::string fd_path(pid_t pid, unsigned long long fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid), fd);
    char buf[4096];
    const ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Runs inktool with `args` in `dir` under ptrace and strikes at its `nth`
// read, write, fsync or close of a file inside `dir` (or its `nth` rename).
Traced run_traced(const std::vector<std::string>& args, const fs::path& dir, int nth, Blow blow,
                  Counted counted_calls = Counted::FileCalls) {
    Traced t;
    int out_pipe[2];
    if (pipe(out_pipe) != 0) return t;
    std::vector<std::string> a = {INKTOOL_PATH};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string cwd = dir.string();
    const pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    const std::string inside = fs::weakly_canonical(dir).string() + "/";
    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool entering = true;
    int calls = 0;
    int deliver = 0;
    bool done = false;
    while (!done) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
        deliver = 0;
        if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        const bool entry = entering;
        entering = !entering;
        if (!entry) continue;
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        const long nr = static_cast<long>(regs.orig_rax);
        if (counted_calls == Counted::Renames) {
            const bool rename = nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2;
            if (!rename || ++calls != nth) continue;
        } else {
            const bool counted =
                nr == SYS_read || nr == SYS_write || nr == SYS_fsync || nr == SYS_fdatasync || nr == SYS_close;
            if (!counted || fd_path(pid, regs.rdi).rfind(inside, 0) != 0 || ++calls != nth) continue;
        }
        t.struck = true;
        if (blow == Blow::Kill) {
            kill(pid, SIGKILL);
            break;
        }
        regs.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        waitpid(pid, &status, 0);
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        regs.rax = static_cast<unsigned long long>(-EIO);
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        done = true;
    }
    char buf[512];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) t.output.append(buf, static_cast<size_t>(n));
    close(out_pipe[0]);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) t.exit_code = WEXITSTATUS(status);
    return t;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

// Every counted call of `args` in turn, each blow: OUT (holding "old"
// before) ends as "old" or as `whole`.
void strike_every_call(const fs::path& dir, const std::vector<std::string>& args, const fs::path& out,
                       const Bytes& whole) {
    const Bytes old = {'o', 'l', 'd'};
    for (Blow blow : {Blow::FailWithEio, Blow::Kill}) {
        int struck = 0;
        for (int nth = 1; nth < 200; nth++) {
            write_file(out, old);
            const std::vector<std::string> before = names_in(dir);
            SCOPED_TRACE(std::string(blow == Blow::Kill ? "killed" : "EIO") + " at call " + std::to_string(nth));
            const Traced t = run_traced(args, dir, nth, blow);
            if (!t.struck) break;
            struck++;
            const Bytes now = read_file(out);
            EXPECT_TRUE(now == old || now == whole) << "OUT is neither what it was nor the whole result";
            if (blow == Blow::Kill) {
                EXPECT_EQ(t.exit_code, -1);
                // A kill may leave the temporary file; it never takes OUT's name.
                for (auto& e : fs::directory_iterator(dir))
                    if (e.path().filename().string().find(".tmp-") != std::string::npos) fs::remove(e.path());
                continue;
            }
            if (t.exit_code == 0) {
                EXPECT_TRUE(now == whole) << "success reported without the whole result";
            } else {
                EXPECT_TRUE(now == old);
                EXPECT_NE(t.output.find("inktool: "), std::string::npos) << t.output;
                EXPECT_EQ(names_in(dir), before) << "a failed run left a file behind";
            }
        }
        EXPECT_GT(struck, 3) << "the runs never reached the files";
    }
}

TEST(InktoolPatchFaults, ApplyAndPatchLeaveOutputOldOrWholeAtEveryFailedOrKilledCall) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop inktool at a system call here (ptrace not permitted, or not x86-64)";
    ScratchDir scratch;
    const fs::path dir = scratch.path;
    Bytes original = pattern(96 * 1024, 3);
    original[0] = 0x80;
    Bytes modified = original;
    modified.insert(modified.begin() + 5000, {1, 2, 3, 4, 5, 6, 7});
    modified.resize(original.size());
    write_file(dir / "original.z64", original);
    write_file(dir / "modified.z64", modified);
    RunOptions made;
    made.argv = {INKTOOL_PATH, "patch", "original.z64", "modified.z64", "-o", "game.bps"};
    made.cwd = dir;
    made.stdin_dev_null = true;
    ASSERT_EQ(run_program(made).exit_code, 0);
    const Bytes patch = read_file(dir / "game.bps");

    strike_every_call(dir, {"apply", "game.bps", "original.z64", "-o", "out.z64", "--force"}, dir / "out.z64",
                      modified);
    strike_every_call(dir, {"patch", "original.z64", "modified.z64", "-o", "again.bps", "--force"},
                      dir / "again.bps", patch);
}

// An import whose save fails at a rename, past the point where both new
// files are whole on the disk, says that the next start finishes it (not
// that the files were left as they were), and the next start does: the
// folder then holds what an import without the fault writes.
TEST(InktoolImportFaults, ARenameFailingPastTheCommitIsSaidAndFinishedByTheNextStart) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop inktool at a system call here (ptrace not permitted, or not x86-64)";
    ScratchDir scratch;
    const fs::path dir = scratch.path, clean = scratch.path / "clean";
    fs::create_directories(clean);
    RunOptions made;
    made.argv = {GEN_SAMPLE_PATH, "--quiet", "--entries", "40"};
    made.cwd = dir;
    made.stdin_dev_null = true;
    ASSERT_EQ(run_program(made).exit_code, 0);
    made.argv = {INKTOOL_PATH, "export", "-o", "set.txt"};
    ASSERT_EQ(run_program(made).exit_code, 0);
    std::string script;
    for (uint8_t b : read_file(dir / "set.txt")) script.push_back(static_cast<char>(b));
    const size_t line = script.find("\n|");
    ASSERT_NE(line, std::string::npos);
    script.insert(line + 2, "Brindle says: ");
    write_file(dir / "set.txt", Bytes(script.begin(), script.end()));
    for (const char* name : {"mm_table", "mm_message_data_static"}) fs::copy_file(dir / name, clean / name);
    made.argv = {INKTOOL_PATH, "import", "../set.txt"};
    made.cwd = clean;
    ASSERT_EQ(run_program(made).exit_code, 0);

    for (int nth : {1, 2}) {
        SCOPED_TRACE("rename " + std::to_string(nth) + " fails");
        const Traced t = run_traced({"import", "set.txt"}, dir, nth, Blow::FailWithEio, Counted::Renames);
        ASSERT_TRUE(t.struck);
        EXPECT_EQ(t.exit_code, 3);
        EXPECT_NE(t.output.find("were written whole but not all put in place (I/O error); the next program that "
                                "writes them there (Inkwright, inktool import or po-import, or helper or inktool "
                                "extract) finishes the save"),
                  std::string::npos)
            << t.output;
        EXPECT_EQ(t.output.find("left as they were"), std::string::npos) << t.output;

        // check only reads: it says so and leaves the save to a writer.
        made.argv = {INKTOOL_PATH, "check"};
        made.cwd = dir;
        const auto left = names_in(dir);
        const RunResult looked = run_program(made);
        EXPECT_EQ(looked.exit_code, 3) << looked.err;
        EXPECT_NE(looked.err.find("is unfinished or in progress"), std::string::npos) << looked.err;
        EXPECT_EQ(names_in(dir), left);

        made.argv = {INKTOOL_PATH, "import", "set.txt"};
        const RunResult next = run_program(made);
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_NE(next.err.find("an interrupted save was completed"), std::string::npos) << next.err;
        for (const char* name : {"mm_table", "mm_message_data_static"})
            EXPECT_EQ(read_file(dir / name), read_file(clean / name)) << name;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"clean", "mm_message_data_static", "mm_table", "set.txt"}));
        // The next round starts from the old pair again.
        for (const char* name : {"mm_table", "mm_message_data_static"}) fs::remove(dir / name);
        made.argv = {GEN_SAMPLE_PATH, "--quiet", "--entries", "40"};
        ASSERT_EQ(run_program(made).exit_code, 0);
    }
}

}  // namespace
