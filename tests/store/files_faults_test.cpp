// files_faults_test.cpp - the save at quit when the disk or the folder fails
// under it: a full disk (a small RAM disk mounted for the test), a read-only
// folder, a folder removed while the editor runs, and a rename or a link
// that fails at an exact call (stopped there by ptrace). In every case the
// save reports failure and the old files, where they still exist, keep every
// byte. (Writes cut short by a file size limit are in files_test.cpp.)
//
// Mounting needs root (CAP_SYS_ADMIN); without it those cases are skipped
// with a message saying so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/durable.h"
#include "store/store.h"
#include "ptrace_support.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t Records = 600;           // a 4800-byte table
constexpr uint32_t DataSize = 20000;        // five 4 KiB pages
constexpr uint64_t Page = 4096;
constexpr const char* RamDiskOptions = "size=256k,mode=0755";
constexpr uid_t NobodyId = 65534;

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good()) << p;
}

// Every file of a folder with its bytes, or nothing for a folder that is gone.
std::map<std::string, Bytes> snapshot(const fs::path& dir, const char* skip = nullptr) {
    std::map<std::string, Bytes> s;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!skip || name != skip) s[name] = read_file(e.path());
    }
    return s;
}

// A table and data whose every byte is known; the store does not need them
// to be well formed to save them.
Bytes old_table() {
    Bytes t(Records * TableRecordSize);
    for (uint32_t r = 0; r < Records; ++r) {
        const uint32_t offset = r * 32;
        const uint8_t rec[8] = {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r), 0, 0, 0x08,
                                static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                                static_cast<uint8_t>(offset)};
        std::copy(rec, rec + 8, t.begin() + r * 8);
    }
    return t;
}
Bytes old_data() {
    Bytes d(DataSize);
    for (uint32_t i = 0; i < DataSize; ++i) d[i] = static_cast<uint8_t>(i * 13 + 7);
    return d;
}

// What a session changed before quitting: the save would write this.
void edit_the_buffers(uint32_t grow_by = 0) {
    store.MessageTable[2] ^= 0xFF;
    store.MessageData[11] ^= 0xFF;
    if (grow_by) {
        reserve_data(store.data_length + grow_by);
        for (uint32_t i = 0; i < grow_by; ++i) store.MessageData[store.data_length + i] = 0x5A;
        store.data_length += grow_by;
    }
}

bool disk_holds_the_buffers() {
    const Bytes data(store.MessageData.begin(), store.MessageData.begin() + store.data_length);
    return read_file(TableFileName) == store.MessageTable && read_file(DataFileName) == data;
}

// Each test gets a fresh folder, is the working directory while it runs and
// leaves nothing mounted behind.
class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-faults-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // The session's folder has a parent of its own, so that a file
        // appearing beside it can only come from the save.
        base_ = tmpl;
        dir_ = base_ / "session";
        fs::create_directory(dir_);
        // Open to the ordinary user that one case runs as.
        fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        free_message_buffers();
        store = MessageStore{};
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        while (mounts_ > 0) {
            umount2(dir_.c_str(), MNT_DETACH);
            --mounts_;
        }
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(base_, ec);
        free_message_buffers();
        store = MessageStore{};
    }
    // Old files in the folder, loaded as the editor does at start-up.
    void start_session() {
        fs::current_path(dir_);
        ASSERT_NO_FATAL_FAILURE(write_file(TableFileName, old_table()));
        ASSERT_NO_FATAL_FAILURE(write_file(DataFileName, old_data()));
        load_message_files();
        ASSERT_TRUE(store.save_enabled);
    }
    bool mount_here(const char* source, const char* type, unsigned long flags, const char* options) {
        if (mount(source, dir_.c_str(), type, flags, options) != 0) {
            mount_error_ = std::strerror(errno);
            return false;
        }
        ++mounts_;
        return true;
    }
    fs::path old_cwd_, base_, dir_;
    int mounts_ = 0;
    std::string mount_error_;
};

//-----------------------------------------------------------------------------
// Full disk
//-----------------------------------------------------------------------------

// Fills the disk of the working folder with a file of its own, then frees
// `pages` pages of it again.
void fill_disk_leaving(uint64_t pages) {
    const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(Page, 'F');
    uint64_t size = 0;
    while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(Page)) size += Page;
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_GE(size, pages * Page);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size - pages * Page)), 0);
    close(fd);
    struct statvfs vfs{};
    ASSERT_EQ(statvfs(".", &vfs), 0);
    ASSERT_EQ(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize, pages * Page) << "disk not filled as planned";
}

TEST_F(SaveFaults, FullDiskKeepsTheOldFiles) {
    struct Case {
        const char* what;
        uint64_t free_pages;
        uint32_t grow_by;
    };
    const Case cases[] = {
        {"no room at all", 0, 0},
        {"room for the data, none for the table", (DataSize + Page - 1) / Page, 0},
        {"room for the old data size, the data grew", (DataSize + Page - 1) / Page, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!mount_here("tmpfs", "tmpfs", 0, RamDiskOptions))
            GTEST_SKIP() << "cannot mount a tmpfs for the full-disk case (needs root): " << mount_error_;
        ASSERT_NO_FATAL_FAILURE(start_session());
        const auto before = snapshot(".");
        edit_the_buffers(c.grow_by);
        ASSERT_NO_FATAL_FAILURE(fill_disk_leaving(c.free_pages));

        const SaveResult saved = save_message_files();
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, SaveError::DiskFull) << save_error_text(saved.error);
        EXPECT_TRUE(snapshot(".", "filler") == before) << "old files changed or temporary files left";

        // With room again the same buffers save: the failure was the disk's.
        fs::remove("filler");
        EXPECT_TRUE(save_message_files().ok);
        EXPECT_TRUE(disk_holds_the_buffers());

        fs::current_path(old_cwd_);
        ASSERT_EQ(umount2(dir_.c_str(), 0), 0) << std::strerror(errno);
        --mounts_;
        free_message_buffers();
    }
}

//-----------------------------------------------------------------------------
// Read-only folder
//-----------------------------------------------------------------------------

TEST_F(SaveFaults, ReadOnlyMountKeepsTheOldFiles) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    const auto before = snapshot(".");
    edit_the_buffers();
    // The folder becomes read-only while the editor runs: a bind mount of it
    // onto itself, remounted read-only (root ignores permission bits).
    fs::current_path(old_cwd_);
    if (!mount_here(dir_.c_str(), nullptr, MS_BIND, nullptr) ||
        !mount_here(nullptr, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
        GTEST_SKIP() << "cannot make the folder a read-only mount (needs root): " << mount_error_;
    --mounts_;  // the remount is the same mount
    fs::current_path(dir_);

    const SaveResult saved = save_message_files();
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, SaveError::ReadOnly) << save_error_text(saved.error);
    EXPECT_TRUE(snapshot(".") == before);
}

// The folder's permissions forbid new files. The files themselves are
// writable and could be rewritten in place, but such a save can be cut off
// half way, so the save refuses rather than risk the old files. Runs as an
// ordinary user (a child that gives up root, when the test runs as root).
TEST_F(SaveFaults, FolderWithoutWritePermissionKeepsTheOldFiles) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    const auto before = snapshot(".");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    // Exit codes of the session that runs without root.
    enum : int { SaveRefused = 0, SaveSucceeded = 1, NotLoaded = 2, RefusedForAnotherReason = 3, CannotDropRoot = 77 };
    auto session = [] {
        load_message_files();
        if (!store.save_enabled) return NotLoaded;
        edit_the_buffers();
        const SaveResult saved = save_message_files();
        if (saved.ok) return SaveSucceeded;
        return saved.error == SaveError::NoPermission ? SaveRefused : RefusedForAnotherReason;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(session(), SaveRefused);
    } else {
        // The files are the user's own and writable; only the folder is not.
        ASSERT_EQ(chown(TableFileName, NobodyId, NobodyId), 0);
        ASSERT_EQ(chown(DataFileName, NobodyId, NobodyId), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(NobodyId, NobodyId, NobodyId) != 0 ||
                setresuid(NobodyId, NobodyId, NobodyId) != 0 || chdir(dir_.c_str()) != 0)
                _exit(CannotDropRoot);
            free_message_buffers();
            _exit(session());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == CannotDropRoot)
            GTEST_SKIP() << "cannot run the session as an ordinary user (uid " << NobodyId << ") in " << dir_;
        EXPECT_EQ(WEXITSTATUS(status), SaveRefused);
    }
    EXPECT_TRUE(snapshot(".") == before);
}

//-----------------------------------------------------------------------------
// Folder removed during the run
//-----------------------------------------------------------------------------

TEST_F(SaveFaults, FolderRemovedDuringTheRun) {
    struct Case {
        const char* what;
        bool put_back;  // a copy of the old files restored at the same path
    };
    for (const Case c : {Case{"removed", false}, Case{"removed and restored from a copy", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start_session());
        edit_the_buffers();
        // Another program removes the folder the editor runs in; the editor
        // keeps it as its working directory.
        fs::remove_all(dir_);
        if (c.put_back) {
            fs::create_directory(dir_);
            ASSERT_NO_FATAL_FAILURE(write_file(dir_ / TableFileName, old_table()));
            ASSERT_NO_FATAL_FAILURE(write_file(dir_ / DataFileName, old_data()));
        }

        const SaveResult saved = save_message_files();
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, SaveError::FolderGone) << save_error_text(saved.error);
        if (c.put_back) {
            // The restored folder is another one: nothing may land in it.
            const auto restored = snapshot(dir_);
            ASSERT_EQ(restored.size(), 2u);
            EXPECT_TRUE(restored.at(TableFileName) == old_table());
            EXPECT_TRUE(restored.at(DataFileName) == old_data());
        } else {
            EXPECT_FALSE(fs::exists(dir_)) << "the save brought the removed folder back";
        }
        // Nor beside it.
        for (const std::string& name : {std::string(TableFileName), std::string(DataFileName),
                                       std::string(TableFileName) + ".tmp", std::string(DataFileName) + ".tmp"})
            EXPECT_FALSE(fs::exists(dir_.parent_path() / name)) << name;

        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directory(dir_);
        free_message_buffers();
    }
}

}  // namespace

//-----------------------------------------------------------------------------
// A rename or a link that fails at an exact call
//-----------------------------------------------------------------------------
// The save runs in a child of the test, traced: its Nth call of a family of
// system calls is made to fail with the given error, the way a disk or a
// folder refuses it. Only the save's own calls are counted (the child stops
// itself just before it saves).

namespace {

enum class CallFamily { Rename, Link };

struct CallFault {
    CallFamily family;
    int nth;  // from 1, counted within the family
    int error;
};

bool in_family(long nr, CallFamily family) {
#if defined(__x86_64__)
    switch (family) {
    case CallFamily::Rename: return nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2;
    case CallFamily::Link: return nr == SYS_link || nr == SYS_linkat;
    }
#endif
    (void)nr;
    (void)family;
    return false;
}

// Exit codes of the traced child: saved, or not saved with the reason added.
enum : int { ChildSaved = 1, ChildNotSaved = 2 };
int not_saved_because(SaveError error) { return ChildNotSaved + static_cast<int>(error); }

// Runs save_message_files() in a traced child with `faults` applied; returns
// the child's verdict (ChildSaved / not_saved_because()), or -1 when it did not
// exit normally. `struck` counts the faults that found their call.
int save_with_faults(const std::vector<CallFault>& faults, int& struck) {
    struck = 0;
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        const SaveResult saved = save_message_files();
        _exit(saved.ok ? ChildSaved : not_saved_because(saved.error));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
#if defined(__x86_64__)
    std::map<CallFamily, int> calls;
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
        const long nr = static_cast<long>(regs.orig_rax);
        for (const CallFamily family : {CallFamily::Rename, CallFamily::Link}) {
            if (!in_family(nr, family)) continue;
            const int nth = ++calls[family];
            for (const CallFault& f : faults) {
                if (f.family != family || f.nth != nth) continue;
                // No system call is number -1: the kernel skips it, and at
                // its exit the error takes the place of its result.
                regs.orig_rax = static_cast<unsigned long long>(-1);
                ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
                waitpid(pid, &status, 0);
                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                regs.rax = static_cast<unsigned long long>(-f.error);
                ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                entering = true;
                ++struck;
            }
        }
    }
#endif
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

// Past the save's commit point a rename that fails cannot be taken back (the
// old bytes are gone where it succeeded): the save reports the failure, and
// the next start completes it from the files the save left, so the pair is
// the new one and nothing of the save stays behind.
TEST_F(SaveFaults, RenameFailingIsCompletedByTheNextStart) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop the save at a system call here (ptrace not permitted, or not x86-64)";
    struct Case {
        const char* what;
        std::vector<CallFault> faults;
        bool data_removed_before;  // another program removed the data file during the run
    };
    const Case cases[] = {
        {"the data's rename fails", {{CallFamily::Rename, 1, EIO}}, false},
        {"the table's rename fails", {{CallFamily::Rename, 2, EIO}}, false},
        {"the data file was removed meanwhile, and the table's rename fails", {{CallFamily::Rename, 2, EIO}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start_session());
        edit_the_buffers(3000);
        if (c.data_removed_before) fs::remove(DataFileName);

        int struck = 0;
        const int verdict = save_with_faults(c.faults, struck);
        ASSERT_EQ(struck, static_cast<int>(c.faults.size())) << "a chosen call never came";
        // The failed rename is what the user is told about.
        EXPECT_EQ(verdict, not_saved_because(SaveError::IoError));
        EXPECT_TRUE(fs::exists(SaveRecordFileName)) << "the committed save left no record to complete it by";

        const UnfinishedSave next = finish_unfinished_save("");
        EXPECT_EQ(next.outcome, Unfinished::Completed) << next.line;
        EXPECT_TRUE(disk_holds_the_buffers());
        EXPECT_EQ(snapshot(".").size(), 2u) << "names of the save left behind";

        // The same buffers save again without a fault.
        ASSERT_TRUE(save_message_files().ok);
        EXPECT_TRUE(disk_holds_the_buffers());
        EXPECT_EQ(snapshot(".").size(), 2u);
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
        free_message_buffers();
    }
}

//-----------------------------------------------------------------------------
// A crash or a failure at every system call of the save
//-----------------------------------------------------------------------------
// The save runs in a traced child that is killed (SIGKILL: no clean-up of any
// kind) on entry to its Nth system call, or on its return, or has that call
// fail; N runs over every call the save makes. Then a program starts on the
// folder: the editor's start in this process, or inktool's, by turns. What
// it reads must be the old pair or the new one, byte for byte; the files a
// user keeps beside them must be as they were; nothing of the save may be
// left.

namespace {

enum class Strike { KillOnEntry, KillOnReturn, FailWithEio };

// Runs save_message_files() in a traced child and strikes at its `nth`
// system call (from 1). False when the save made fewer calls: it then ran
// to its end.
bool save_struck_at(int nth, Strike strike) {
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        _exit(save_message_files().ok ? ChildSaved : ChildNotSaved);
    }
    int status = 0;
    waitpid(pid, &status, 0);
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
        if (calls != nth || struck) continue;
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (static_cast<long>(regs.orig_rax) == SYS_exit_group) break;  // the save is over
        if (strike == Strike::KillOnEntry && entry) {
            struck = true;
            break;
        }
        if (strike == Strike::KillOnReturn && !entry) {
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
        }
    }
#endif
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return struck;
}

// The folder's entries by kind, with the bytes of regular files: FIFOs are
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
            const Bytes b = read_file(e.path());
            what = "file " + std::string(b.begin(), b.end());
        }
        out[e.path().filename().string()] = what;
    }
    return out;
}

// inktool's start on the folder: any command that reads the files.
std::string run_inktool_check(const fs::path& dir) {
    const std::string cmd = std::string(INKTOOL_PATH) + " check --dir '" + dir.string() + "' 2>&1 >/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace

TEST_F(SaveFaults, CrashOrFailureAtEveryCallLeavesTheOldOrTheNewPair) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop the save at a system call here (ptrace not permitted, or not x86-64)";
    ASSERT_NO_FATAL_FAILURE(start_session());
    // What a user keeps beside the files, under the names a save might want.
    write_file(std::string(DataFileName) + ".old", {'b', 'a', 'c', 'k'});
    write_file(std::string(TableFileName) + ".tmp", {'m', 'i', 'n', 'e'});
    fs::create_symlink("elsewhere", std::string(DataFileName) + ".tmp");
    ASSERT_EQ(mkfifo((std::string(TableFileName) + ".old").c_str(), 0644), 0);
    const auto before = entries_of(".");
    edit_the_buffers(3000);
    const Bytes new_table = store.MessageTable;
    const Bytes new_data(store.MessageData.begin(), store.MessageData.begin() + store.data_length);

    int runs = 0, completed = 0, rolled_back = 0;
    for (const Strike strike : {Strike::KillOnEntry, Strike::KillOnReturn, Strike::FailWithEio}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "strike " << static_cast<int>(strike) << " at call " << nth);
            ASSERT_NO_FATAL_FAILURE(write_file(TableFileName, old_table()));
            ASSERT_NO_FATAL_FAILURE(write_file(DataFileName, old_data()));
            if (!save_struck_at(nth, strike)) break;
            ASSERT_LT(nth, 400) << "the save never ends";
            const bool record_left = fs::exists(SaveRecordFileName);

            // Every other time a reader comes first: inktool's check, which
            // finishes nothing and says what it found.
            if (++runs % 2 == 0) {
                const auto left = entries_of(".");
                const std::string said = run_inktool_check(dir_);
                if (record_left) {
                    EXPECT_NE(said.find("inktool: a save in "), std::string::npos) << said;
                }
                EXPECT_EQ(said.find("interrupted save"), std::string::npos) << said;
                auto now = entries_of(".");
                auto was = left;
                was.erase(PairLockFileName);  // a killed save's lock file: the last holder removes it
                EXPECT_TRUE(now == was) << "check changed the folder";
            }
            // The next start of a writer, as the editor's: the folder's lock
            // alone, then the finish.
            ASSERT_EQ(lock_for_run(pair_lock_path(""), LockMode::Exclusive, "the folder"), "");
            const UnfinishedSave found = finish_unfinished_save("");
            let_go_of_lock(pair_lock_path(""));
            EXPECT_EQ(found.outcome != Unfinished::None, record_left);
            EXPECT_NE(found.outcome, Unfinished::Failed) << found.line;
            completed += found.outcome == Unfinished::Completed;
            rolled_back += found.outcome == Unfinished::RolledBack;
            const Bytes table = read_file(TableFileName), data = read_file(DataFileName);
            const bool old_pair = table == old_table() && data == old_data();
            const bool new_pair = table == new_table && data == new_data;
            EXPECT_TRUE(old_pair || new_pair) << "a mixed pair";

            auto after = entries_of(".");
            after.erase(TableFileName);
            after.erase(DataFileName);
            auto others = before;
            others.erase(TableFileName);
            others.erase(DataFileName);
            EXPECT_TRUE(after == others) << "names of the save left, or the user's files touched";
            if (HasFailure()) return;
        }
    }
    // Both ways out were taken somewhere along the calls.
    EXPECT_GT(completed, 0);
    EXPECT_GT(rolled_back, 0);
}
