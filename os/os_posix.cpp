// os_posix.cpp - the calls to the operating system on Linux and the other
// POSIX systems (see os.h). os_windows.cpp holds the same functions for
// Windows, in the same order and the same sections, so that a reader can
// put the two side by side; what is the same everywhere, built only on
// os.h's own functions, is written once in os.cpp.
//
// Index
//   [SECTION] Errors
//   [SECTION] Streams: opening, sizes, reading, copying
//   [SECTION] Descriptors
//   [SECTION] Names: kinds, renames, removals, folders
//   [SECTION] The folder lock and locked files
//   [SECTION] Reader and writer locks
//   [SECTION] Console, environment, time
//   [SECTION] Memory and disk space hints
//   [SECTION] Starting a program

#include "os.h"
#include "os_internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
extern char** environ;

//-----------------------------------------------------------------------------
// [SECTION] Errors
//-----------------------------------------------------------------------------

bool is_quota_error(int error) {
#if defined(EDQUOT)
    return error == EDQUOT;
#else
    (void)error;
    return false;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Streams: opening, sizes, reading, copying
//-----------------------------------------------------------------------------

bool seek_to(FILE* f, uint64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

using StatRecord = struct stat;
static bool is_regular(const StatRecord& st) { return S_ISREG(st.st_mode); }
static int stat_name(const std::string& path, StatRecord& st) { return ::stat(path.c_str(), &st); }
static int stat_link(const std::string& path, StatRecord& st) { return ::lstat(path.c_str(), &st); }
static int stat_fd(int fd, StatRecord& st) { return ::fstat(fd, &st); }
static int stream_fd(FILE* f) { return ::fileno(f); }

static int stat_open(FILE* f, StatRecord& st) { return stat_fd(stream_fd(f), st); }

static FileIdentity identity_of(const StatRecord& st) {
    return {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FILE* stream_over(int fd, const char* mode) {
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

File open_regular_file(const std::string& path, OpenFor how, FileIdentity& id, OpenFault& fault) {
    fault = OpenFault::System;
    StatRecord named;
    if (stat_name(path, named) != 0) return nullptr;
    // Looked at before the open: a device is never opened at all (opening
    // some has effects of its own), and a FIFO never gets the chance to wait.
    if (!is_regular(named)) {
        fault = OpenFault::NotRegular;
        return nullptr;
    }
    const bool update = how == OpenFor::Update;
    // O_NONBLOCK: should a FIFO have taken the regular file's place since
    // the look above, the open returns at once instead of waiting for a
    // writer, and the look below refuses it.
    int flags = (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return nullptr;
    File f(stream_over(fd, update ? "r+b" : "rb"));
    if (!f) return nullptr;
    StatRecord opened;
    if (stat_open(f.get(), opened) != 0) return nullptr;
    if (!is_regular(opened)) {
        fault = OpenFault::NotRegular;
        return nullptr;
    }
    // Regular files ignore the flag; it goes so that nothing later meets it.
    fcntl(fileno(f.get()), F_SETFL, fcntl(fileno(f.get()), F_GETFL) & ~O_NONBLOCK);
    if (update) std::setvbuf(f.get(), nullptr, _IONBF, 0);
    id = identity_of(opened);
    fault = OpenFault::None;
    return f;
}

File open_for_writing_in_place(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Open now: the writes that follow may wait for the reader as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(stream_over(fd, "wb"));
}

File open_for_reading(const std::string& path) { return File(std::fopen(path.c_str(), "rb")); }

File open_for_writing(const std::string& path) { return File(std::fopen(path.c_str(), "wb")); }

bool name_exists(const std::string& path) {
    StatRecord st;
    return stat_name(path, st) == 0;
}

bool path_names(const std::string& path, const FileIdentity& id) {
    StatRecord named;
    return stat_name(path, named) == 0 && static_cast<uint64_t>(named.st_dev) == id.device &&
           static_cast<uint64_t>(named.st_ino) == id.inode;
}

bool current_size(FILE* f, uint64_t& size) {
    StatRecord now;
    if (stat_open(f, now) != 0) return false;
    size = static_cast<uint64_t>(now.st_size);
    return true;
}

File create_new_file(const std::string& name, OpenFor how) {
    const bool update = how == OpenFor::Update;
    int fd = ::open(name.c_str(), (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return File(stream_over(fd, update ? "w+b" : "wb"));
}

bool sync_file(FILE* f) {
    if (std::fflush(f) != 0) return false;
    return sync_descriptor(stream_fd(f));
}

void set_binary_mode(FILE* f) {
    (void)f;
}

bool is_terminal(FILE* f) {
    return ::isatty(::fileno(f)) != 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Descriptors
//-----------------------------------------------------------------------------

// Windows' calls take at most an int's worth of bytes; a longer transfer
// goes in chunks.
constexpr size_t MaxChunk = size_t{1} << 30;

int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
}

int open_reading_no_follow(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

bool descriptor_is_regular(int fd) {
    StatRecord st;
    return stat_fd(fd, st) == 0 && is_regular(st);
}

int64_t descriptor_size(int fd) {
    StatRecord st;
    return stat_fd(fd, st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool sync_descriptor(int fd, bool data_only) {
#if   defined(__linux__)
    return (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0;
#else
    (void)data_only;
    return ::fsync(fd) == 0;
#endif
}

int close_descriptor(int fd) {
    return ::close(fd);
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const long long n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool write_all_at(int fd, const uint8_t* bytes, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

int64_t read_some(int fd, uint8_t* into, size_t count) {
    for (;;) {
        const int64_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t read_at(int fd, uint8_t* into, size_t count, uint64_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(at));
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool cut_descriptor(int fd, uint64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

void take_mode_of(int fd, const std::string& target) {
    StatRecord st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
}

int create_unique_file(std::string& pattern) {
    return ::mkstemp(pattern.data());
}

uint64_t process_id() {
    return static_cast<uint64_t>(::getpid());
}

//-----------------------------------------------------------------------------
// [SECTION] Names: kinds, renames, removals, folders
//-----------------------------------------------------------------------------

NameKind name_kind_no_follow(const std::string& path) {
    StatRecord st;
    if (stat_link(path, st) != 0) return NameKind::Missing;
    return is_regular(st) ? NameKind::Regular : NameKind::Other;
}

NameKind name_kind(const std::string& path) {
    StatRecord st;
    if (stat_name(path, st) != 0) return NameKind::Missing;
    return is_regular(st) ? NameKind::Regular : NameKind::Other;
}

bool name_is_link(const std::string& path) {
    StatRecord st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool link_new_name(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool rename_over(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_name(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
    // A second name, then the first one goes: link() never replaces. Where
    // the file system has no hard links the name is looked at first, which
    // leaves a short window that only another writer of the same name
    // could use.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (name_kind_no_follow(to) != NameKind::Missing) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string final_target(const std::string& path) {
    namespace fs = std::filesystem;
    std::string at = path;
    for (int i = 0; i < MostLinksFollowed; i++) {
        std::error_code error;
        if (!fs::is_symlink(fs::path(at), error)) return at;
        const fs::path target = fs::read_symlink(fs::path(at), error);
        if (error) return at;
        // Not normalised: "a/../b" is not "b" when a is a link itself.
        at = target.is_absolute() ? target.string() : (fs::path(at).parent_path() / target).string();
    }
    return at;
}

std::string resolved_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

bool sync_written_files(const std::vector<std::string>& paths) {
    if (paths.empty()) return true;
#if defined(__linux__)
    // One flush of the file system that holds them: far cheaper than a
    // sync per file when there are thousands.
    const int fd = open_reading_no_follow(paths.front());
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
#else
    for (const std::string& path : paths) {
        const int fd = open_reading_no_follow(path);
        if (fd < 0) return false;
        const bool ok = sync_descriptor(fd);
        const int saved = errno;
        close_descriptor(fd);
        errno = saved;
        if (!ok) return false;
    }
    return true;
#endif
}

bool sync_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = ::fsync(dir) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] The folder lock and locked files
//-----------------------------------------------------------------------------

static std::string folder_or_here(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// flock() on the folder's own descriptor: the lock belongs to that open
// descriptor, so another open of the same folder, in this process or any
// other, cannot have it at the same time.
FolderLock lock_folder(const std::string& folder, int& handle) {
    handle = -1;
    const int fd = ::open(folder_or_here(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FolderLock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? FolderLock::Busy : FolderLock::Unavailable;
    }
    handle = fd;
    return FolderLock::Locked;
}

void unlock_folder(int handle) {
    if (handle >= 0) ::close(handle);  // the lock goes with the descriptor
}

static bool lock_file(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

int create_locked_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 && !lock_file(fd)) {
        ::close(fd);
        ::unlink(name.c_str());
        return -1;
    }
    return fd;
}

LockedOpen open_locked_file(const std::string& name, int& fd) {
    StatRecord st;
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? LockedOpen::NotFound : LockedOpen::Failed;
    if (!S_ISREG(st.st_mode)) return LockedOpen::NotOurs;
    fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return LockedOpen::Failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return LockedOpen::NotOurs;
    }
    if (!lock_file(fd)) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        fd = -1;
        return busy ? LockedOpen::InUse : LockedOpen::Failed;
    }
    return LockedOpen::Held;
}

// The descriptor (and its lock) stays with the file under its new name.
bool rename_locked_file(int& fd, const std::string& from, const std::string& to) {
    (void)fd;
    return ::rename(from.c_str(), to.c_str()) == 0 && sync_folder_of(to);
}

// Removed while still locked, so no other run can take it in between.
bool remove_locked_file(int fd, const std::string& name) {
    if (::unlink(name.c_str()) != 0) return false;
    ::close(fd);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Reader and writer locks
//-----------------------------------------------------------------------------

void sleep_milliseconds(unsigned ms) {
    struct timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static struct flock whole_file(short type) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end, however long
    return fl;
}

// Whether `path` (not followed) is the file `fd` has open.
static bool name_leads_to(const std::string& path, int fd) {
    StatRecord by_name, by_fd;
    return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
           by_name.st_ino == by_fd.st_ino;
}

// Opens the lock file, making it when there is none; -1 with errno set, or
// with `not_ours` for something other than a regular file at the name.
static int open_lock_file(const std::string& path, LockMode mode, bool& not_ours) {
    not_ours = false;
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | Flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | Flags, 0666);
        if (fd >= 0) {
            if (!write_all(fd, reinterpret_cast<const uint8_t*>(LockFileTag), sizeof LockFileTag - 1)) {
                const int saved = errno;
                ::close(fd);
                ::unlink(path.c_str());
                errno = saved;
                return -1;
            }
        } else if (errno == EEXIST) {
            errno = EAGAIN;  // made by another run just now: looked at again
            return -1;
        }
    }
    // A reader may share a lock file it cannot write.
    if (fd < 0 && (errno == EACCES || errno == EROFS) && mode == LockMode::Shared)
        fd = ::open(path.c_str(), O_RDONLY | Flags);
    if (fd < 0) {
        not_ours = errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == ENOTDIR;
        return -1;
    }
    StatRecord st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        not_ours = true;
        return -1;
    }
    return fd;
}

LockResult take_lock(const std::string& lock_path, LockMode mode, unsigned wait_ms, HeldLock& held) {
    LockResult r;
    held = HeldLock{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    const auto give_up = [&] { return std::chrono::steady_clock::now() >= deadline; };
    for (;;) {
        bool not_ours = false;
        const int fd = open_lock_file(lock_path, mode, not_ours);
        if (fd < 0 && errno == EAGAIN && !not_ours && !give_up()) continue;
        if (fd < 0) {
            r.outcome = not_ours ? LockOutcome::NotOurs : LockOutcome::Unusable;
            r.error = errno;
            return r;
        }
        // An empty file, or one with the first part of the tag, is one a
        // run was killed in making (or is making now: it locks the same
        // file, so the two meet there as any two do).
        const LockContent content = lock_content(fd, nullptr);
        if (content != LockContent::Ours && content != LockContent::Empty) {
            ::close(fd);
            r.outcome = LockOutcome::NotOurs;
            return r;
        }
        struct flock fl = whole_file(mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK);
        if (::fcntl(fd, F_SETLK, &fl) == 0) {
            // The last holder of a file removed it while this run waited:
            // the lock is on a file no one else will find; the name's new
            // file is the one to take.
            if (!name_leads_to(lock_path, fd)) {
                ::close(fd);
                continue;
            }
            if (content == LockContent::Empty && mode == LockMode::Exclusive) {
                cut_descriptor(fd, 0);
                write_all_at(fd, reinterpret_cast<const uint8_t*>(LockFileTag), sizeof LockFileTag - 1, 0);
            }
            held = {fd, lock_path, mode};
            r.outcome = LockOutcome::Held;
            return r;
        }
        const int error = errno;
        if (error != EACCES && error != EAGAIN) {
            ::close(fd);
            r.outcome = LockOutcome::Unusable;  // e.g. a file system without locks
            r.error = error;
            return r;
        }
        struct flock holder = whole_file(mode == LockMode::Exclusive ? F_WRLCK : F_RDLCK);
        if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
            r.holder_pid = holder.l_pid > 0 ? static_cast<uint64_t>(holder.l_pid) : 0;
            r.holder_writes = holder.l_type == F_WRLCK;
        }
        ::close(fd);
        r.outcome = LockOutcome::Busy;
        if (give_up()) return r;
        sleep_milliseconds(LockRetryMilliseconds);
    }
}

void release_lock(HeldLock& held) {
    if (held.fd < 0) return;
    // Alone on it (the shared lock turns into the writer's at once, or not
    // at all): the file goes, while still held, and only when it is the one
    // at the name and says it is ours.
    struct flock fl = whole_file(F_WRLCK);
    const LockContent content = lock_content(held.fd, nullptr);
    if (::fcntl(held.fd, F_SETLK, &fl) == 0 && name_leads_to(held.path, held.fd) &&
        (content == LockContent::Ours || content == LockContent::Empty))
        ::unlink(held.path.c_str());
    ::close(held.fd);  // the lock goes with it
    held = HeldLock{};
}
//-----------------------------------------------------------------------------
// [SECTION] Console, environment, time
//-----------------------------------------------------------------------------

int64_t read_standard_input(char* into, size_t count) {
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, into, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The terminal settings to put back if a signal ends us during the wait.
static struct termios saved_terminal;

static void restore_terminal_and_die(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Raw mode for a single read, then the settings as they were. The key is
// read from the terminal itself, not from any buffer of ours.
void wait_for_key_on_terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    struct termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, ending_signals.size()> previous{};
    struct sigaction restore{};
    restore.sa_handler = restore_terminal_and_die;
    sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < ending_signals.size(); i++) sigaction(ending_signals[i], &restore, &previous[i]);

    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        unsigned char key;
        ssize_t n;
        do {
            n = read(STDIN_FILENO, &key, 1);
        } while (n < 0 && errno == EINTR);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    }
    for (size_t i = 0; i < ending_signals.size(); i++) sigaction(ending_signals[i], &previous[i], nullptr);
}

bool run_pause_command() { return false; }

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void set_environment(const char* name, const char* value) {
    ::setenv(name, value, 1);
}

void unset_environment(const char* name) {
    ::unsetenv(name);
}

const char* desktop_video_driver() {
#ifdef __APPLE__
    return nullptr;  // the system's own, always there
#else
    return "x11";
#endif
}

bool local_time_now(std::tm& out) {
    const std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}

// Bounded by what the scratch file holds, which the caller's few library
// calls wrote.
StderrCapture begin_stderr_capture() {
    StderrCapture c;
    std::fflush(stderr);
    c.file = std::tmpfile();
    if (!c.file) return c;
    c.saved = ::dup(STDERR_FILENO);
    if (c.saved < 0 || ::dup2(::fileno(c.file), STDERR_FILENO) < 0) {
        if (c.saved >= 0) ::close(c.saved);
        std::fclose(c.file);
        return {};
    }
    return c;
}

std::string end_stderr_capture(StderrCapture& c) {
    std::string text;
    if (!c.file) return text;
    std::fflush(stderr);
    ::dup2(c.saved, STDERR_FILENO);
    ::close(c.saved);
    std::rewind(c.file);
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, c.file)) text.append(chunk, n);
    std::fclose(c.file);
    c = {};
    return text;
}

//-----------------------------------------------------------------------------
// [SECTION] Memory and disk space hints
//-----------------------------------------------------------------------------

void advise_large_pages(void* start, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(start, size, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

int reserve_file_space(FILE* f, uint64_t offset, uint64_t size) {
#ifdef __linux__
    if (size == 0) return 0;
    int err = posix_fallocate(fileno(f), static_cast<off_t>(offset), static_cast<off_t>(size));
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return 0;
    return err;
#else
    (void)f;
    (void)offset;
    (void)size;
    return 0;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Starting a program
//-----------------------------------------------------------------------------
// The copy beside our own executable wins over one on PATH, so an installed
// set of programs always works together.

std::string own_program_path() {
#ifdef __linux__
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
#else
    return {};
#endif
}

static std::string own_directory() {
    const std::string path = own_program_path();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool run_program(const char* name, const std::vector<std::string>& arguments) {
    std::string program_name = name;
    std::vector<std::string> copies = arguments;  // argv's strings must be writable
    std::vector<char*> argv;
    argv.push_back(program_name.data());
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::string dir = own_directory();
    std::string beside = dir + "/" + name;
    pid_t pid;
    int err;
    if (!dir.empty() && access(beside.c_str(), X_OK) == 0) {
        err = posix_spawn(&pid, beside.c_str(), nullptr, nullptr, argv.data(), environ);
    } else {
        err = posix_spawnp(&pid, name, nullptr, nullptr, argv.data(), environ);
    }
    if (err != 0) return false;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

unsigned processor_count() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

int64_t start_own_program(const std::vector<std::string>& arguments) {
#ifdef __linux__
    std::string self = "/proc/self/exe";
    std::vector<std::string> copies = arguments;  // argv's strings must be writable
    std::vector<char*> argv;
    argv.push_back(self.data());
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return NoProgram;
    return pid;
#else
    (void)arguments;
    return NoProgram;
#endif
}

int wait_program(int64_t id) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(id), &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
