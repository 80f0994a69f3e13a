// os.h - everything Inkwright asks of the operating system, in one place:
// files (opened only when they are regular files, and never blocking on
// anything else), their sizes and identities, new files created exclusively,
// syncing files and folders, renames and removals, the durable write that
// replaces a file whole, the lock that gives a folder one writer, the
// console, the environment and starting another program.
//
// This is the only code that differs between systems: everything above
// calls these functions the same way on every system, and each says here
// what it does where the system has no such thing. os_posix.cpp and
// os_windows.cpp hold each system's calls, function for function in the
// same order; os.cpp what both share.
//
// Index
//   [SECTION] Errors
//   [SECTION] Streams: opening, sizes, reading, copying
//   [SECTION] Descriptors
//   [SECTION] Names: kinds, renames, removals, folders
//   [SECTION] Durable writes
//   [SECTION] The folder lock and locked files
//   [SECTION] Reader and writer locks
//   [SECTION] Console, environment, time
//   [SECTION] Memory and disk space hints
//   [SECTION] Starting a program
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Errors
//-----------------------------------------------------------------------------

// The system's words for an errno value (EIO's for 0).
std::string error_text(int error);
// Whether `error` says the user's disk quota is used up (a system without
// quotas has no such error).
bool is_quota_error(int error);

//-----------------------------------------------------------------------------
// [SECTION] Streams: opening, sizes, reading, copying
//-----------------------------------------------------------------------------

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Which file an open stream is, and how long: what a run compares later to
// notice a file removed, replaced or cut under it.
struct FileIdentity {
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

enum class OpenFor { Reading, Update };

// Why open_regular_file gave nothing: the system refused (errno says why),
// or the name is something other than a regular file.
enum class OpenFault { None, System, NotRegular };

// Opens `path` (links followed) only when it names a regular file. A FIFO,
// a device or a folder is never opened for use, and nothing here waits for
// a writer or a device: the name is looked at first, and the open itself
// cannot block, so a file swapped in between is caught by a look at what
// was opened. The stream is unbuffered when opened for update, so that a
// failed write shows at the call that made it.
File open_regular_file(const std::string& path, OpenFor how, FileIdentity& id, OpenFault& fault);

// Opens something that is not a regular file (a FIFO, a device) for
// writing, without waiting: a FIFO with no reader is an error at once.
File open_for_writing_in_place(const std::string& path);

// True when the name (links followed) leads to something of any kind, a
// FIFO or a folder as well as a file; nothing is opened.
bool name_exists(const std::string& path);

// Any file that can be read, a pipe or a device too (which may wait for a
// writer): for inputs a user names, such as a script or "/dev/stdin".
File open_for_reading(const std::string& path);
// A file for writing from its start, created when missing and cut to
// nothing when there: for outputs that are renamed into place afterwards.
File open_for_writing(const std::string& path);

// Whether `path` still names the file `id` describes (on Windows, where an
// open file cannot be removed or replaced, always true).
bool path_names(const std::string& path, const FileIdentity& id);

// The current length of an open file; false when it cannot be told.
bool current_size(FILE* f, uint64_t& size);

bool seek_to(FILE* f, uint64_t offset);

// A read that ends early means the file became shorter than we measured it.
extern const char* const EndOfFileReason;

// Reads exactly `count` bytes; a short read is a fault, since every length
// was measured before.
bool read_exactly(FILE* from, unsigned char* to, size_t count, std::string& reason);

// What failed in a copy, and why, in words for the message.
struct CopyFault {
    bool reading = false;
    std::string reason;
};

// Copies exactly `count` bytes, adding to `written` every byte that reached
// `to`, also those of a write that failed part-way.
bool copy_bytes(FILE* from, FILE* to, uint64_t count, CopyFault& fault, uint64_t& written);

// A stream over the open descriptor `fd`, or nullptr with `fd` closed.
FILE* stream_over(int fd, const char* mode);

// A file that did not exist before (never a link or anything else already
// by that name), for writing; with OpenFor::Update it can be read back too.
// nullptr with errno set.
File create_new_file(const std::string& name, OpenFor how = OpenFor::Reading);

// Flushes, forces the bytes to disk and closes; only a file that passed all
// three may replace an old one. errno says why it failed.
bool finish_new_file(File& file);

// Flushes an open file and forces its bytes to disk; errno says why not.
bool sync_file(FILE* f);

// Standard streams carry bytes as they are (no '\n' turned into "\r\n").
void set_binary_mode(FILE* f);

// Whether a stream is a terminal (a person may be watching it).
bool is_terminal(FILE* f);

//-----------------------------------------------------------------------------
// [SECTION] Descriptors
//-----------------------------------------------------------------------------
// For files written at known places in single calls and synced one by one.
// Each returns false (or -1) with errno set.

// A new file, created exclusively: never through a link, a FIFO or anything
// else already by that name. Write-only.
int create_exclusive(const std::string& path);
// Opens for reading without following a link and without waiting on a
// FIFO; what was opened is for the caller to look at.
int open_reading_no_follow(const std::string& path);
bool descriptor_is_regular(int fd);
// The descriptor's file's length, or -1.
int64_t descriptor_size(int fd);
// Flushes the file's bytes to disk; with `data_only` its other metadata
// (times) may wait, its length may not.
bool sync_descriptor(int fd, bool data_only = false);
int close_descriptor(int fd);
// Writes every byte (again after an interrupted call).
bool write_all(int fd, const uint8_t* bytes, size_t size);
// Writes every byte at `at`.
bool write_all_at(int fd, const uint8_t* bytes, size_t size, uint64_t at);
// Bytes read, 0 at the end, -1 on failure.
int64_t read_some(int fd, uint8_t* into, size_t count);
int64_t read_at(int fd, uint8_t* into, size_t count, uint64_t at);
// Cuts the file to `length` bytes.
bool cut_descriptor(int fd, uint64_t length);
// The new file `fd` gets the permissions the user gave `target` (where the
// system has them).
void take_mode_of(int fd, const std::string& target);
// A new file of a unique name made from `pattern`, whose last six
// characters are "XXXXXX" and are replaced; the descriptor, or -1.
int create_unique_file(std::string& pattern);

uint64_t process_id();

//-----------------------------------------------------------------------------
// [SECTION] Names: kinds, renames, removals, folders
//-----------------------------------------------------------------------------

enum class NameKind : uint8_t { Missing, Regular, Other };

// What the name itself is, a link not followed (a link is Other).
NameKind name_kind_no_follow(const std::string& path);

// What the name leads to, links followed (a dangling link is Missing).
NameKind name_kind(const std::string& path);
// Whether the name itself is a symbolic link.
bool name_is_link(const std::string& path);

// Gives the file `from` the second name `to`, which must not exist (a
// system or file system without hard links says so: false, errno set).
bool link_new_name(const std::string& from, const std::string& to);

// Reads a regular file whole by name, links not followed, opened without
// waiting; false for anything else, or when it is larger than `most`.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, uint64_t most);

// Renames `from` over `to`, replacing it. errno says why not.
bool rename_over(const std::string& from, const std::string& to);

bool remove_name(const std::string& path);

// Gives `from` the name `to` only when nothing has that name (the rename
// never replaces). errno is EEXIST when something does.
bool rename_no_replace(const std::string& from, const std::string& to);

// The file a name leads to: while the last component is a link, its target
// (taken relative to the link's folder), at most MostLinksFollowed of them;
// the name itself when it is no link. Folders on the way are left as they
// are: a file's neighbours are the same through either.
constexpr int MostLinksFollowed = 40;
std::string final_target(const std::string& path);

// The absolute path `path` leads to, every link resolved, without "." or
// ".." (what a save through a link writes); empty when it leads nowhere.
std::string resolved_path(const std::string& path);

// Makes the names in the folder of `path` (its last component left off)
// durable. A file system that cannot sync a folder says so with EINVAL; its
// renames need nothing more. On Windows a rename is durable once it
// returns.
bool sync_folder_of(const std::string& path);

//-----------------------------------------------------------------------------
// [SECTION] Durable writes
//-----------------------------------------------------------------------------
// A file replaced so that a crash at any instant leaves the old content or
// the new, whole: a temporary beside the target (never a link or a FIFO or
// anything else by that name), written, synced, renamed over the target,
// and the folder synced so that the rename survives a power cut.

// A name beside `path` that no file had when it was drawn: `path` with
// TemporaryInfix and TemporaryTokenDigits hex digits of a fresh token behind
// it. The save record accepts only temporaries of this shape.
constexpr char TemporaryInfix[] = ".tmp-";
constexpr size_t TemporaryTokenDigits = 16;
std::string fresh_temporary_name(const std::string& path);

// The step a durable write failed at.
enum class DurableStep : uint8_t { None, Create, Write, Replace };

struct DurableFault {
    DurableStep step = DurableStep::None;
    int error = 0;          // errno of the call that failed (0: the content writer's own failure)
    std::string temporary;  // the temporary's name
};

// Writes `target` whole through `write_content`, which puts the content on
// the stream and returns false to give up. True once the target holds it
// and the rename is durable; false with `fault` set, and then the target is
// as it was and the temporary is gone.
bool write_file_durably(const std::string& target, const std::function<bool(FILE*)>& write_content,
                        DurableFault& fault);

// Forces the bytes of the files `paths` names (regular files this run wrote
// and closed) to disk as one batch, before they are renamed into place: on
// Linux one flush of the file system that holds them (syncfs), which costs
// about what one file's sync does, instead of a journal commit per file;
// elsewhere each file in turn. False with errno set.
bool sync_written_files(const std::vector<std::string>& paths);

// Writes `bytes` to a new file created exclusively at `path` (nothing by
// that name is replaced), syncs it and closes it. False with errno set; a
// file it created is removed again.
bool write_new_file_durably(const std::string& path, const uint8_t* bytes, size_t size);

//-----------------------------------------------------------------------------
// [SECTION] The folder lock and locked files
//-----------------------------------------------------------------------------
// The lock belongs to an open descriptor of the folder and dies with the
// process, however it ends: nothing is left behind to go stale. Windows has
// no such lock on a folder.

enum class FolderLock : uint8_t {
    Locked,       // `handle` holds it now
    Busy,         // another holder has it
    Unavailable,  // no lock on this system, or the folder cannot be opened
};

FolderLock lock_folder(const std::string& folder, int& handle);
// Lets go of a lock lock_folder() took.
void unlock_folder(int handle);

// A file that only this run writes while it holds it: locked while open
// (Windows: opened denying other writers).
enum class LockedOpen : uint8_t { Held, NotFound, NotOurs, InUse, Failed };

// Creates `name` exclusively for reading and writing, locked; -1 when it
// cannot be (a file created but not locked is removed again).
int create_locked_file(const std::string& name);
// Opens an existing regular file (a link, FIFO, device or folder is NotOurs,
// and never waited on) for reading and writing, locked.
LockedOpen open_locked_file(const std::string& name, int& fd);
// Gives the held file `from` the name `to`, syncing the folder; `fd` holds
// the file under its new name afterwards (-1 when it could not be).
bool rename_locked_file(int& fd, const std::string& from, const std::string& to);
// Removes the held file's name and closes it. False when the name could not
// be removed (POSIX: `fd` then stays open).
bool remove_locked_file(int fd, const std::string& name);

//-----------------------------------------------------------------------------
// [SECTION] Reader and writer locks
//-----------------------------------------------------------------------------
// One lock per thing the programs share (a folder's message pair, a ROM):
// readers hold it shared, a writer alone. It lives on a small file of its
// own beside what it guards (a lock on the thing itself would go with any
// other descriptor of it this process closes, and the message files are
// replaced by renames), whose one line says it is ours:
// LockFileTag. The system lets go of every lock when its process ends,
// however it ends, so a lock file a killed run left behind never blocks:
// it is an ordinary file whose next holder takes it over.
//
// POSIX: fcntl() record locks on the whole file, which also tell who holds
// them (F_GETLK). The last holder to let go removes the file while it still
// holds it alone, and every taker checks after its lock that the name still
// leads to the file it locked, so a removed file is never held by one run
// while another holds its successor. A process keeps one descriptor per
// lock file (fcntl's locks go with the first close of any).
// Windows: LockFileEx() on a byte far past the file's content; a writer
// puts its process id in the content for the others to tell. The file
// stays (an open file cannot be removed there).

// The lock file's content, one line.
inline constexpr char LockFileTag[] = "inkwright lock: held by the programs that use the file beside it\n";
// How long a run waits for a lock another program holds before it gives
// up: long enough for any save or inject to finish, short enough that a
// script never seems to hang.
constexpr unsigned LockWaitMilliseconds = 5000;
// How often it looks again while it waits.
constexpr unsigned LockRetryMilliseconds = 20;

enum class LockMode : uint8_t { Shared, Exclusive };

enum class LockOutcome : uint8_t {
    Held,      // the lock is this run's now
    Busy,      // another program held it all the time waited: holder_pid, holder_writes say who
    NotOurs,   // a link, FIFO, folder or a file of other content stands at the lock's name
    Unusable,  // the lock file could not be made or opened (errno in `error`): e.g. a read-only folder
};

struct HeldLock {
    int fd = -1;
    std::string path;  // the lock file's name
    LockMode mode = LockMode::Shared;
};

struct LockResult {
    LockOutcome outcome = LockOutcome::Unusable;
    uint64_t holder_pid = 0;     // Busy: a process that holds it (0: the system cannot tell)
    bool holder_writes = false;  // Busy: that process holds it to write
    int error = 0;               // Unusable: errno
};

// Takes the lock whose file is `lock_path` in `mode`, waiting up to
// `wait_ms` for the holders of a conflicting lock to let go.
LockResult take_lock(const std::string& lock_path, LockMode mode, unsigned wait_ms, HeldLock& held);
// Lets go; the last holder removes the lock file (POSIX).
void release_lock(HeldLock& held);

//-----------------------------------------------------------------------------
// [SECTION] Console, environment, time
//-----------------------------------------------------------------------------

// Reads what standard input has (again after an interrupted call): bytes
// read, 0 at its end, -1 on failure.
int64_t read_standard_input(char* into, size_t count);
// One key press on the terminal that is standard input, without Return; the
// terminal's settings as they were afterwards, also when a signal ends the
// wait. Does nothing when standard input is no terminal.
void wait_for_key_on_terminal();
// Runs the command interpreter's own "pause" where it has one (true);
// false where the caller prompts and waits itself.
bool run_pause_command();

// The program's arguments in UTF-8, the program's name first. On Windows
// they are taken again from the wide command line: argv holds them in the
// local code page, where a name beyond it is lost.
std::vector<std::string> program_arguments(int argc, char** argv);

void set_environment(const char* name, const char* value);
void unset_environment(const char* name);

// The desktop's SDL video driver, to be tried alone when the user chose
// none, or nullptr where the system's own is always there.
const char* desktop_video_driver();

// The local time now; false when it cannot be told.
bool local_time_now(std::tm& out);

// Standard error (the descriptor, so also what a library writes there
// itself) sent to a scratch file from begin to end; end puts standard
// error back and returns what was written meanwhile. Where the system
// cannot (or, on Windows, where no library of ours writes there unasked)
// the capture holds nothing and the writes go where they always went.
struct StderrCapture {
    int saved = -1;        // standard error's descriptor before the capture
    FILE* file = nullptr;  // what was written meanwhile
};
StderrCapture begin_stderr_capture();
std::string end_stderr_capture(StderrCapture& capture);

//-----------------------------------------------------------------------------
// [SECTION] Memory and disk space hints
//-----------------------------------------------------------------------------

// Asks for large pages behind [start, start + size) where the system has
// them on request; nothing otherwise.
void advise_large_pages(void* start, size_t size);

// Reserves the blocks for [offset, offset + size) of an open file, so that
// a later write there cannot fail for lack of space. 0 when done or when
// the file system cannot reserve; otherwise the errno value.
int reserve_file_space(FILE* f, uint64_t offset, uint64_t size);

//-----------------------------------------------------------------------------
// [SECTION] Starting a program
//-----------------------------------------------------------------------------

// Starts `program` (the copy beside our own executable first, else the one
// on PATH) with `arguments` exactly as given, each as one argument, no
// command interpreter in between, and waits for it. False when it could not
// be started; its exit status is not looked at.
bool run_program(const char* program, const std::vector<std::string>& arguments);
// The full path of the running program's own file, empty where the system
// cannot tell.
std::string own_program_path();

// Starts this very executable again with `arguments` (argv[1] on), without
// waiting for it: a worker on part of a job. Its process id, or
// NoProgram when it could not be started (or where the system gives no
// way to name our own executable), and the caller does that part itself.
constexpr int64_t NoProgram = -1;
// The processors this machine has (1 when it cannot tell).
unsigned processor_count();
int64_t start_own_program(const std::vector<std::string>& arguments);
// Waits for a program start_own_program started: its exit code, or -1 when
// it ended by a signal or could not be waited for.
int wait_program(int64_t id);
