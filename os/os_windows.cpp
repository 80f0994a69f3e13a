// os_windows.cpp - the calls to the operating system on Windows (see
// os.h). os_posix.cpp holds the same functions for the POSIX systems, in the
// same order and the same sections; what is the same everywhere is written
// once in os.cpp.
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
#include <cwchar>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <io.h>
#include <process.h>
#include <share.h>
#include <windows.h>
#include <shellapi.h>

//-----------------------------------------------------------------------------
// [SECTION] Errors
//-----------------------------------------------------------------------------

// Every name the programs pass is UTF-8. Windows' own calls take UTF-16;
// the narrow ones would read the bytes in the local code page instead, which
// is UTF-8 only from Windows 10 1903 on with a manifest that asks for it,
// and under Wine not at all. So every name goes through the wide calls.
static std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

static std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

bool is_quota_error(int error) {
    (void)error;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Streams: opening, sizes, reading, copying
//-----------------------------------------------------------------------------

bool seek_to(FILE* f, uint64_t offset) {
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
}

using StatRecord = struct _stat64;
static bool is_regular(const StatRecord& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
static int stat_name(const std::string& path, StatRecord& st) { return _wstat64(wide(path).c_str(), &st); }
static int stat_link(const std::string& path, StatRecord& st) { return _wstat64(wide(path).c_str(), &st); }
static int stat_fd(int fd, StatRecord& st) { return _fstat64(fd, &st); }
static int stream_fd(FILE* f) { return _fileno(f); }

static int stat_open(FILE* f, StatRecord& st) { return stat_fd(stream_fd(f), st); }

static FileIdentity identity_of(const StatRecord& st) {
    return {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FILE* stream_over(int fd, const char* mode) {
    FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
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
    File f(_wfopen(wide(path).c_str(), update ? L"r+b" : L"rb"));
    if (!f) return nullptr;
    StatRecord opened;
    if (stat_open(f.get(), opened) != 0) return nullptr;
    if (!is_regular(opened)) {
        fault = OpenFault::NotRegular;
        return nullptr;
    }
    if (update) std::setvbuf(f.get(), nullptr, _IONBF, 0);
    id = identity_of(opened);
    fault = OpenFault::None;
    return f;
}

File open_for_writing_in_place(const std::string& path) {
    return File(_wfopen(wide(path).c_str(), L"wb"));
}

File open_for_reading(const std::string& path) { return File(_wfopen(wide(path).c_str(), L"rb")); }

File open_for_writing(const std::string& path) { return File(_wfopen(wide(path).c_str(), L"wb")); }

bool name_exists(const std::string& path) {
    StatRecord st;
    return stat_name(path, st) == 0;
}

bool path_names(const std::string& path, const FileIdentity& id) {
    (void)path;
    (void)id;
    return true;
}

bool current_size(FILE* f, uint64_t& size) {
    StatRecord now;
    if (stat_open(f, now) != 0) return false;
    size = static_cast<uint64_t>(now.st_size);
    return true;
}

File create_new_file(const std::string& name, OpenFor how) {
    const bool update = how == OpenFor::Update;
    int fd = _wopen(wide(name).c_str(), (update ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    return File(stream_over(fd, update ? "w+b" : "wb"));
}

bool sync_file(FILE* f) {
    if (std::fflush(f) != 0) return false;
    return sync_descriptor(stream_fd(f));
}

void set_binary_mode(FILE* f) {
    _setmode(_fileno(f), _O_BINARY);
}

bool is_terminal(FILE* f) {
    return _isatty(_fileno(f)) != 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Descriptors
//-----------------------------------------------------------------------------

// Windows' calls take at most an int's worth of bytes; a longer transfer
// goes in chunks.
constexpr size_t MaxChunk = size_t{1} << 30;

int create_exclusive(const std::string& path) {
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int open_reading_no_follow(const std::string& path) {
    return _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY);
}

bool descriptor_is_regular(int fd) {
    StatRecord st;
    return stat_fd(fd, st) == 0 && is_regular(st);
}

int64_t descriptor_size(int fd) {
    return _lseeki64(fd, 0, SEEK_END);
}

bool sync_descriptor(int fd, bool data_only) {
    (void)data_only;
    return _commit(fd) == 0;
}

int close_descriptor(int fd) {
    return _close(fd);
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const long long n = _write(fd, bytes, static_cast<unsigned>(std::min(size, MaxChunk)));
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
    if (_lseeki64(fd, static_cast<__int64>(at), SEEK_SET) < 0) return false;
    return write_all(fd, bytes, size);
}

int64_t read_some(int fd, uint8_t* into, size_t count) {
    for (;;) {
        const int64_t n = _read(fd, into, static_cast<unsigned>(std::min(count, MaxChunk)));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t read_at(int fd, uint8_t* into, size_t count, uint64_t at) {
    if (_lseeki64(fd, static_cast<__int64>(at), SEEK_SET) < 0) return -1;
    return read_some(fd, into, count);
}

bool cut_descriptor(int fd, uint64_t length) {
    return _chsize_s(fd, static_cast<__int64>(length)) == 0;
}

void take_mode_of(int fd, const std::string& target) {
    (void)fd;
    (void)target;
}

int create_unique_file(std::string& pattern) {
    // _mktemp_s only names; the exclusive create makes the name ours.
    for (int tries = 0; tries < 100; ++tries) {
        std::wstring name = wide(pattern);
        if (_wmktemp_s(name.data(), name.size() + 1) != 0) return -1;
        const int fd = _wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            if (fd >= 0) pattern = narrow(name.data(), name.size());
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

uint64_t process_id() {
    return static_cast<uint64_t>(_getpid());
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
    (void)path;
    return false;  // the runtime's names have no links we follow ourselves
}

bool link_new_name(const std::string& from, const std::string& to) {
    if (CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr)) return true;
    errno = GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EPERM;
    return false;
}

bool rename_over(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool remove_name(const std::string& path) {
    return _wunlink(wide(path).c_str()) == 0;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                             ? EACCES
                                                                       : EIO;
    return false;
}

std::string final_target(const std::string& path) {
    // Names are UTF-8 here and UTF-16 to the file system: the walk goes on
    // the wide form and comes back as UTF-8.
    namespace fs = std::filesystem;
    fs::path at(wide(path));
    for (int i = 0; i < MostLinksFollowed; i++) {
        std::error_code error;
        if (!fs::is_symlink(at, error)) break;
        const fs::path target = fs::read_symlink(at, error);
        if (error) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const std::wstring w = at.wstring();
    return narrow(w.c_str(), w.size());
}

std::string resolved_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(wide(path)), ec);
    if (ec) return std::string();
    const std::wstring w = real.wstring();
    return narrow(w.c_str(), w.size());
}

bool sync_written_files(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Windows flushes only a file opened for writing.
        int fd = -1;
        if (_wsopen_s(&fd, wide(path).c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, 0) != 0) return false;
        const bool ok = sync_descriptor(fd);
        const int saved = errno;
        close_descriptor(fd);
        errno = saved;
        if (!ok) return false;
    }
    return true;
}

bool sync_folder_of(const std::string& path) {
    (void)path;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] The folder lock and locked files
//-----------------------------------------------------------------------------

FolderLock lock_folder(const std::string&, int& handle) {
    handle = -1;
    return FolderLock::Unavailable;
}
void unlock_folder(int) {}

int create_locked_file(const std::string& name) {
    int fd = -1;
    _wsopen_s(&fd, wide(name).c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _SH_DENYWR, _S_IREAD | _S_IWRITE);
    return fd;
}

LockedOpen open_locked_file(const std::string& name, int& fd) {
    StatRecord st;
    if (stat_name(name, st) != 0) return errno == ENOENT ? LockedOpen::NotFound : LockedOpen::Failed;
    if (!is_regular(st)) return LockedOpen::NotOurs;
    // Denying other writers is Windows' lock: a second run cannot open it.
    if (_wsopen_s(&fd, wide(name).c_str(), _O_RDWR | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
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

//-----------------------------------------------------------------------------
// [SECTION] Reader and writer locks
//-----------------------------------------------------------------------------

void sleep_milliseconds(unsigned ms) { Sleep(ms); }

// The byte locked: far past any content, so the tag and the pid stay
// readable while it is held.
constexpr DWORD LockByteHigh = 0x40000000;

static bool lock_byte(int fd, LockMode mode) {
    OVERLAPPED at{};
    at.OffsetHigh = LockByteHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), flags, 0, 1, 0, &at) != 0;
}

LockResult take_lock(const std::string& lock_path, LockMode mode, unsigned wait_ms, HeldLock& held) {
    LockResult r;
    held = HeldLock{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        StatRecord st;
        if (stat_name(lock_path, st) == 0 && !is_regular(st)) {
            r.outcome = LockOutcome::NotOurs;
            return r;
        }
        int fd = -1;
        if (_wsopen_s(&fd, wide(lock_path).c_str(), _O_RDWR | _O_BINARY | _O_CREAT, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
            r.outcome = LockOutcome::Unusable;
            r.error = errno;
            return r;
        }
        uint64_t pid = 0;
        const LockContent content = lock_content(fd, &pid);
        if (content == LockContent::Foreign || content == LockContent::Unreadable) {
            _close(fd);
            r.outcome = LockOutcome::NotOurs;
            return r;
        }
        if (lock_byte(fd, mode)) {
            // A writer says who it is; a fresh file gets its tag.
            if (mode == LockMode::Exclusive || content == LockContent::Empty) {
                std::string text = LockFileTag;
                if (mode == LockMode::Exclusive) text += std::to_string(process_id()) + "\n";
                _chsize_s(fd, 0);
                write_all_at(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
            }
            held = {fd, lock_path, mode};
            r.outcome = LockOutcome::Held;
            return r;
        }
        _close(fd);
        r.outcome = LockOutcome::Busy;
        r.holder_pid = pid;
        r.holder_writes = pid != 0;
        if (std::chrono::steady_clock::now() >= deadline) return r;
        sleep_milliseconds(LockRetryMilliseconds);
    }
}

void release_lock(HeldLock& held) {
    if (held.fd < 0) return;
    if (held.mode == LockMode::Exclusive) {
        // The writer's process id goes with it.
        _chsize_s(held.fd, 0);
        write_all_at(held.fd, reinterpret_cast<const uint8_t*>(LockFileTag), sizeof LockFileTag - 1, 0);
    }
    OVERLAPPED at{};
    at.OffsetHigh = LockByteHigh;
    UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(held.fd)), 0, 1, 0, &at);
    _close(held.fd);
    // The last holder's removal: every taker keeps the file open while it
    // waits or holds it, without leave to delete it, so the removal fails
    // while anyone else has it and the file stays for them.
    _wunlink(wide(held.path).c_str());
    held = HeldLock{};
}
//-----------------------------------------------------------------------------
// [SECTION] Console, environment, time
//-----------------------------------------------------------------------------

int64_t read_standard_input(char* into, size_t count) {
    return _read(0, into, static_cast<unsigned>(std::min(count, MaxChunk)));
}

void wait_for_key_on_terminal() {}

bool run_pause_command() {
    std::system("pause");
    return true;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(words[i], std::wcslen(words[i])));
    LocalFree(words);
    return out;
}

void set_environment(const char* name, const char* value) {
    _putenv_s(name, value);
}

void unset_environment(const char* name) {
    _putenv_s(name, "");  // an empty value removes it there
}

const char* desktop_video_driver() {
    return nullptr;  // the system's own, always there
}

bool local_time_now(std::tm& out) {
    const std::time_t now = std::time(nullptr);
    return localtime_s(&out, &now) == 0;
}

// Bounded by what the scratch file holds, which the caller's few library
// calls wrote.
StderrCapture begin_stderr_capture() { return {}; }

std::string end_stderr_capture(StderrCapture&) { return {}; }

//-----------------------------------------------------------------------------
// [SECTION] Memory and disk space hints
//-----------------------------------------------------------------------------

void advise_large_pages(void* start, size_t size) {
    (void)start;
    (void)size;
}

int reserve_file_space(FILE* f, uint64_t offset, uint64_t size) {
    (void)f;
    (void)offset;
    (void)size;
    return 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Starting a program
//-----------------------------------------------------------------------------
// The copy beside our own executable wins over one on PATH, so an installed
// set of programs always works together.

std::string own_program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return narrow(path.data(), n);
        path.resize(path.size() * 2);
    }
}

static std::string own_directory() {
    const std::string path = own_program_path();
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
    if (!dir.empty() && GetFileAttributesW(wide(beside).c_str()) != INVALID_FILE_ATTRIBUTES) {
        program = beside;
    } else {
        std::wstring found(MAX_PATH, L'\0');
        DWORD n = SearchPathW(nullptr, wide(name).c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(),
                              nullptr);
        if (n == 0 || n >= found.size()) return false;
        program = narrow(found.data(), n);
    }
    // argv[0] is parsed by simpler rules (quotes only), which a Windows path
    // never trips over since it cannot contain a quote.
    std::string command = "\"" + program + "\"";
    for (const std::string& arg : arguments) {
        command += ' ';
        command += quote_argument(arg);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring wide_command = wide(command);
    if (!CreateProcessW(wide(program).c_str(), wide_command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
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
