// platform.h - what the console tools ask of the system: files (opened only
// when they are regular files, and never blocking on anything else), their
// sizes and identities, copies, new files that replace old ones whole,
// console input with the pause, and starting the checksum tool.
//
// helper, rn64crc and inktool share it; everything they decide without the
// system is in romcheck.h and n64crc.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

//-----------------------------------------------------------------------------
// Files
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

// True when the name (links followed) leads to something of any kind, a
// FIFO or a folder as well as a file; nothing is opened.
bool name_exists(const std::string& path);

// Whether `path` still names the file `id` describes (on Windows, where an
// open file cannot be removed or replaced, always true).
bool path_names(const std::string& path, const FileIdentity& id);

// The current length of an open file; false when it cannot be told.
bool current_size(FILE* f, uint64_t& size);

std::string error_text(int error);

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

// A file that did not exist before, for writing.
File create_new_file(const std::string& name);

// Flushes, forces the bytes to disk and closes; only a file that passed all
// three may replace an old one. errno says why it failed.
bool finish_new_file(File& file);

// Flushes an open file and forces its bytes to disk; errno says why not.
bool sync_file(FILE* f);

// Forcing the folder that holds a path to disk (so that a name created or
// removed there survives a power cut) is the store's sync_folder_of, the one
// the two files' commit uses.

// Renames `from` over `to`, replacing it.
bool replace_file(const std::string& from, const std::string& to);

// A name beside `name` (so the rename never crosses file systems) that no
// other run of ours uses at the same time.
std::string temporary_name(const std::string& name);

//-----------------------------------------------------------------------------
// Console: answers and the pause
//-----------------------------------------------------------------------------

// One answer: skips white space, then takes everything up to the next white
// space or the end of input (empty at the end of input).
std::string read_token();

// Waits for one key press before the program ends (the command
// interpreter's "pause" where there is one).
void pause_before_exit();

//-----------------------------------------------------------------------------
// The checksum tool
//-----------------------------------------------------------------------------

extern const char* const ChecksumToolName;

// Starts rn64crc with the ROM path as one argument and "-u", and waits for
// it; false when it could not be started. Its exit status is not looked at.
bool run_checksum_tool(const std::string& rom_path);
