// platform.cpp - files, console input and the pause, and starting the
// checksum tool, for the console tools (see platform.h).
//
// Index
//   [SECTION] Files: opening, sizes, copying, replacing
//   [SECTION] Console: answers and the pause
//   [SECTION] The checksum tool

#include "platform.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
extern char** environ;
#endif

#include "romcheck.h"

//-----------------------------------------------------------------------------
// [SECTION] Files: opening, sizes, copying, replacing
//-----------------------------------------------------------------------------

const char* const EndOfFileReason = "unexpected end of file";

static std::array<unsigned char, 1 << 16> copy_buffer;

std::string error_text(int error) { return std::strerror(error != 0 ? error : EIO); }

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
static int stat_open(FILE* f, StatRecord& st) { return _fstat64(_fileno(f), &st); }
#else
using StatRecord = struct stat;
static bool is_regular(const StatRecord& st) { return S_ISREG(st.st_mode); }
static int stat_name(const std::string& path, StatRecord& st) { return stat(path.c_str(), &st); }
static int stat_open(FILE* f, StatRecord& st) { return fstat(fileno(f), &st); }
#endif

static FileIdentity identity_of(const StatRecord& st) {
    return {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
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
    int fd = open(path.c_str(), flags);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, update ? "r+b" : "rb");
    if (!stream) {
        close(fd);
        return nullptr;
    }
    File f(stream);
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

File create_new_file(const std::string& name) {
#ifdef _WIN32
    int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
#else
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
#endif
    return File(f);
}

bool finish_new_file(File& file) {
    FILE* f = file.release();
    bool ok = std::fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    int saved = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && errno == 0) errno = saved != 0 ? saved : EIO;
    return ok;
}

bool sync_file(FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}


bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string temporary_name(const std::string& name) {
#ifdef _WIN32
    return name + ".part" + std::to_string(_getpid());
#else
    return name + ".part" + std::to_string(getpid());
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] Console: answers and the pause
//-----------------------------------------------------------------------------
// Standard input is read through our own buffer rather than stdio's, so the
// pause knows exactly which bytes are still waiting: on a terminal they are
// the rest of the answer line (not a new key press), in a pipe they are what
// the pause may consume without ever blocking on more.

struct ConsoleInput {
    std::array<char, 4096> buffer;
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
};

static ConsoleInput input;

static bool fill_input() {
    if (input.at_end) return false;
    std::fflush(stdout);  // a prompt must be visible before we wait for its answer
#ifdef _WIN32
    int n = _read(0, input.buffer.data(), static_cast<unsigned>(input.buffer.size()));
#else
    ssize_t n;
    do {
        n = read(STDIN_FILENO, input.buffer.data(), input.buffer.size());
    } while (n < 0 && errno == EINTR);
#endif
    if (n <= 0) {
        input.at_end = true;
        return false;
    }
    input.pos = 0;
    input.len = static_cast<size_t>(n);
    return true;
}

static int peek_input() {
    if (input.pos == input.len && !fill_input()) return EOF;
    return static_cast<unsigned char>(input.buffer[input.pos]);
}

// One answer: skips white space, then takes everything up to the next white
// space or the end of input. The white space that ends it stays unread, as
// with scanf, so a piped run's pause finds the line's end and returns.
std::string read_token() {
    while (peek_input() != EOF) {
        size_t n = blank_run(input.buffer.data() + input.pos, input.len - input.pos);
        input.pos += n;
        if (input.pos < input.len) break;
    }
    std::string token;
    while (peek_input() != EOF) {
        size_t n = token_run(input.buffer.data() + input.pos, input.len - input.pos);
        token.append(input.buffer.data() + input.pos, n);
        input.pos += n;
        if (input.pos < input.len) break;
    }
    return token;
}

#ifndef _WIN32
// The terminal settings to put back if a signal ends us during the pause.
static struct termios saved_terminal;

static void restore_terminal_and_die(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// One key press without Return: raw mode for a single read, then the
// settings as they were, also when a signal ends the wait.
// The key is read from the terminal itself, not from our buffer: what is
// left there is the rest of the answer line, which is no key press.
static void wait_for_key_on_terminal() {
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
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
#endif

// Waits for one key press before the program ends. On Windows the command
// interpreter's own "pause" does this; elsewhere we print the same prompt.
// Without a terminal one byte is taken (the rest of a piped answer line,
// or the end of input), so a piped run never waits for ever.
void pause_before_exit() {
    std::fflush(stdout);
#ifdef _WIN32
    std::system("pause");
#else
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) {
        wait_for_key_on_terminal();
    } else if (peek_input() != EOF) {
        input.pos++;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
#endif
}

//-----------------------------------------------------------------------------
// [SECTION] The checksum tool
//-----------------------------------------------------------------------------
// rn64crc gets the ROM path exactly as typed, as one argument, and "-u". No
// command interpreter stands in between, so no character of the path is ever
// interpreted. The copy beside our own executable wins over one on PATH, so
// an installed pair always works together.

const char* const ChecksumToolName = "rn64crc";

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

bool run_checksum_tool(const std::string& rom_path) {
    std::string program;
    std::string dir = own_directory();
    std::string beside = dir + "\\" + ChecksumToolName + ".exe";
    if (!dir.empty() && GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
        program = beside;
    } else {
        std::string found(MAX_PATH, '\0');
        DWORD n = SearchPathA(nullptr, ChecksumToolName, ".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0 || n >= found.size()) return false;
        found.resize(n);
        program = found;
    }
    // argv[0] is parsed by simpler rules (quotes only), which a Windows path
    // never trips over since it cannot contain a quote.
    std::string command = "\"" + program + "\" " + quote_argument(rom_path) + " -u";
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

bool run_checksum_tool(const std::string& rom_path) {
    std::string program_name = ChecksumToolName;
    std::string typed_path = rom_path;
    std::string option = "-u";
    char* argv[] = {program_name.data(), typed_path.data(), option.data(), nullptr};

    std::string dir = own_directory();
    std::string beside = dir + "/" + ChecksumToolName;
    pid_t pid;
    int err;
    if (!dir.empty() && access(beside.c_str(), X_OK) == 0) {
        err = posix_spawn(&pid, beside.c_str(), nullptr, nullptr, argv, environ);
    } else {
        err = posix_spawnp(&pid, ChecksumToolName, nullptr, nullptr, argv, environ);
    }
    if (err != 0) return false;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}
#endif

