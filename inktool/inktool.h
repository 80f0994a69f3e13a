// inktool.h - what inktool's commands share, whichever file they live in:
// exit codes, the command line, and reading and writing the message files
// and output files (all defined in inktool.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "romtool/romcheck.h"

struct MessageSet;
enum class ConflictSettling;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// inktool's exit codes, each listed once here. extract and inject end with
// helper's codes (romtool/romcheck.h), which the other commands share where
// they mean the same:
//   0 done (ExitOk, helper's ExitDone);
//   1 check found problems, or the script or PO file has errors
//     (ExitProblems); for extract and inject, the ROM could not be opened,
//     for the patch commands an input (ExitRomInaccessible);
//   2 an output exists and --force was not given (ExitDeclined);
//   3 a file could not be read or written: a message file missing, not a
//     regular file or unreadable, a script, a PO file, an output (ExitFiles,
//     which is helper's ExitFilesMissing: one meaning in both programs);
//   4 to 13 extract's and inject's findings about the ROM (romcheck.h);
//   14 to 19 to-z64's and the patch commands' own (below);
//   20 a command that only reads a ROM found an injection into it
//     unfinished (ExitInjectUnfinished), 21 the ROM's rollback file was made
//     for another image (ExitRollbackForeign): both leave ROM and file alone;
//   64 the command line is wrong (ExitUsage: 2 is taken by helper's code,
//     so a wrong command line gets the conventional EX_USAGE).
constexpr int ExitOk = ExitDone;
constexpr int ExitProblems = 1;
constexpr int ExitUsage = 64;
constexpr int ExitFiles = ExitFilesMissing;
constexpr int ExitImageLength = 14;     // to-z64: not a whole number of the order's words
constexpr int ExitConvertFailed = 15;   // to-z64: IN could not be read or OUT written
constexpr int ExitNotAPatch = 16;       // not a BPS patch, or a damaged one
constexpr int ExitWrongRom = 17;        // the ROM is not the one the patch is for
constexpr int ExitAlreadyPatched = 18;  // the ROM is the patch's result already
constexpr int ExitPatchWrite = 19;      // OUT could not be written

// Prints the fault and the command's usage; returns ExitUsage.
int usage_error(const std::string& what, const char* usage);

// The options the commands share; each command says which it takes.
struct Arguments {
    std::vector<std::string> operands;
    std::string dir = ".";
    std::string output;
    std::string source;
    std::string rom;
    std::string previews;   // po-export: the folder of inktool preview's images
    bool help = false;
    bool force = false;
    bool allow_growth = false;
    bool strict = false;   // lines that do not fit their box are errors
    bool fold = false;     // typographic characters become the font's nearest
    ConflictSettling settle{};   // import: --take-script or --keep-folder (None: neither)
};

enum OptionSet : unsigned {
    TakesDir = 1, TakesOutput = 2, TakesForce = 4, TakesGrowth = 8, TakesSource = 16, TakesStrict = 32, TakesFold = 64,
    TakesRom = 128, TakesPreviews = 256, TakesSettling = 512
};

// Parses argv after the command's name. Returns an empty string or the fault.
std::string parse_arguments(int argc, char** argv, unsigned takes, Arguments& a);

// A command's own start: its options, --help, its number of operands.
// Returns GoOn, or the exit code when the command is done already.
constexpr int GoOn = -1;
int read_command_line(int argc, char** argv, unsigned takes, const char* usage, size_t operands,
                      const char* operand_fault, Arguments& a);

// "record N (id XXXX)"
std::string record_text(uint32_t index, uint16_t id);

// Reads a whole stream or file; false with the reason in `why`.
bool read_stream(std::FILE* f, Bytes& out, std::string& why);
bool read_file(const std::string& path, Bytes& out, std::string& why);

// Names are UTF-8 on every system. On Windows fs::path reads a narrow string
// in the local code page, so a path is made from UTF-8 and read back as
// UTF-8 here, and files are opened through os/ (the wide calls there).
inline fs::path utf8_path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }
inline std::string utf8_name(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

struct MessageFiles {
    fs::path dir;
    Bytes table;
    Bytes data;
};

// Reads both message files of `dir`; prints why not and returns false.
// A run that holds the folder alone (a writer) finishes a save a killed run
// left first; any other reads under the folder's shared lock, finishes
// nothing, and reads no pair a save left part old, part new.
bool read_message_files(const std::string& dir, MessageFiles& files);

// Takes the lock of `dir`'s pair, or of a ROM, for the rest of the run
// (store/durable.h: readers shared, a writer alone); false, with the line
// why not, when another program held it all the time waited.
bool lock_message_folder(const std::string& dir, LockMode mode);
bool lock_rom(const std::string& rom, LockMode mode);

// The editor loads no table without a whole record, and neither does
// inktool: false, with the reason printed, for such a table.
bool has_a_record(const MessageFiles& files);

// What a command writes: a script, written straight from its set, or bytes.
struct OutputContent {
    const MessageSet* set = nullptr;
    std::string_view bytes;
};

// An output's name and what stands there. Nothing is ever replaced but a
// regular file the user named (with --force), or the regular file a link
// names (the link stays); a link that leads nowhere counts as existing and
// is never replaced by a file.
enum class OutputPlace : uint8_t { NewFile, ReplaceFile, InPlace };
struct OutputClaim {
    OutputPlace place = OutputPlace::NewFile;
    std::string path;  // the name written: a link's own file, links resolved
};
// Exit code for an output that exists and --force was not given (the one
// extract and the patch commands give).
constexpr int ExitOutputExists = ExitDeclined;
// Looks at `path` before anything is written. `in_place` lets a FIFO or a
// device (or a link to one) be written into. Prints why not and returns
// ExitOutputExists, or `refused` (a folder, a device where none is taken, a
// link that leads nowhere); ExitOk to go on.
int claim_output(const std::string& path, bool force, bool in_place, int refused, OutputClaim& claim);

// Removes the temporaries that killed runs of a command left beside
// `written` (its name + TemporaryInfix + the token's digits): only regular
// files, never through a link, and only those whose bytes are the start of
// what `written` holds now, which the killed run was writing. Anything else
// of such a name is a user's and stays.
void remove_own_temporaries(const std::string& written);

// Errors and warnings are listed up to this many of each kind; the rest are
// counted on one line.
constexpr size_t MaxListedOfAKind = 50;
// Prints `line` (with its "\n") on `to` while `shown` is below
// MaxListedOfAKind; counts it either way.
struct ListedLines {
    size_t shown = 0;
    size_t total = 0;
};
void list_line(ListedLines& list, const std::string& line, std::FILE* to = stderr);
// "WHERE: and N more WHAT" once, when lines were held back.
void end_list(const ListedLines& list, const std::string& where, const char* what, std::FILE* to = stderr);

// Writes to standard output (path empty or "-"), or to `path`, which
// claim_output has looked at (in place allowed) and resolved. A regular file (or a
// new one) is written through a temporary file beside it, renamed over it
// once every byte is written; anything else (a device, a pipe) is written
// in place, as it cannot be replaced.
bool write_output(const std::string& path, const OutputContent& content);

// Both files through the store's save: written to temporary files beside
// the old ones, renamed into place only when both are whole, in `dir`.
bool save_in_folder(const fs::path& dir, const Bytes& table, const Bytes& data);
// False, with a line on standard error, when a running editor holds `dir`
// (its quit would overwrite what a command writes) and `force` is not
// given, or when the folder's lock cannot be had alone; true holding it.
bool folder_free_for_writing(const std::string& dir, bool force);

// An import's end: `table` and `data` laid out from `set` replace the files
// read (nothing is written when no byte changes). What it did goes to
// `saved`; false when the files could not be written.
struct ImportedSet {
    uint32_t changed = 0;   // messages that differ from the files read
    bool same = false;      // every byte as it was: nothing written
    size_t new_size = 0;    // of the data
};
// The lines of the set's messages that do not fit their box, one line each
// on standard error: a warning, or an error with `strict`. `file` names a
// script whose lines the records carry ("FILE:LINE: "); without one, the
// record and its id stand first. Returns their number.
uint32_t report_unfit_lines(const MessageSet& set, const std::string& file, bool strict);

// "; 3 lines do not fit their box" for a summary line ("" for none).
std::string unfit_summary(uint32_t count);
// "; 4 typographic characters folded" ("" for none).
std::string folded_summary(uint32_t count);
// "; 2 translations replaced messages changed in the folder since the
// export" (po-import's and xliff-import's; "" for none).
std::string changed_since_summary(uint32_t count);

bool save_imported_set(const MessageFiles& files, const MessageSet& set, Bytes& table, Bytes& data,
                       ImportedSet& saved);

// inktool names [tags|sounds|characters] (names.cpp).
int command_names(int argc, char** argv);

// inktool review FILE.csv [--dir DIR] (review.cpp).
int command_review(int argc, char** argv);
