// inktool_outputs_test.cpp - what apply, patch, patch-info and to-z64 do
// with what they did not make: patches that claim huge results, FIFOs and
// devices given as input, outputs that exist already or are links, and the
// temporaries of earlier runs that were killed.
//
// Memory is bounded with RLIMIT_AS in the child, not measured by time: a
// run that asks for more than the limit fails to allocate and ends without
// its result.

#include "romtool/romtool_support.h"

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <algorithm>

#include "ptrace_support.h"

using namespace romtool_test;

namespace {

constexpr int Deadline = 20000;
// Room for inktool itself and a 64 MiB result, not for a 1 GiB one. A
// sanitizer build maps terabytes of shadow memory at start, so it runs
// without the limit: the refusals and their lines are checked all the same.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long MemoryLimit = -1;
#else
constexpr long long MemoryLimit = 512ll << 20;
#endif
constexpr uint64_t OneGiB = 1ull << 30;
constexpr uint64_t LargestImage = 64ull << 20;

uint32_t crc32_of(const Bytes& b, size_t count) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) {
        reg ^= b[i];
        for (int k = 0; k < 8; k++) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
    }
    return ~reg;
}

void number(Bytes& out, uint64_t n) {
    for (;;) {
        const uint8_t x = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        n -= 1;
    }
}

void le32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A patch of an empty source with the given actions and checksums.
Bytes patch_of(uint64_t target_size, const Bytes& actions, uint32_t target_crc) {
    Bytes p = {'B', 'P', 'S', '1'};
    number(p, 0);
    number(p, target_size);
    number(p, 0);
    p.insert(p.end(), actions.begin(), actions.end());
    le32(p, crc32_of({}, 0));
    le32(p, target_crc);
    le32(p, crc32_of(p, p.size()));
    return p;
}

// `seed` written literally, then one TargetCopy from the start that repeats
// it up to `size` bytes: the copy reads what it writes.
Bytes repeating_patch(const Bytes& seed, uint64_t size, uint32_t target_crc) {
    Bytes a;
    number(a, ((seed.size() - 1) << 2) | 1);
    a.insert(a.end(), seed.begin(), seed.end());
    number(a, ((size - seed.size() - 1) << 2) | 3);
    number(a, 0);  // the target cursor stays at 0
    return patch_of(size, a, target_crc);
}

Bytes repeated(const Bytes& seed, size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; i++) out[i] = seed[i % seed.size()];
    return out;
}

class InktoolOutputs : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path dir = scratch.path;

    RunResult inktool(const std::vector<std::string>& args, long long memory = -1) {
        RunOptions o;
        o.argv = {INKTOOL_PATH};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = dir;
        o.stdin_dev_null = true;
        o.deadline_ms = Deadline;
        o.address_space_limit = memory;
        RunResult r = run_program(o);
        EXPECT_FALSE(r.killed_at_deadline) << "waited";
        return r;
    }
    void put(const std::string& name, const Bytes& bytes) { write_file(dir / name, bytes); }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

// The two patches of the trial: 23 bytes with no actions that claim a 1 GiB
// result, and 31 bytes whose TargetCopy repeats one byte to 1 GiB. Each is
// refused before memory is taken for its result; a repeating copy within
// the cap is applied, right, within the same memory.
TEST_F(InktoolOutputs, PatchesAreBoundedByTheirActionsAndTheLargestImage) {
    const Bytes no_actions = patch_of(OneGiB, {}, 0);
    ASSERT_EQ(no_actions.size(), 23u);
    const Bytes gib_loop = repeating_patch({0x41}, OneGiB, 0);
    ASSERT_EQ(gib_loop.size(), 31u);
    const Bytes seed = {0x80, 0x37, 0x12};  // a period that does not divide the size
    const Bytes image = repeated(seed, LargestImage);
    const Bytes image_loop = repeating_patch(seed, LargestImage, crc32_of(image, image.size()));
    put("empty.z64", {});
    struct Case {
        const char* what;
        Bytes patch;
        bool any_file;
        int exit_code;
        const char* line;
    };
    const Case cases[] = {
        {"no actions, 1 GiB claimed", no_actions, false, 16, "larger than the largest N64 image (64 MiB)"},
        {"no actions, 1 GiB claimed, --any-file", no_actions, true, 16,
         "its actions do not write a result of the size it records"},
        {"a TargetCopy loop to 1 GiB", gib_loop, false, 16, "larger than the largest N64 image (64 MiB)"},
        {"a TargetCopy loop to 64 MiB", image_loop, false, 0, "out.z64 written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("game.bps", c.patch);
        std::vector<std::string> args = {"apply", "game.bps", "empty.z64", "-o", "out.z64"};
        if (c.any_file) args.push_back("--any-file");
        const RunResult r = inktool(args, MemoryLimit);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << r.out << r.err;
        if (c.exit_code == 0) {
            EXPECT_TRUE(read_file(dir / "out.z64") == image) << "the repeated pattern is wrong";
            fs::remove(dir / "out.z64");
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"empty.z64", "game.bps"}));
        // patch-info walks the actions without a result at all.
        const RunResult info = inktool({"patch-info", "game.bps"}, MemoryLimit);
        EXPECT_NE(info.out.find("target: " + std::to_string(c.patch == image_loop ? LargestImage : OneGiB)),
                  std::string::npos)
            << info.out << info.err;
    }
}

// A FIFO nobody writes, or a link to a device that never ends, given as a
// patch, a ROM or an image: refused at once as "not a file", never read.
TEST_F(InktoolOutputs, InputsThatAreNotFilesAreRefusedAtOnce) {
    put("a.z64", pattern(4096, 3));
    put("game.bps", patch_of(0, {}, crc32_of({}, 0)));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    const std::vector<std::vector<std::string>> runs = {
        {"apply", "fifo", "a.z64", "-o", "out.z64"},
        {"apply", "game.bps", "fifo", "-o", "out.z64"},
        {"apply", "game.bps", "zero", "-o", "out.z64"},
        {"patch-info", "fifo"},
        {"patch-info", "zero"},
        {"patch", "fifo", "a.z64", "-o", "out.bps"},
        {"patch", "a.z64", "fifo", "-o", "out.bps"},
        {"patch", "a.z64", "zero", "-o", "out.bps", "--any-file"},
        {"to-z64", "fifo", "out.z64"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + (args.size() > 2 ? args[2] : ""));
        const RunResult r = inktool(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_TRUE(r.err.find("not a file") != std::string::npos || r.err.find("not found or inaccessible") != std::string::npos)
            << r.err;
        EXPECT_EQ(names(), (std::vector<std::string>{"a.z64", "fifo", "game.bps", "zero"}));
    }
}

// Every output: an existing file is replaced only with --force; a link that
// leads nowhere counts as existing and is never replaced by a file, even
// with --force; a link to a file replaces that file and stays a link.
TEST_F(InktoolOutputs, OutputsNeverClobberAndNeverReplaceALink) {
    const Bytes rom = pattern(0x1000, 7);
    Bytes swapped = rom;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    swapped[0] = 0x37, swapped[1] = 0x80;
    Bytes image = rom;
    image[0] = 0x80, image[1] = 0x37;
    Bytes changed = image;
    changed[100] ^= 1;
    put("small.v64", swapped);
    put("clean.z64", image);
    put("game.z64", changed);
    ASSERT_EQ(inktool({"patch", "clean.z64", "game.z64", "-o", "game.bps"}).exit_code, 0);
    struct Command {
        std::vector<std::string> args;  // OUT is appended, --force after it
        bool output_option;
    };
    const Command commands[] = {
        {{"to-z64", "small.v64"}, false},
        {{"apply", "game.bps", "clean.z64"}, true},
        {{"patch", "clean.z64", "game.z64"}, true},
    };
    const Bytes thesis = {'m', 'y', ' ', 't', 'h', 'e', 's', 'i', 's'};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.args[0]);
        auto run = [&](const std::string& out, bool force) {
            std::vector<std::string> args = c.args;
            if (c.output_option) args.push_back("-o");
            args.push_back(out);
            if (force) args.push_back("--force");
            return inktool(args);
        };
        put("thesis.txt", thesis);
        RunResult r = run("thesis.txt", false);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("thesis.txt exists already; --force replaces it"), std::string::npos) << r.err;
        EXPECT_TRUE(read_file(dir / "thesis.txt") == thesis);

        fs::create_symlink("nowhere/file", dir / "dl");
        for (bool force : {false, true}) {
            r = run("dl", force);
            EXPECT_EQ(r.exit_code, 2) << r.err;
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dl"))) << "the link was replaced";
            EXPECT_FALSE(fs::exists(dir / "nowhere"));
        }
        fs::remove(dir / "dl");

        fs::create_symlink("thesis.txt", dir / "link");
        r = run("link", true);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
        EXPECT_FALSE(read_file(dir / "thesis.txt") == thesis) << "the file the link names was not written";
        fs::remove(dir / "link");
        fs::remove(dir / "thesis.txt");
        for (const std::string& n : names()) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
    }
}

// A killed run leaves OUT.tmp-<token> with the start of what it was
// writing; the next run of the command removes it once OUT is written. A
// user's file of such a name that holds something else, and a link of such
// a name, stay.
TEST_F(InktoolOutputs, TheNextRunRemovesTheTemporariesOfKilledRunsOnly) {
    Bytes image = pattern(0x20000, 9);
    image[0] = 0x80, image[1] = 0x37;
    Bytes changed = image;
    changed[0x1000] ^= 0xFF;
    Bytes swapped = image;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    put("clean.z64", image);
    put("game.z64", changed);
    put("small.v64", swapped);
    ASSERT_EQ(inktool({"patch", "clean.z64", "game.z64", "-o", "game.bps"}).exit_code, 0);
    const Bytes patch = read_file(dir / "game.bps");
    fs::rename(dir / "game.bps", dir / "made.bps");
    struct Case {
        std::vector<std::string> args;
        const char* out;
        Bytes result;  // what OUT holds afterwards
    };
    const Case cases[] = {
        {{"apply", "made.bps", "clean.z64", "-o", "out.z64"}, "out.z64", changed},
        {{"to-z64", "small.v64", "out.z64"}, "out.z64", image},
        {{"patch", "clean.z64", "game.z64", "-o", "out.bps"}, "out.bps", patch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string out = c.out;
        put(out + ".tmp-0123456789abcdef", Bytes(c.result.begin(), c.result.begin() + c.result.size() / 3));
        put(out + ".tmp-00000000000000aa", {});  // killed before its first byte
        Bytes other = Bytes(c.result.begin(), c.result.begin() + std::min<ptrdiff_t>(64, std::ssize(c.result)));
        other[10] ^= 1;
        put(out + ".tmp-fedcba9876543210", other);   // a user's, of that name
        put(out + ".tmp-0123", Bytes(c.result.begin(), c.result.begin() + 8));  // not a temporary's name
        put("elsewhere", Bytes(c.result.begin(), c.result.begin() + 8));
        fs::create_symlink("elsewhere", dir / (out + ".tmp-1111111111111111"));
        const RunResult r = inktool(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(dir / out) == c.result);
        EXPECT_FALSE(fs::exists(dir / (out + ".tmp-0123456789abcdef")));
        EXPECT_FALSE(fs::exists(dir / (out + ".tmp-00000000000000aa")));
        EXPECT_TRUE(read_file(dir / (out + ".tmp-fedcba9876543210")) == other);
        EXPECT_TRUE(fs::exists(dir / (out + ".tmp-0123")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / (out + ".tmp-1111111111111111"))));
        EXPECT_TRUE(fs::exists(dir / "elsewhere"));
        for (const char* n : {".tmp-fedcba9876543210", ".tmp-0123", ".tmp-1111111111111111"}) fs::remove(dir / (out + n));
        fs::remove(dir / out);
        fs::remove(dir / "elsewhere");
    }
}

// Runs `argv` in `cwd` traced and kills it with SIGKILL when it enters
// `call`: what a crash at that instant leaves. False when it never did.
bool run_killed_at(const std::vector<std::string>& argv, const fs::path& cwd, long call) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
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
    bool killed = false;
    bool entering = true;
    int deliver = 0;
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
        if (!entry) continue;
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (static_cast<long>(regs.orig_rax) == call) {
            killed = true;
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return killed;
}

// The same, with real kills: each command killed as it syncs its output and
// as it renames it leaves OUT.tmp-<token>; the next run removes it.
TEST_F(InktoolOutputs, ARealKilledRunsTemporaryIsRemovedByTheNextRun) {
    if (!can_trace()) GTEST_SKIP() << "processes cannot be traced here";
    Bytes image = pattern(0x40000, 11);
    image[0] = 0x80, image[1] = 0x37;
    Bytes changed = image;
    changed[0x2000] ^= 0xFF;
    Bytes swapped = image;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    put("clean.z64", image);
    put("game.z64", changed);
    put("small.v64", swapped);
    ASSERT_EQ(inktool({"patch", "clean.z64", "game.z64", "-o", "made.bps"}).exit_code, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"apply", "made.bps", "clean.z64", "-o", "out"},
        {"to-z64", "small.v64", "out"},
        {"patch", "clean.z64", "game.z64", "-o", "out"},
    };
    for (const auto& args : commands) {
        for (const long call : {long{SYS_fsync}, long{SYS_rename}}) {
            SCOPED_TRACE(args[0] + (call == SYS_fsync ? " killed at its sync" : " killed at its rename"));
            std::vector<std::string> argv = {INKTOOL_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            ASSERT_TRUE(run_killed_at(argv, dir, call));
            size_t left = 0;
            for (const std::string& n : names()) left += n.rfind("out.tmp-", 0) == 0;
            ASSERT_EQ(left, 1u) << "the kill left no temporary";
            EXPECT_FALSE(fs::exists(dir / "out"));
            const RunResult r = inktool(args);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(names(), (std::vector<std::string>{"clean.z64", "game.z64", "made.bps", "out", "small.v64"}));
            fs::remove(dir / "out");
        }
    }
}

}  // namespace
