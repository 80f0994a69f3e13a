// helper.cpp - moves the game's text messages between a ROM image and the
// two message files "mm_table" and "mm_message_data_static".
//
// The user answers a short dialogue on standard input (mode, then the ROM's
// path, then perhaps the overwrite question); answers are white-space
// separated tokens, so they can just as well come from a pipe. Extract copies
// the table and the data out of the ROM into the two files; Inject writes them
// back, records the new end of the data in the ROM and has `rn64crc` fix the
// ROM's header checksums. Every run ends with a pause, so that a console
// window opened by a double click stays readable.
//
// Index
//   [SECTION] File names and answers
//   [SECTION] Run state
//   [SECTION] Files: opening, sizes, copying, replacing
//   [SECTION] Console: answers and the pause
//   [SECTION] The checksum tool
//   [SECTION] Refusals made before anything is written
//   [SECTION] The ROM under our feet
//   [SECTION] Extract
//   [SECTION] Inject
//   [SECTION] Entry

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// [SECTION] File names and answers
//-----------------------------------------------------------------------------
// The ROM layout, the exit codes and the checks made before anything is
// written are in romcheck.h.

constexpr const char* TableFileName = "mm_table";
constexpr const char* DataFileName = "mm_message_data_static";
constexpr const char* ChecksumToolName = "rn64crc";

constexpr int ModeInject = 1;
constexpr int ModeExtract = 2;
constexpr int ModeNotValid = 3;
constexpr int AnswerDecline = 2;

//-----------------------------------------------------------------------------
// [SECTION] Run state
//-----------------------------------------------------------------------------

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct HelperRun {
    Answer mode;
    std::string rom_path;  // exactly as typed, any length
    File rom;
    uint64_t rom_size = 0;
    uint64_t rom_device = 0;  // which file we opened, to notice one put in its place
    uint64_t rom_inode = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint64_t new_end = 0;  // Inject: start + the rounded data size
};

static HelperRun run;

//-----------------------------------------------------------------------------
// [SECTION] Files: opening, sizes, copying, replacing
//-----------------------------------------------------------------------------

static std::array<unsigned char, 1 << 16> copy_buffer;

// What failed in a copy, and why, in words for the message.
struct CopyFault {
    bool reading = false;
    std::string reason;
};

// A read that ends early means the file became shorter than we measured it.
constexpr const char* EndOfFileReason = "unexpected end of file";

static std::string error_text(int error) { return std::strerror(error != 0 ? error : EIO); }

static bool seek_to(FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// The length of an open regular file; anything else (a directory, a device,
// a pipe) has no length we could trust and reports false.
static bool regular_file_size(FILE* f, uint64_t& size) {
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
#endif
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

static bool file_exists(const char* name) {
    File f(std::fopen(name, "rb"));
    return f != nullptr;
}

// Reads exactly `count` bytes; a short read is a fault, since every length
// was measured before.
static bool read_exactly(FILE* from, unsigned char* to, size_t count, std::string& reason) {
    errno = 0;
    if (std::fread(to, 1, count, from) == count) return true;
    reason = std::ferror(from) ? error_text(errno) : EndOfFileReason;
    return false;
}

// Copies exactly `count` bytes, adding to `written` every byte that reached
// `to`, also those of a write that failed part-way.
static bool copy_bytes(FILE* from, FILE* to, uint64_t count, CopyFault& fault, uint64_t& written) {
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

// A new file that did not exist before, created beside its final name so
// that the rename which puts it in place never crosses file systems.
static File create_new_file(const std::string& name) {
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

// Flushes, forces the bytes to disk and closes; only a file that passed all
// three may replace the old one.
static bool finish_new_file(File& file) {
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

static bool replace_file(const std::string& from, const char* to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to) == 0;
#endif
}

static std::string temporary_name(const char* name) {
#ifdef _WIN32
    return std::string(name) + ".part" + std::to_string(_getpid());
#else
    return std::string(name) + ".part" + std::to_string(getpid());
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
static std::string read_token() {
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

static Answer read_answer() { return parse_answer(read_token()); }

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
static void pause_before_exit() {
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

static int end_run(int code) {
    pause_before_exit();
    return code;
}

//-----------------------------------------------------------------------------
// [SECTION] The checksum tool
//-----------------------------------------------------------------------------
// rn64crc gets the ROM path exactly as typed, as one argument, and "-u". No
// command interpreter stands in between, so no character of the path is ever
// interpreted. The copy beside our own executable wins over one on PATH, so
// an installed pair always works together.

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

static bool run_checksum_tool(const std::string& rom_path) {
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

static bool run_checksum_tool(const std::string& rom_path) {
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

//-----------------------------------------------------------------------------
// [SECTION] Refusals made before anything is written
//-----------------------------------------------------------------------------
// The ROM's own words and the files decide where bytes go. A ROM too short
// for the fixed offsets, an end below the start, a table of the wrong size
// or data that would run past the ROM's end would each write bytes where
// they do not belong (or copy garbage), so they are refused up front. The
// checks themselves are in romcheck.cpp; here are their messages.

static int refuse(int code, uint64_t table_size) {
    switch (code) {
    case ExitRomTooShort:
        std::printf("%s is too short to hold the message table and data!\n", run.rom_path.c_str());
        break;
    case ExitEndBelowStart:
        std::printf("The message data's end 0x%08X lies below its start 0x%08X!\n", static_cast<unsigned>(run.end),
                    static_cast<unsigned>(run.start));
        break;
    case ExitTableSizeWrong:
        std::printf("%s is %llu bytes long instead of %llu!\n", TableFileName,
                    static_cast<unsigned long long>(table_size), static_cast<unsigned long long>(TableSize));
        break;
    case ExitDataTooLarge:
        std::printf("%s is too large: it would reach past the end of the ROM!\n", DataFileName);
        break;
    default:
        break;
    }
    return code;
}

//-----------------------------------------------------------------------------
// [SECTION] The ROM under our feet
//-----------------------------------------------------------------------------
// Between the checks and the last byte copied, someone else may remove the
// ROM, put another file in its place or cut it short. Reads from the file we
// hold open still succeed then, and writes land in a file nobody will see
// again, so before a run calls itself done it makes sure that the path still
// names the file it opened, at the length it measured.

enum class RomState { Same, LengthChanged, Replaced, Unknown };

static RomState rom_state(std::string& reason) {
#ifdef _WIN32
    // An open file cannot be removed or replaced here; only its length can change.
    struct _stat64 now;
    if (_fstat64(_fileno(run.rom.get()), &now) != 0) {
        reason = error_text(errno);
        return RomState::Unknown;
    }
#else
    struct stat now;
    if (fstat(fileno(run.rom.get()), &now) != 0) {
        reason = error_text(errno);
        return RomState::Unknown;
    }
    struct stat named;
    if (stat(run.rom_path.c_str(), &named) != 0 || static_cast<uint64_t>(named.st_dev) != run.rom_device ||
        static_cast<uint64_t>(named.st_ino) != run.rom_inode) {
        reason = "it was removed or replaced during the run";
        return RomState::Replaced;
    }
#endif
    if (static_cast<uint64_t>(now.st_size) != run.rom_size) {
        reason = "its length changed during the run";
        return RomState::LengthChanged;
    }
    return RomState::Same;
}

//-----------------------------------------------------------------------------
// [SECTION] Extract
//-----------------------------------------------------------------------------
// Each file is written whole under a temporary name and only then renamed
// over the old one: a failure halfway leaves the old files as they were.

static int report_extract_failure(const std::string& what, const std::string& reason, const std::string& table_tmp,
                                  const std::string& data_tmp) {
    std::remove(table_tmp.c_str());
    std::remove(data_tmp.c_str());
    std::printf("Could not %s (%s); the files were not replaced!\n", what.c_str(), reason.c_str());
    return ExitExtractFailed;
}

// Copies one ROM region into a new temporary file. `what` names the step
// that failed, `reason` says why.
static bool write_region_file(const std::string& tmp, uint64_t offset, uint64_t count, std::string& what,
                              std::string& reason, const char* name) {
    File out = create_new_file(tmp);
    if (!out) {
        what = std::string("create ") + name;
        reason = error_text(errno);
        return false;
    }
    if (!seek_to(run.rom.get(), offset)) {
        what = "read the ROM";
        reason = error_text(errno);
        return false;
    }
    CopyFault fault;
    uint64_t written = 0;
    if (!copy_bytes(run.rom.get(), out.get(), count, fault, written)) {
        what = fault.reading ? std::string("read the ROM") : std::string("write ") + name;
        reason = fault.reason;
        return false;
    }
    errno = 0;
    if (!finish_new_file(out)) {
        what = std::string("write ") + name;
        reason = error_text(errno);
        return false;
    }
    return true;
}

static int extract_files() {
    if (int refused = check_extract(run.rom_size, run.start, run.end); refused != ExitDone) return refuse(refused, 0);

    if (file_exists(TableFileName) || file_exists(DataFileName)) {
        std::fputs("Text data files exist... overwrite? ( 1 = Y; 2 = N): ", stdout);
        Answer answer = read_answer();
        if (!answer.is_number || answer.value == AnswerDecline) {
            std::puts("The files were not replaced.");
            return ExitDeclined;
        }
    }

    std::string table_tmp = temporary_name(TableFileName);
    std::string data_tmp = temporary_name(DataFileName);
    std::string what;
    std::string reason;
    if (!write_region_file(table_tmp, TableOffset, TableSize, what, reason, TableFileName) ||
        !write_region_file(data_tmp, run.start, uint64_t{run.end} - run.start, what, reason, DataFileName)) {
        return report_extract_failure(what, reason, table_tmp, data_tmp);
    }
    // Bytes read from a ROM that was removed or cut meanwhile are not the
    // ROM the user named any more.
    if (rom_state(reason) != RomState::Same) return report_extract_failure("read the ROM", reason, table_tmp, data_tmp);
    if (!replace_file(table_tmp, TableFileName)) {
        return report_extract_failure(std::string("replace ") + TableFileName, error_text(errno), table_tmp,
                                      data_tmp);
    }
    if (!replace_file(data_tmp, DataFileName)) {
        std::string why = error_text(errno);
        std::remove(data_tmp.c_str());
        std::printf("Could not replace %s (%s); only %s was replaced!\n", DataFileName, why.c_str(), TableFileName);
        return ExitExtractFailed;
    }
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] Inject
//-----------------------------------------------------------------------------
// Order of the writes: end word, message table, message data. The ROM must
// stay as it was unless the injection completes, so before the first write
// the room for every region is reserved (a full disk then fails before any
// byte changed) and the bytes each region holds are kept; a write that
// fails later puts them all back.

// One place the injection writes, with the bytes it held before and how
// many of them have been overwritten so far.
struct RomRegion {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::vector<unsigned char> old_bytes;
    uint64_t written = 0;
};

enum RegionIndex { EndWordRegion, TableRegion, DataRegion, RegionCount };

static std::array<RomRegion, RegionCount> regions;

constexpr const char* RomLeftAsItWas = "the ROM was left as it was!";
constexpr const char* RomPartlyWritten = "the injection is incomplete and the ROM is partly written!";
constexpr const char* RomNotReached = "nothing was written to it!";

static int report_inject_failure(const std::string& what, const std::string& reason, const char* outcome) {
    std::printf("Could not %s (%s); %s\n", what.c_str(), reason.c_str(), outcome);
    return ExitInjectFailed;
}

// A sparse ROM (one with holes where it was never written) needs new blocks
// for the bytes written into the holes, and on a full disk that write fails
// part-way. Reserving the blocks first makes it fail before anything is
// written. Where the file system cannot reserve, we go on without.
static int reserve_region(const RomRegion& region) {
#ifdef __linux__
    if (region.size == 0) return 0;
    int err = posix_fallocate(fileno(run.rom.get()), static_cast<off_t>(region.offset),
                              static_cast<off_t>(region.size));
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return 0;
    return err;
#else
    (void)region;
    return 0;
#endif
}

// Keeps the bytes a region holds now. False with `reason` set when they
// cannot be read (or held).
static bool save_region(RomRegion& region, std::string& reason) {
    try {
        region.old_bytes.resize(static_cast<size_t>(region.size));
    } catch (const std::bad_alloc&) {
        reason = error_text(ENOMEM);
        return false;
    }
    if (!seek_to(run.rom.get(), region.offset)) {
        reason = error_text(errno);
        return false;
    }
    return read_exactly(run.rom.get(), region.old_bytes.data(), region.old_bytes.size(), reason);
}

// Writes back the kept bytes of the first `count` regions, the last written
// first, as far as they were overwritten: only bytes that were written can
// be written again (past a file size limit nothing was, and on a full disk
// an untouched hole would need a block). False when a write failed here too.
static bool restore_regions(size_t count) {
    FILE* rom = run.rom.get();
    bool restored = true;
    for (size_t i = count; i-- > 0;) {
        const RomRegion& region = regions[i];
        size_t n = static_cast<size_t>(region.written);
        if (n == 0) continue;
        if (!seek_to(rom, region.offset) || std::fwrite(region.old_bytes.data(), 1, n, rom) != n) restored = false;
    }
    return restored;
}

// A write into region `failed` (or before it) went wrong: puts back what
// regions 0..failed held and says how the ROM was left.
static int undo_injection(size_t failed, const std::string& what, const std::string& reason) {
    bool restored = restore_regions(failed + 1);
    return report_inject_failure(what, reason, restored ? RomLeftAsItWas : RomPartlyWritten);
}

// After each region: a ROM removed, replaced or cut meanwhile ends the run.
// Nothing is put back then: a removed ROM is gone, a replaced one never saw
// our writes, and a cut one is no longer the ROM we measured.
static bool rom_still_ours(int& code) {
    std::string reason;
    switch (rom_state(reason)) {
    case RomState::Same:
        return true;
    case RomState::Replaced:
        code = report_inject_failure("write the ROM", reason, RomNotReached);
        return false;
    default:
        code = report_inject_failure("write the ROM", reason, RomPartlyWritten);
        return false;
    }
}

static int inject_files() {
    File table(std::fopen(TableFileName, "rb"));
    File data(std::fopen(DataFileName, "rb"));
    uint64_t table_size = 0;
    uint64_t data_size = 0;
    if (!table || !data || !regular_file_size(table.get(), table_size) ||
        !regular_file_size(data.get(), data_size)) {
        std::puts("Necessary files not found!");
        return ExitFilesMissing;
    }
    if (int refused = check_inject(run.rom_size, run.start, run.end, table_size, data_size, run.new_end);
        refused != ExitDone) {
        return refuse(refused, table_size);
    }

    regions[EndWordRegion] = {EndWordOffset, 4, {}, 0};
    regions[TableRegion] = {TableOffset, table_size, {}, 0};
    regions[DataRegion] = {run.start, data_size, {}, 0};
    for (RomRegion& region : regions) {
        if (int err = reserve_region(region); err != 0) {
            return report_inject_failure("write the ROM", error_text(err), RomLeftAsItWas);
        }
        std::string reason;
        if (!save_region(region, reason)) return report_inject_failure("read the ROM", reason, RomLeftAsItWas);
    }

    FILE* rom = run.rom.get();
    const unsigned char end_word[4] = {static_cast<unsigned char>(run.new_end >> 24),
                                       static_cast<unsigned char>(run.new_end >> 16),
                                       static_cast<unsigned char>(run.new_end >> 8),
                                       static_cast<unsigned char>(run.new_end)};
    if (!seek_to(rom, EndWordOffset)) return undo_injection(EndWordRegion, "write the ROM", error_text(errno));
    errno = 0;
    regions[EndWordRegion].written = std::fwrite(end_word, 1, 4, rom);
    if (regions[EndWordRegion].written != 4) {
        return undo_injection(EndWordRegion, "write the ROM", error_text(errno));
    }
    int code = ExitDone;
    if (!rom_still_ours(code)) return code;

    const std::pair<FILE*, const char*> sources[] = {{table.get(), TableFileName}, {data.get(), DataFileName}};
    for (size_t i = TableRegion; i < RegionCount; i++) {
        FILE* from = sources[i - TableRegion].first;
        CopyFault fault;
        if (!seek_to(rom, regions[i].offset)) return undo_injection(i, "write the ROM", error_text(errno));
        if (!copy_bytes(from, rom, regions[i].size, fault, regions[i].written)) {
            std::string what = fault.reading ? std::string("read ") + sources[i - TableRegion].second : "write the ROM";
            return undo_injection(i, what, fault.reason);
        }
        if (!rom_still_ours(code)) return code;
    }
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] Entry
//-----------------------------------------------------------------------------

// Opens the ROM for update and notes which file it is and how long. Its
// writes go straight to the file, unbuffered: a failure then shows at the
// write that caused it, while the bytes it overwrote can still be put back,
// not later at the close.
static bool open_rom() {
    run.rom.reset(std::fopen(run.rom_path.c_str(), "r+b"));
    if (!run.rom) return false;
    std::setvbuf(run.rom.get(), nullptr, _IONBF, 0);
    if (!regular_file_size(run.rom.get(), run.rom_size)) run.rom_size = 0;
#ifndef _WIN32
    struct stat st;
    if (fstat(fileno(run.rom.get()), &st) == 0) {
        run.rom_device = static_cast<uint64_t>(st.st_dev);
        run.rom_inode = static_cast<uint64_t>(st.st_ino);
    }
#endif
    return true;
}

static bool read_rom_words() {
    unsigned char words[8];
    if (!seek_to(run.rom.get(), StartWordOffset) || std::fread(words, 1, sizeof words, run.rom.get()) != sizeof words) {
        return false;
    }
    run.start = read_be32(words);
    run.end = read_be32(words + 4);
    return true;
}

int main() {
    std::fputs(" 1 - Inject\n 2 - Extract\nMode: ", stdout);
    run.mode = read_answer();
    std::fputs("ROM: ", stdout);
    run.rom_path = read_token();

    // Opened for update in every mode: a ROM we could not write counts as
    // inaccessible even for an extraction.
    if (!open_rom()) {
        std::printf("%s not found or inaccessible!\n", run.rom_path.c_str());
        return end_run(ExitRomInaccessible);
    }
    // A ROM too short for the words keeps them at 0; the modes that need
    // them refuse such a ROM before they use them.
    if (run.rom_size >= WordsEnd && !read_rom_words()) {
        std::printf("%s not found or inaccessible!\n", run.rom_path.c_str());
        return end_run(ExitRomInaccessible);
    }

    bool mode_is = run.mode.is_number;
    int code = ExitDone;
    if (mode_is && run.mode.value == ModeExtract) {
        code = extract_files();
    } else if (mode_is && run.mode.value == ModeInject) {
        code = inject_files();
    } else if (mode_is && run.mode.value == ModeNotValid) {
        std::puts("That is not a valid selection!");
    }
    if (code != ExitDone) return end_run(code);

    // Closed before the checksum tool runs, so that it sees every byte. The
    // writes were unbuffered, so nothing is left for the close to write.
    FILE* rom = run.rom.release();
    errno = 0;
    bool closed = std::fclose(rom) == 0;
    if (mode_is && run.mode.value == ModeExtract) {
        std::puts("The files were successfully extracted!");
    } else if (mode_is && run.mode.value == ModeInject) {
        if (!closed) return end_run(report_inject_failure("write the ROM", error_text(errno), RomPartlyWritten));
        std::puts("The files were successfully injected!");
        if (run.new_end > run.end) {
            std::printf("The message data grew by %llu bytes past its old end 0x%08X; check what follows it in the ROM.\n",
                        static_cast<unsigned long long>(run.new_end - run.end), static_cast<unsigned>(run.end));
        }
        std::fflush(stdout);
        if (!run_checksum_tool(run.rom_path)) {
            std::printf("%s could not be started; the ROM's checksums were not updated!\n", ChecksumToolName);
        }
    }
    return end_run(ExitDone);
}
