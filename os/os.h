// os.h - everything Inkwright asks of the operating system, in one place:
// files (opened only when they are regular files, and never blocking on
// anything else), their sizes and identities, new files created exclusively,
// syncing files and folders, renames and removals, the durable write that
// replaces a file whole, the lock that gives a folder one writer, the
// console, the environment and starting another program.
//
// This is the only code with a system's conditionals in it: everything
// above calls these functions the same way on every system, and each says
// here what it does where the system has no such thing.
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

// Renames `from` over `to`, replacing it. errno says why not.
bool rename_over(const std::string& from, const std::string& to);

bool remove_name(const std::string& path);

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

void set_environment(const char* name, const char* value);
void unset_environment(const char* name);

// The desktop's SDL video driver, to be tried alone when the user chose
// none, or nullptr where the system's own is always there.
const char* desktop_video_driver();

// The local time now; false when it cannot be told.
bool local_time_now(std::tm& out);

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
