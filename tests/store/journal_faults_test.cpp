// journal_faults_test.cpp - the recovery journal when the process dies or
// the disk fails in the middle of writing a record. The write runs in a
// child of the test, traced with ptrace from just before the write on: it is
// killed at each of its system call stops in turn (before the call, and
// after it returned), or one of its calls is made to fail with an error the
// way a full or failing disk does. Then the test starts a run on the folder
// as the editor would after the crash, and checks what it recovers.
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "store/durable.h"
#include "store/journal_session.h"
#include "ptrace_support.h"

using namespace journal_session;

namespace {

enum class Family { Open, Write, Sync, Rename, Lock, Unlink };

bool in_family(long nr, Family family) {
#if defined(__x86_64__)
    switch (family) {
    case Family::Open: return nr == SYS_open || nr == SYS_openat;
    case Family::Write: return nr == SYS_write || nr == SYS_pwrite64;
    case Family::Sync: return nr == SYS_fsync || nr == SYS_fdatasync;
    case Family::Rename: return nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2;
    case Family::Lock: return nr == SYS_flock;
    case Family::Unlink: return nr == SYS_unlink || nr == SYS_unlinkat;
    }
#endif
    (void)nr;
    (void)family;
    return false;
}

// Calls the C library and the sanitizers' allocator make on their own when
// they need memory: how many come, and where, depends on what the process
// allocated before the fork, so it differs from child to child. They touch
// no file, so a kill at one of them leaves the folder as the stop before it
// does; they are not counted, which keeps stop k the same point of the write
// in every child.
bool memory_call(long nr) {
#if defined(__x86_64__)
    return nr == SYS_mmap || nr == SYS_munmap || nr == SYS_mremap || nr == SYS_madvise || nr == SYS_brk ||
           nr == SYS_mprotect;
#else
    (void)nr;
    return false;
#endif
}

struct Fault {
    Family family;
    int nth;  // from 1, counted within the family
    int error;
};

struct Traced {
    bool killed = false;  // by the test, at stop `kill_at`
    int exit_code = -1;   // when it exited on its own
    int stops = 0;        // system call stops seen after the mark, memory calls left out
    bool struck = false;  // the fault found its call
};

// Forks; the child runs `prepare` untraced, marks the start with a SIGSTOP,
// runs `under_test` traced and exits with its result. `kill_at` (from 1)
// kills it at that system call stop; `fault` fails one call.
template <typename Prepare, typename UnderTest>
Traced run_traced(Prepare prepare, UnderTest under_test, int kill_at, const Fault* fault) {
    Traced out;
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        prepare();
        raise(SIGSTOP);
        _exit(under_test());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return out;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
#if defined(__x86_64__)
    bool entering = true;
    int calls = 0;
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
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        if (memory_call(static_cast<long>(regs.orig_rax))) continue;
        if (++out.stops == kill_at) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            out.killed = true;
            return out;
        }
        if (!entry || !fault) continue;
        if (!in_family(static_cast<long>(regs.orig_rax), fault->family) || ++calls != fault->nth) continue;
        // No system call is number -1: the kernel skips it, and at its exit
        // the error takes the place of its result.
        regs.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        waitpid(pid, &status, 0);
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        regs.rax = static_cast<unsigned long long>(-fault->error);
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        entering = true;
        ++out.stops;
        out.struck = true;
    }
#endif
    if (WIFEXITED(status)) {
        out.exit_code = WEXITSTATUS(status);
    } else if (!WIFSIGNALED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return out;
}

// The record under test: the first of the run (which creates the file), a
// later one (appended), or the first after a damaged file was taken over.
enum class Write { Creation, Append, AfterDamage };

struct Stages {
    Buffers files, before, after;
};

class JournalFaults : public JournalFolder {
protected:
    // The session up to the change under test, flushed up to the one before.
    void prepare(Write write) {
        start_run();
        if (write != Write::Creation) commit_typed('a');
        if (write == Write::AfterDamage) {
            journal_close();
            // A torn record behind the whole one, as a power cut leaves it.
            const Bytes torn = {0x00, 0x00, 0x01};
            std::ofstream(JournalFileName, std::ios::binary | std::ios::app)
                .write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(torn.size()));
            start_run();
        }
        // The change under test, made but not yet written.
        refresh_current_entry();
        ed.cursor = 1;
        type_byte('Q');
        request_commit();
        reload_step(false);
    }
    void reset_folder(const Buffers& files) {
        for (const auto& [name, bytes] : folder()) fs::remove(name);
        write_files(files);
    }
    // What the folder recovers to without any fault: before and after the
    // change under test.
    Stages stages(Write write) {
        Stages s;
        for (const auto& [name, bytes] : folder()) fs::remove(name);
        s.files = write_random_set(21);
        prepare(write);
        s.after = buffers();
        journal_close();
        reset_folder(s.files);
        start_run();
        if (write != Write::Creation) commit_typed('a');
        s.before = buffers();
        journal_close();
        reset_folder(s.files);
        return s;
    }
};

const char* write_name(Write w) {
    return w == Write::Creation ? "creation" : w == Write::Append ? "append" : "after damage";
}

// Killed at every system call stop of the write of a record, the next run
// recovers the state before the change or the state after it, nothing else:
// before, up to some stop, and after from there on. Nothing of ours is left
// under the temporary name.
TEST_F(JournalFaults, KilledAtEverySystemCallOfTheWrite) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop the journal at a system call here (ptrace not permitted, or not x86-64)";
    for (const Write write : {Write::Creation, Write::Append, Write::AfterDamage}) {
        SCOPED_TRACE(write_name(write));
        const Stages s = stages(write);
        ASSERT_NE(s.before, s.after);
        bool seen_after = false;
        int last_stop = 0;
        for (int kill_at = 1;; ++kill_at) {
            SCOPED_TRACE("killed at stop " + std::to_string(kill_at));
            reset_folder(s.files);
            const Traced t = run_traced([&] { prepare(write); }, [] { journal_flush(); return 0; }, kill_at, nullptr);
            ASSERT_TRUE(t.killed || t.exit_code == 0);

            start_run();
            const Buffers recovered = buffers();
            EXPECT_TRUE(recovered == s.before || recovered == s.after)
                << recovered.data.size() << " " << s.before.data.size() << " " << s.after.data.size() << " "
                << s.files.data.size() << " notice " << int(journal_notice()) << " file "
                << (fs::exists(JournalFileName) ? fs::file_size(JournalFileName) : 0);
            EXPECT_FALSE(seen_after && recovered == s.before) << "the change came back, then was lost again";
            seen_after = seen_after || recovered == s.after;
            EXPECT_FALSE(fs::exists(JournalTempFileName));
            EXPECT_EQ(files_on_disk(), s.files);
            journal_close();
            if (!t.killed) {
                last_stop = t.stops;
                break;
            }
        }
        EXPECT_TRUE(seen_after) << "the change never came back";
        // The write and the sync each stop twice; the creation also renames.
        EXPECT_GE(last_stop, write == Write::Creation ? 8 : 4);
    }
}

// Killed while a damaged file is being taken over (kept aside, its whole
// records written anew under the journal's name), the next run recovers the
// same whole records.
TEST_F(JournalFaults, KilledWhileTakingOverADamagedFile) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop the journal at a system call here (ptrace not permitted, or not x86-64)";
    const Buffers files = write_random_set(22);
    start_run();
    commit_typed('a');
    commit_typed('b');
    const Buffers whole = buffers();
    journal_close();
    Bytes damaged = read_file(JournalFileName);
    damaged.insert(damaged.end(), {0x00, 0x00, 0x00, 0x30, 0x00});
    int last_stop = 0;
    for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE("killed at stop " + std::to_string(kill_at));
        reset_folder(files);
        write_file(JournalFileName, damaged);
        const Traced t = run_traced([] {}, [] { start_run(); return 0; }, kill_at, nullptr);
        ASSERT_TRUE(t.killed || t.exit_code == 0);
        start_run();
        EXPECT_EQ(buffers(), whole);
        EXPECT_TRUE(journal_notice() == JournalNotice::Recovered ||
                    journal_notice() == JournalNotice::RecoveredInPart);
        journal_close();
        if (!t.killed) {
            last_stop = t.stops;
            break;
        }
    }
    EXPECT_GE(last_stop, 8);
}

// A write that fails (a full disk, an I/O error, a folder that refuses the
// file) stops the journal: the window says crash recovery is off, editing
// goes on, nothing more is written, and the file on disk still reads whole
// up to the change before, which is what the next run recovers.
TEST_F(JournalFaults, FailedWriteStopsTheJournalAndKeepsWhatWasWhole) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop the journal at a system call here (ptrace not permitted, or not x86-64)";
    struct Case {
        Write write;
        Fault fault;
        const char* what;
    };
    const Case cases[] = {
        {Write::Creation, {Family::Open, 1, EACCES}, "the folder refuses the file"},
        {Write::Creation, {Family::Lock, 1, ENOLCK}, "the lock cannot be taken"},
        {Write::Creation, {Family::Write, 1, ENOSPC}, "no room for the first record"},
        {Write::Creation, {Family::Sync, 1, EIO}, "the first record cannot be synced"},
        {Write::Creation, {Family::Rename, 1, EIO}, "the rename fails"},
        {Write::Append, {Family::Write, 1, ENOSPC}, "no room for a later record"},
        {Write::Append, {Family::Sync, 1, EIO}, "a later record cannot be synced"},
        {Write::AfterDamage, {Family::Write, 1, EIO}, "a record after a damaged file was taken over"},
    };
    // Exit codes of the child.
    enum : int { Stopped = 0, NotStopped = 1, WroteAfterStop = 2 };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(write_name(c.write)) + ": " + c.what);
        const Stages s = stages(c.write);
        Bytes file_before;
        {
            prepare(c.write);
            journal_close();
            if (fs::exists(JournalFileName)) file_before = read_file(JournalFileName);
            reset_folder(s.files);
        }
        auto under_test = [] {
            journal_flush();
            if (!journal.off || journal_notice() != JournalNotice::Off) return NotStopped;
            const uint64_t length = journal.length;
            commit_typed('R');
            if (journal.length != length || journal_notice() != JournalNotice::Off) return WroteAfterStop;
            return Stopped;
        };
        const Traced t = run_traced([&] { prepare(c.write); }, under_test, 0, &c.fault);
        ASSERT_TRUE(t.struck) << "the chosen call never came";
        EXPECT_EQ(t.exit_code, Stopped);
        EXPECT_FALSE(fs::exists(JournalTempFileName));
        if (file_before.empty()) {
            EXPECT_FALSE(fs::exists(JournalFileName));
        } else {
            EXPECT_EQ(read_file(JournalFileName), file_before);
        }

        start_run();
        EXPECT_EQ(buffers(), s.before);
        EXPECT_EQ(files_on_disk(), s.files);
        journal_close();
        reset_folder(s.files);
    }
}

}  // namespace

// A clean quit saves the files, then removes the recovery file. When the
// folder refuses the removal (it still takes writes), the file left behind
// must not greet the next start with a notice: it holds nothing to recover,
// and the files are the saved ones.
TEST_F(JournalFaults, RecoveryFileLeftByAFailedRemovalRaisesNoNotice) {
    if (!can_trace()) GTEST_SKIP() << "cannot stop a run at a system call here (ptrace not permitted, or not x86-64)";
    write_random_set(21);
    Buffers saved;
    const auto prepare = [] {
        start_run();
        commit_typed('a');
    };
    // The save's own record goes first, then the folder's lock file as the
    // save lets go of it; the recovery file's removal is the third.
    const auto quit = [] {
        if (!save_message_files().ok) return 1;
        journal_saved();
        return 0;
    };
    const Fault refused{Family::Unlink, 3, EACCES};
    const Traced t = run_traced(prepare, quit, 0, &refused);
    ASSERT_TRUE(t.struck) << "no removal came";
    ASSERT_EQ(t.exit_code, 0);
    std::string listing;
    for (const auto& [name, bytes] : folder()) listing += name + " (" + std::to_string(bytes.size()) + ") ";
    ASSERT_TRUE(fs::exists(JournalFileName)) << "the removal was not the one refused: " << listing;
    ASSERT_FALSE(fs::exists(SaveRecordFileName)) << listing;
    saved = files_on_disk();

    start_run();
    EXPECT_EQ(journal_notice(), JournalNotice::None);
    EXPECT_EQ(buffers(), saved);
    EXPECT_TRUE(names_starting(std::string(JournalFileName) + ".").empty()) << "set aside although it held nothing";
    journal_close();
}
