// The system layer alone: the durable write, opening only regular files,
// exclusive creation, the folder lock and locked files. Each case works in
// a fresh folder of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/os.h"

namespace fs = std::filesystem;

namespace {

// Each case gets a temporary folder of its own, removed with everything in it when the case ends.
// `operator/` returns a joined path as a string so it can go straight to the system-layer calls.
// `names()` lets a case compare what the folder holds before and after a call.
struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the pattern must be a
        // writable string ending in six X's.
        std::string pattern = (fs::temp_directory_path() / "os-test-XXXXXX").string();
        // Throwing here fails the case rather than letting it work in a folder that was never
        // made.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~Folder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> out;
        // The iterator does not recurse, so only names directly in the folder count:
        // "out.bin/inside" or a missing "gone/" never appear.
        for (const auto& e : fs::directory_iterator(path)) out.insert(e.path().filename().string());
        return out;
    }
};

void write_text(const std::string& path, const std::string& text) {
    // There is no error check; a write that fails shows up later as a wrong read.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_string(FILE* f, const std::string& text) {
    // With an item size of 1, fwrite's count is the number of bytes written, so equality means
    // every byte went out; the writer callbacks pass this on as their success.
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

//-----------------------------------------------------------------------------
// The durable write
//-----------------------------------------------------------------------------

TEST(DurableWrite, ReplacesTheTargetWholeAndLeavesNoTemporary) {
    Folder dir;
    const std::string target = dir / "out.bin";
    write_text(target, "an old content that is longer than the new one");
    DurableFault fault;
    // The old content is longer than "new", so a target overwritten in place would keep a tail;
    // reading exactly "new" shows it was replaced whole.
    ASSERT_TRUE(write_file_durably(target, [](FILE* f) { return write_string(f, "new"); }, fault));
    EXPECT_EQ(fault.step, DurableStep::None);
    EXPECT_EQ(read_text(target), "new");
    // Only the target's own name remaining shows the temporary was renamed away, not left beside
    // it.
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.bin"});
}

TEST(DurableWrite, ReplacesALinkByAFileAndLeavesWhatItPointedAt) {
    Folder dir;
    write_text(dir / "elsewhere", "kept");
    fs::create_symlink(dir / "elsewhere", dir / "out.bin");
    DurableFault fault;
    ASSERT_TRUE(write_file_durably(dir / "out.bin", [](FILE* f) { return write_string(f, "new"); }, fault));
    // The name itself becomes a regular file; the write does not go through the link into
    // "elsewhere".
    EXPECT_FALSE(fs::is_symlink(dir / "out.bin"));
    EXPECT_EQ(read_text(dir / "out.bin"), "new");
    EXPECT_EQ(read_text(dir / "elsewhere"), "kept");
}

// Every way it can fail leaves the target as it was and no name of its own.
TEST(DurableWrite, AFailureLeavesTheTargetAndNothingElse) {
    // Each flag sets up one way to fail, and `step` is the stage at which write_file_durably must
    // report it.
    struct Case {
        const char* what;
        bool target_is_folder;  // a rename over a folder fails
        bool writer_gives_up;
        bool folder_missing;    // the temporary cannot be created
        DurableStep step;
    };
    const Case cases[] = {
        {"the writer gives up", false, true, false, DurableStep::Write},
        {"the rename fails", true, false, false, DurableStep::Replace},
        {"the temporary cannot be created", false, false, true, DurableStep::Create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        std::string target = dir / "out.bin";
        // The parent folder "gone" does not exist, so the temporary next to the target cannot be
        // created at all.
        if (c.folder_missing) target = dir / "gone/out.bin";
        if (c.target_is_folder) {
            // A non-empty folder under the target's name makes the final rename fail after the
            // temporary was fully written.
            fs::create_directory(target);
            write_text(target + "/inside", "x");
        } else if (!c.folder_missing) {
            write_text(target, "old");
        }
        const std::set<std::string> before = dir.names();
        DurableFault fault;
        const bool ok = write_file_durably(
            target, [&](FILE* f) { return write_string(f, "partial") && !c.writer_gives_up; }, fault);
        EXPECT_FALSE(ok);
        EXPECT_EQ(fault.step, c.step);
        // rfind with position 0 tests for a prefix: the temporary's name is the target followed by
        // ".tmp-", and it is reported even when creating it failed.
        EXPECT_EQ(fault.temporary.rfind(target + ".tmp-", 0), 0u) << fault.temporary;
        // An unchanged listing shows the temporary was removed or never made, whichever step
        // failed.
        EXPECT_EQ(dir.names(), before);
        if (c.target_is_folder) {
            EXPECT_EQ(read_text(target + "/inside"), "x");
        } else if (!c.folder_missing) {
            EXPECT_EQ(read_text(target), "old");
        }
        // A Write failure comes from the writer returning false, not from the system, so an error
        // number is required only for the other steps.
        if (c.step != DurableStep::Write) {
            EXPECT_NE(fault.error, 0);
        }
    }
}

TEST(DurableWrite, TemporaryNamesDiffer) {
    // Two calls with the same base must never give the same name.
    EXPECT_NE(fresh_temporary_name("x"), fresh_temporary_name("x"));
}

// What the temporary is created with: a name that exists in any form, a
// link (also a dangling one) or a FIFO, is refused, and nothing is written
// through it.
TEST(DurableWrite, ExclusiveCreationNeverGoesThroughWhatIsThere) {
    enum class Planted { LinkToFile, DanglingLink, Fifo, File };
    const std::pair<const char*, Planted> cases[] = {
        {"link to a file", Planted::LinkToFile},
        {"dangling link", Planted::DanglingLink},
        {"FIFO", Planted::Fifo},
        {"file", Planted::File},
    };
    for (const auto& [what, planted] : cases) {
        SCOPED_TRACE(what);
        Folder dir;
        const std::string name = dir / "new.tmp";
        write_text(dir / "victim", "victim");
        switch (planted) {
        case Planted::LinkToFile: fs::create_symlink(dir / "victim", name); break;
        case Planted::DanglingLink: fs::create_symlink(dir / "nowhere", name); break;
        case Planted::Fifo: ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); break;
        case Planted::File: write_text(name, "there"); break;
        }
        // errno is cleared so a value left over from an earlier call cannot satisfy the check
        // below.
        errno = 0;
        const int fd = create_exclusive(name);
        // Every planted kind, even a dangling link, must count as taken.
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, EEXIST);
        // If creation wrongly succeeded, the descriptor is still closed so it does not leak into
        // later cases.
        if (fd >= 0) close_descriptor(fd);
        const uint8_t bytes[] = {'n', 'e', 'w'};
        // Creation through the dangling link would have made "nowhere", which the check below
        // rules out.
        EXPECT_FALSE(write_new_file_durably(name, bytes, sizeof bytes));
        EXPECT_EQ(read_text(dir / "victim"), "victim");
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        if (planted == Planted::File) {
            EXPECT_EQ(read_text(name), "there");
        }
    }
}

TEST(DurableWrite, NewFileHoldsItsBytes) {
    Folder dir;
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(write_new_file_durably(dir / "kept", bytes, sizeof bytes));
    // The length is given explicitly because the leading zero byte would end a C string.
    EXPECT_EQ(read_text(dir / "kept"), std::string("\0\1\2\xFF", 4));
}

//-----------------------------------------------------------------------------
// Opening only regular files
//-----------------------------------------------------------------------------

TEST(OpenRegularFile, RefusesAllButRegularFilesWithoutWaiting) {
    Folder dir;
    write_text(dir / "file", "12345");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang here

    struct Case {
        const char* name;
        OpenFault fault;
    };
    // A link opens the file it leads to; a dangling link and a missing name have nothing to open
    // and fail as System faults; a FIFO and a folder exist but are refused as NotRegular.
    const Case cases[] = {
        {"file", OpenFault::None},          {"link", OpenFault::None},
        {"fifo", OpenFault::NotRegular},    {"folder", OpenFault::NotRegular},
        {"dangling", OpenFault::System},    {"missing", OpenFault::System},
    };
    struct stat st{};
    // The real file's inode is the reference for every successful open, including the one through
    // the link.
    ASSERT_EQ(stat((dir / "file").c_str(), &st), 0);
    for (const Case& c : cases) {
        for (OpenFor how : {OpenFor::Reading, OpenFor::Update}) {
            SCOPED_TRACE(std::string(c.name) + (how == OpenFor::Update ? " for update" : " for reading"));
            FileIdentity id;
            OpenFault fault = OpenFault::None;
            File f = open_regular_file(dir / c.name, how, id, fault);
            EXPECT_EQ(fault, c.fault);
            // A handle comes back exactly when no fault is reported.
            EXPECT_EQ(f != nullptr, c.fault == OpenFault::None);
            if (!f) continue;
            // A link opens the file it leads to.
            EXPECT_EQ(id.size, 5u);
            EXPECT_EQ(id.inode, static_cast<uint64_t>(st.st_ino));
            // The name still leads to the very file that was opened.
            EXPECT_TRUE(path_names(dir / "file", id));
            unsigned char got[5];
            std::string reason;
            EXPECT_TRUE(read_exactly(f.get(), got, sizeof got, reason)) << reason;
            // A sixth byte cannot be read, so exactly the file's five bytes were there, and the
            // end is reported with EndOfFileReason.
            EXPECT_FALSE(read_exactly(f.get(), got, 1, reason));
            EXPECT_EQ(reason, EndOfFileReason);
        }
    }
}

TEST(OpenRegularFile, WritingInPlaceIntoAFifoWithoutReaderFailsAtOnce) {
    Folder dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    errno = 0;
    // Opening a FIFO for writing without blocking while it has no reader fails with ENXIO under
    // POSIX rather than waiting.
    File f = open_for_writing_in_place(dir / "fifo");
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(errno, ENXIO);
}

TEST(Names, KindIsOfTheNameItself) {
    Folder dir;
    write_text(dir / "file", "x");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The link is Other even though it leads to a regular file, because the name is not followed.
    const std::pair<const char*, NameKind> cases[] = {
        {"file", NameKind::Regular}, {"link", NameKind::Other},     {"folder", NameKind::Other},
        {"fifo", NameKind::Other},   {"missing", NameKind::Missing},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(name_kind_no_follow(dir / name), kind) << name;
}

// A rename that never replaces: what has the name keeps it, whatever it is
// (a file, a dangling link), and the source stays for the caller to remove.
TEST(Names, RenameWithoutReplacingLeavesWhatIsThere) {
    Folder f;
    write_text(f / "a", "new");
    // A free target name lets the rename go through, moving "a" to "b".
    ASSERT_TRUE(rename_no_replace(f / "a", f / "b"));
    EXPECT_EQ(read_text(f / "b"), "new");
    EXPECT_FALSE(fs::exists(f / "a"));

    write_text(f / "c", "other");
    fs::create_symlink("nowhere", f / "dangling");
    // Both an existing file and a dangling link block the rename with EEXIST, and the source "c"
    // stays in place.
    for (const std::string target : {"b", "dangling"}) {
        SCOPED_TRACE(target);
        errno = 0;
        EXPECT_FALSE(rename_no_replace(f / "c", f / target));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(read_text(f / "c"), "other");
    }
    EXPECT_EQ(read_text(f / "b"), "new");
    EXPECT_TRUE(fs::is_symlink(f / "dangling"));
}

// The file a name leads to: links followed, relative ones from their own
// folder (not the working one), folders on the way left as named; a name
// that is no link, or a loop of links, ends where it is.
TEST(Names, FinalTargetFollowsTheLinksOfTheLastName) {
    Folder f;
    fs::create_directories(f.path / "roms" / "deep");
    write_text(f / "roms/deep/real.z64", "rom");
    // Each relative link resolves from its own folder: "deep/real.z64" from roms, "roms/inner.z64"
    // from the case folder, so outer.z64 takes two hops.
    fs::create_symlink("deep/real.z64", f.path / "roms" / "inner.z64");
    fs::create_symlink("roms/inner.z64", f.path / "outer.z64");
    fs::create_symlink(f / "roms/deep/real.z64", f.path / "absolute.z64");
    // The two links point at each other, so following them never reaches a file.
    fs::create_symlink("loop2", f.path / "loop1");
    fs::create_symlink("loop1", f.path / "loop2");
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {f / "roms/deep/real.z64", f / "roms/deep/real.z64"},
        {f / "outer.z64", f / "roms/deep/real.z64"},
        {f / "absolute.z64", f / "roms/deep/real.z64"},
        {f / "missing.z64", f / "missing.z64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Normal forms are compared so that differences such as "." or doubled separators do not
        // matter.
        EXPECT_EQ(fs::path(final_target(c.name)).lexically_normal(), fs::path(c.expected).lexically_normal());
    }
    const std::string looped = final_target(f / "loop1");
    // Either name of the loop is accepted; the cases do not fix where following stops.
    EXPECT_TRUE(looped == f / "loop1" || looped == f / "loop2") << looped;
}

//-----------------------------------------------------------------------------
// The folder lock and locked files
//-----------------------------------------------------------------------------

TEST(FolderLock, OneHolderAtATime) {
    Folder dir;
    int first = -1;
    ASSERT_EQ(lock_folder(dir.path.string(), first), FolderLock::Locked);
    int second = -1;
    // A second attempt returns Busy at once instead of waiting, and leaves its handle at -1.
    EXPECT_EQ(lock_folder(dir.path.string(), second), FolderLock::Busy);
    EXPECT_EQ(second, -1);
    unlock_folder(first);
    ASSERT_EQ(lock_folder(dir.path.string(), second), FolderLock::Locked);
    unlock_folder(second);
    int none = -1;
    // A folder that does not exist is Unavailable, which is distinct from Busy.
    EXPECT_EQ(lock_folder(dir / "missing", none), FolderLock::Unavailable);
}

// A child holds the folder until it dies without letting go: the lock
// goes with the process.
TEST(FolderLock, DiesWithTheProcessThatHeldIt) {
    Folder dir;
    int ready[2];
    // The pipe makes the parent wait until the child has tried the lock and reported the result.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int handle = -1;
        const char held = lock_folder(dir.path.string(), handle) == FolderLock::Locked ? 'y' : 'n';
        // _exit skips the test framework's exit handlers, which must not run in the forked child.
        if (write(ready[1], &held, 1) != 1) _exit(2);
        // The child waits forever, so only the kill below ends it and it never calls
        // unlock_folder.
        for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y');
    int handle = -1;
    EXPECT_EQ(lock_folder(dir.path.string(), handle), FolderLock::Busy);
    // SIGKILL cannot be caught. waitpid makes sure the child is gone before the retry, which would
    // otherwise still find the folder held.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(lock_folder(dir.path.string(), handle), FolderLock::Locked);
    unlock_folder(handle);
}

TEST(LockedFile, HeldByOneOpenAndNeverALinkOrFifo) {
    Folder dir;
    const std::string name = dir / "journal";
    const int fd = create_locked_file(name);
    ASSERT_GE(fd, 0);
    // Creation is exclusive: the name now exists, so a second create fails.
    EXPECT_LT(create_locked_file(name), 0);  // exclusive
    int other = -1;
    // While fd holds the file, opening it gives InUse and leaves `other` untouched.
    EXPECT_EQ(open_locked_file(name, other), LockedOpen::InUse);
    EXPECT_EQ(other, -1);

    // Renamed while held: the descriptor still holds it under the new name.
    int held = fd;
    // The hold follows the file to its new name.
    ASSERT_TRUE(rename_locked_file(held, name, dir / "renamed"));
    EXPECT_EQ(open_locked_file(dir / "renamed", other), LockedOpen::InUse);
    EXPECT_TRUE(remove_locked_file(held, dir / "renamed"));
    // After removal the name is gone, so the result is NotFound rather than InUse.
    EXPECT_EQ(open_locked_file(dir / "renamed", other), LockedOpen::NotFound);

    write_text(dir / "file", "x");
    fs::create_symlink(dir / "file", dir / "link");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A link to a plain file and a FIFO are both NotOurs; neither is followed or opened.
    EXPECT_EQ(open_locked_file(dir / "link", other), LockedOpen::NotOurs);
    EXPECT_EQ(open_locked_file(dir / "fifo", other), LockedOpen::NotOurs);
    // A regular file no one holds comes back Held with a descriptor in `other` that the caller
    // must close.
    ASSERT_EQ(open_locked_file(dir / "file", other), LockedOpen::Held);
    close_descriptor(other);
}

//-----------------------------------------------------------------------------
// Descriptors
//-----------------------------------------------------------------------------

TEST(Descriptors, WriteAtReadAtAndCut) {
    Folder dir;
    const int fd = create_locked_file(dir / "f");
    ASSERT_GE(fd, 0);
    const uint8_t head[] = {'a', 'b', 'c', 'd'};
    const uint8_t patch[] = {'X', 'Y'};
    ASSERT_TRUE(write_all_at(fd, head, sizeof head, 0));
    // Writing at offset 6 into a 4-byte file leaves bytes 4 and 5 as zeros, making the size 8:
    // "abcd\0\0XY".
    ASSERT_TRUE(write_all_at(fd, patch, sizeof patch, 6));  // past the end: a hole of zeros
    EXPECT_EQ(descriptor_size(fd), 8);
    uint8_t got[8] = {};
    EXPECT_EQ(read_at(fd, got, sizeof got, 0), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 8), std::string("abcd\0\0XY", 8));
    // A read starting exactly at the end returns 0 bytes.
    EXPECT_EQ(read_at(fd, got, sizeof got, 8), 0);
    ASSERT_TRUE(cut_descriptor(fd, 3));
    EXPECT_TRUE(sync_descriptor(fd, true));
    EXPECT_EQ(descriptor_size(fd), 3);
    close_descriptor(fd);
    // Reading back through the name confirms the cut reached the file, not just the descriptor.
    EXPECT_EQ(read_text(dir / "f"), "abc");
}

TEST(Descriptors, UniqueFilesDoNotShareNames) {
    Folder dir;
    // Both strings start as the same template; create_unique_file rewrites each in place with the
    // name it chose, which is why they differ afterwards.
    std::string a = dir / "po-XXXXXX";
    std::string b = a;
    const int fa = create_unique_file(a);
    const int fb = create_unique_file(b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::is_regular_file(a));
    EXPECT_TRUE(fs::is_regular_file(b));
    close_descriptor(fa);
    close_descriptor(fb);
}
