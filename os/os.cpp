// os.cpp - the calls to the operating system (see os.h).
//
// Every function keeps both systems' versions side by side, so that a
// reader sees at once what each does and that they agree.
//
// Index
//   [SECTION] Errors
//   [SECTION] Streams: opening, sizes, reading, copying
//   [SECTION] Descriptors
//   [SECTION] Names: kinds, renames, removals, folders
//   [SECTION] Durable writes
//   [SECTION] The folder lock and locked files
//   [SECTION] Console, environment, time
//   [SECTION] Memory and disk space hints
//   [SECTION] Starting a program

#include "os.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <share.h>
#include <windows.h>
#else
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
#endif

//-----------------------------------------------------------------------------
// [SECTION] Errors
//-----------------------------------------------------------------------------

std::string error_text(int error) { return std::strerror(error != 0 ? error : EIO); }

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

const char* const EndOfFileReason = "unexpected end of file";

// Large enough that a ROM copies in few calls, small enough to stay static.
static std::array<unsigned char, 1 << 16> copy_buffer;

bool seek_to(FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

#ifdef _WIN32
using StatRecord = struct _stat64;
static bool is_regular(const StatRecord& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
static int stat_name(const std::string& path, StatRecord& st) { return _stat64(path.c_str(), &st); }
static int stat_link(const std::string& path, StatRecord& st) { return _stat64(path.c_str(), &st); }
static int stat_fd(int fd, StatRecord& st) { return _fstat64(fd, &st); }
static int stream_fd(FILE* f) { return _fileno(f); }
#else
using StatRecord = struct stat;
static bool is_regular(const StatRecord& st) { return S_ISREG(st.st_mode); }
static int stat_name(const std::string& path, StatRecord& st) { return ::stat(path.c_str(), &st); }
static int stat_link(const std::string& path, StatRecord& st) { return ::lstat(path.c_str(), &st); }
static int stat_fd(int fd, StatRecord& st) { return ::fstat(fd, &st); }
static int stream_fd(FILE* f) { return ::fileno(f); }
#endif

static int stat_open(FILE* f, StatRecord& st) { return stat_fd(stream_fd(f), st); }

static FileIdentity identity_of(const StatRecord& st) {
    return {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// A stream over `fd`, or nullptr with `fd` closed.
static FILE* stream_over(int fd, const char* mode) {
#ifdef _WIN32
    FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
#else
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
#endif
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
#ifdef _WIN32
    File f(std::fopen(path.c_str(), update ? "r+b" : "rb"));
    if (!f) return nullptr;
#else
    // O_NONBLOCK: should a FIFO have taken the regular file's place since
    // the look above, the open returns at once instead of waiting for a
    // writer, and the look below refuses it.
    int flags = (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return nullptr;
    File f(stream_over(fd, update ? "r+b" : "rb"));
    if (!f) return nullptr;
#endif
    StatRecord opened;
    if (stat_open(f.get(), opened) != 0) return nullptr;
    if (!is_regular(opened)) {
        fault = OpenFault::NotRegular;
        return nullptr;
    }
#ifndef _WIN32
    // Regular files ignore the flag; it goes so that nothing later meets it.
    fcntl(fileno(f.get()), F_SETFL, fcntl(fileno(f.get()), F_GETFL) & ~O_NONBLOCK);
#endif
    if (update) std::setvbuf(f.get(), nullptr, _IONBF, 0);
    id = identity_of(opened);
    fault = OpenFault::None;
    return f;
}

File open_for_writing_in_place(const std::string& path) {
#ifdef _WIN32
    return File(std::fopen(path.c_str(), "wb"));
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Open now: the writes that follow may wait for the reader as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(stream_over(fd, "wb"));
#endif
}

bool name_exists(const std::string& path) {
    StatRecord st;
    return stat_name(path, st) == 0;
}

bool path_names(const std::string& path, const FileIdentity& id) {
#ifdef _WIN32
    (void)path;
    (void)id;
    return true;
#else
    StatRecord named;
    return stat_name(path, named) == 0 && static_cast<uint64_t>(named.st_dev) == id.device &&
           static_cast<uint64_t>(named.st_ino) == id.inode;
#endif
}

bool current_size(FILE* f, uint64_t& size) {
    StatRecord now;
    if (stat_open(f, now) != 0) return false;
    size = static_cast<uint64_t>(now.st_size);
    return true;
}

bool read_exactly(FILE* from, unsigned char* to, size_t count, std::string& reason) {
    errno = 0;
    if (std::fread(to, 1, count, from) == count) return true;
    reason = std::ferror(from) ? error_text(errno) : EndOfFileReason;
    return false;
}

bool copy_bytes(FILE* from, FILE* to, uint64_t count, CopyFault& fault, uint64_t& written) {
    while (count > 0) {
        size_t want = count < copy_buffer.size() ? static_cast<size_t>(count) : copy_buffer.size();
        if (!read_exactly(from, copy_buffer.data(), want, fault.reason)) {
            fault.reading = true;
            return false;
        }
        errno = 0;
        size_t put = std::fwrite(copy_buffer.data(), 1, want, to);
        written += put;
        if (put != want) {
            fault = {false, error_text(errno)};
            return false;
        }
        count -= want;
    }
    return true;
}

File create_new_file(const std::string& name, OpenFor how) {
    const bool update = how == OpenFor::Update;
#ifdef _WIN32
    int fd = _open(name.c_str(), (update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
#else
    int fd = ::open(name.c_str(), (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) return nullptr;
    return File(stream_over(fd, update ? "w+b" : "wb"));
}

bool sync_file(FILE* f) {
    if (std::fflush(f) != 0) return false;
    return sync_descriptor(stream_fd(f));
}

bool finish_new_file(File& file) {
    FILE* f = file.release();
    errno = 0;
    bool ok = sync_file(f);
    int saved = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && saved != 0) errno = saved;
    if (!ok && errno == 0) errno = EIO;
    return ok;
}

void set_binary_mode(FILE* f) {
#ifdef _WIN32
    _setmode(_fileno(f), _O_BINARY);
#else
    (void)f;
#endif
}

bool is_terminal(FILE* f) {
#ifdef _WIN32
    return _isatty(_fileno(f)) != 0;
#else
    return ::isatty(::fileno(f)) != 0;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Descriptors
//-----------------------------------------------------------------------------

// Windows' calls take at most an int's worth of bytes; a longer transfer
// goes in chunks.
constexpr size_t MaxChunk = size_t{1} << 30;

int create_exclusive(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
#endif
}

int open_reading_no_follow(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
#endif
}

bool descriptor_is_regular(int fd) {
    StatRecord st;
    return stat_fd(fd, st) == 0 && is_regular(st);
}

int64_t descriptor_size(int fd) {
#ifdef _WIN32
    return _lseeki64(fd, 0, SEEK_END);
#else
    StatRecord st;
    return stat_fd(fd, st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
#endif
}

bool sync_descriptor(int fd, bool data_only) {
#ifdef _WIN32
    (void)data_only;
    return _commit(fd) == 0;
#elif defined(__linux__)
    return (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0;
#else
    (void)data_only;
    return ::fsync(fd) == 0;
#endif
}

int close_descriptor(int fd) {
#ifdef _WIN32
    return _close(fd);
#else
    return ::close(fd);
#endif
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const long long n = _write(fd, bytes, static_cast<unsigned>(std::min(size, MaxChunk)));
#else
        const long long n = ::write(fd, bytes, size);
#endif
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
#ifdef _WIN32
    if (_lseeki64(fd, static_cast<__int64>(at), SEEK_SET) < 0) return false;
    return write_all(fd, bytes, size);
#else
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
#endif
}

int64_t read_some(int fd, uint8_t* into, size_t count) {
    for (;;) {
#ifdef _WIN32
        const int64_t n = _read(fd, into, static_cast<unsigned>(std::min(count, MaxChunk)));
#else
        const int64_t n = ::read(fd, into, count);
#endif
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t read_at(int fd, uint8_t* into, size_t count, uint64_t at) {
#ifdef _WIN32
    if (_lseeki64(fd, static_cast<__int64>(at), SEEK_SET) < 0) return -1;
    return read_some(fd, into, count);
#else
    for (;;) {
        const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(at));
        if (n >= 0 || errno != EINTR) return n;
    }
#endif
}

bool cut_descriptor(int fd, uint64_t length) {
#ifdef _WIN32
    return _chsize_s(fd, static_cast<__int64>(length)) == 0;
#else
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
#endif
}

void take_mode_of(int fd, const std::string& target) {
#ifdef _WIN32
    (void)fd;
    (void)target;
#else
    StatRecord st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
#endif
}

int create_unique_file(std::string& pattern) {
#ifdef _WIN32
    // _mktemp_s only names; the exclusive create makes the name ours.
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) != 0) return -1;
        const int fd = _open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            if (fd >= 0) pattern = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
#else
    return ::mkstemp(pattern.data());
#endif
}

uint64_t process_id() {
#ifdef _WIN32
    return static_cast<uint64_t>(_getpid());
#else
    return static_cast<uint64_t>(::getpid());
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Names: kinds, renames, removals, folders
//-----------------------------------------------------------------------------

NameKind name_kind_no_follow(const std::string& path) {
    StatRecord st;
    if (stat_link(path, st) != 0) return NameKind::Missing;
    return is_regular(st) ? NameKind::Regular : NameKind::Other;
}

bool rename_over(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool remove_name(const std::string& path) {
#ifdef _WIN32
    return _unlink(path.c_str()) == 0;
#else
    return ::unlink(path.c_str()) == 0;
#endif
}

bool sync_folder_of(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = ::fsync(dir) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Durable writes
//-----------------------------------------------------------------------------

std::string fresh_temporary_name(const std::string& path) {
    // The clock and the process id go in besides the random device, which
    // some runtimes make deterministic.
    std::random_device device;
    uint64_t token = static_cast<uint64_t>(device()) << 32 ^ device();
    token ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
    token ^= process_id() << 17;
    char hex[TemporaryTokenDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
    return path + TemporaryInfix + hex;
}

// Records the first failure; the temporary, if made, goes.
static bool durable_failed(DurableFault& fault, DurableStep step, int error, bool created) {
    fault.step = step;
    fault.error = error;
    if (created) remove_name(fault.temporary);
    return false;
}

bool write_file_durably(const std::string& target, const std::function<bool(FILE*)>& write_content,
                        DurableFault& fault) {
    fault = DurableFault{};
    fault.temporary = fresh_temporary_name(target);
    errno = 0;
    const int fd = create_exclusive(fault.temporary);
    if (fd < 0) return durable_failed(fault, DurableStep::Create, errno != 0 ? errno : EIO, false);
    File out(stream_over(fd, "wb"));
    if (!out) return durable_failed(fault, DurableStep::Create, errno != 0 ? errno : EIO, true);

    // The writer's own failure keeps errno 0 unless a call of ours set it.
    errno = 0;
    if (!write_content(out.get())) {
        const int error = errno;
        out.reset();
        return durable_failed(fault, DurableStep::Write, error, true);
    }
    errno = 0;
    if (!finish_new_file(out)) return durable_failed(fault, DurableStep::Write, errno, true);
    if (!rename_over(fault.temporary, target)) return durable_failed(fault, DurableStep::Replace, errno, true);
    // Renamed: the temporary's name is the target's now, nothing to remove.
    if (!sync_folder_of(target)) return durable_failed(fault, DurableStep::Replace, errno, false);
    return true;
}

bool write_new_file_durably(const std::string& path, const uint8_t* bytes, size_t size) {
    const int fd = create_exclusive(path);
    if (fd < 0) return false;
    const bool written = write_all(fd, bytes, size) && sync_descriptor(fd);
    const int saved = errno;
    const bool closed = close_descriptor(fd) == 0;
    if (!written) errno = saved;  // the first failure is the one to tell
    if (written && closed) return true;
    const int kept = errno;
    remove_name(path);
    errno = kept;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] The folder lock and locked files
//-----------------------------------------------------------------------------

#ifdef _WIN32
FolderLock lock_folder(const std::string&, int& handle) {
    handle = -1;
    return FolderLock::Unavailable;
}
void unlock_folder(int) {}

int create_locked_file(const std::string& name) {
    int fd = -1;
    _sopen_s(&fd, name.c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _SH_DENYWR, _S_IREAD | _S_IWRITE);
    return fd;
}

LockedOpen open_locked_file(const std::string& name, int& fd) {
    StatRecord st;
    if (stat_name(name, st) != 0) return errno == ENOENT ? LockedOpen::NotFound : LockedOpen::Failed;
    if (!is_regular(st)) return LockedOpen::NotOurs;
    // Denying other writers is Windows' lock: a second run cannot open it.
    if (_sopen_s(&fd, name.c_str(), _O_RDWR | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
        return errno == EACCES ? LockedOpen::InUse : LockedOpen::Failed;
    return LockedOpen::Held;
}

// An open file cannot be renamed here: it is closed, renamed and opened again.
bool rename_locked_file(int& fd, const std::string& from, const std::string& to) {
    close_descriptor(fd);
    fd = -1;
    if (!rename_over(from, to)) return false;
    return open_locked_file(to, fd) == LockedOpen::Held;
}

// An open file cannot be removed here: it is closed first, so a name that
// stays cannot be rewritten either, and counts as gone.
bool remove_locked_file(int fd, const std::string& name) {
    close_descriptor(fd);
    remove_name(name);
    return true;
}
#else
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
#endif

//-----------------------------------------------------------------------------
// [SECTION] Console, environment, time
//-----------------------------------------------------------------------------

int64_t read_standard_input(char* into, size_t count) {
#ifdef _WIN32
    return _read(0, into, static_cast<unsigned>(std::min(count, MaxChunk)));
#else
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, into, count);
    } while (n < 0 && errno == EINTR);
    return n;
#endif
}

#ifdef _WIN32
void wait_for_key_on_terminal() {}

bool run_pause_command() {
    std::system("pause");
    return true;
}
#else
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
#endif

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

void unset_environment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes it there
#else
    ::unsetenv(name);
#endif
}

const char* desktop_video_driver() {
#if defined(_WIN32) || defined(__APPLE__)
    return nullptr;  // the system's own, always there
#else
    return "x11";
#endif
}

bool local_time_now(std::tm& out) {
    const std::time_t now = std::time(nullptr);
#ifdef _WIN32
    return localtime_s(&out, &now) == 0;
#else
    return localtime_r(&now, &out) != nullptr;
#endif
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

#ifdef _WIN32
static std::string own_directory() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The quoting that the C runtime's command-line parser undoes: backslashes
// are literal unless they precede a quote, where each must be doubled and
// the quote itself escaped.
static std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out.push_back(c);
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

bool run_program(const char* name, const std::vector<std::string>& arguments) {
    std::string program;
    std::string dir = own_directory();
    std::string beside = dir + "\\" + name + ".exe";
    if (!dir.empty() && GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
        program = beside;
    } else {
        std::string found(MAX_PATH, '\0');
        DWORD n = SearchPathA(nullptr, name, ".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0 || n >= found.size()) return false;
        found.resize(n);
        program = found;
    }
    // argv[0] is parsed by simpler rules (quotes only), which a Windows path
    // never trips over since it cannot contain a quote.
    std::string command = "\"" + program + "\"";
    for (const std::string& arg : arguments) {
        command += ' ';
        command += quote_argument(arg);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

unsigned processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

// Workers are a speed-up only: this build runs every part in one process.
int64_t start_own_program(const std::vector<std::string>&) { return NoProgram; }
int wait_program(int64_t) { return -1; }
#else
static std::string own_directory() {
#ifdef __linux__
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
#else
    return {};
#endif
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
#endif
