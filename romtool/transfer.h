// transfer.h - Extract and Inject: moving the message table and the message
// data between a ROM image and the two message files. helper and inktool
// run exactly this code; they differ only in how a question is settled (an
// answer typed on the console, or an option given up front) and in where
// their lines go.
//
// A run goes in phases, and only the last one writes:
//   1. open_rom: the ROM (for update, or for reading where only Extract
//      runs), its first byte and the two words.
//   2. check_extract_run, or open_message_files and check_inject_run: every
//      refusal, each with its own exit code and its line in `message`.
//   3. extract_question / inject_question: what the run must have settled
//      before it writes; the caller asks, or looks at its option.
//   4. perform_extract / perform_inject: the writes, all or nothing.
//   5. close_rom.
// Every function that returns an exit code leaves, when it is not ExitDone,
// the line that explains it in `message`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "n64crc.h"
#include "platform.h"
#include "romcheck.h"
#include "store/durable.h"


constexpr const char* ExtractedLine = "The files were successfully extracted!";
constexpr const char* InjectedLine = "The files were successfully injected!";
constexpr const char* NotReplacedLine = "The files were not replaced.";
constexpr const char* RomUnchangedLine = "The ROM was not changed.";

// What a run must have settled before its writes.
enum class Question {
    None,
    ReplaceFiles,  // Extract: a message file exists already
    GrowOverData,  // Inject: the data would overwrite bytes past the old end that are not all zero
};

// One place an injection writes, with the bytes it held before and how many
// of them have been overwritten so far.
struct RomRegion {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::vector<unsigned char> old_bytes;
    uint64_t written = 0;
};

// In the order of the writes. The freed region is the old data's tail past
// the new data's rounded end, set to zero when the set shrank, or, when the
// data grows over other data, the bytes from the data's end to its rounded
// end, set to zero so that no foreign tail is extracted again; the checksum
// words are written only where the checksum is updated in-process.
enum RegionIndex { EndWordRegion, TableRegion, DataRegion, FreedRegion, ChecksumRegion, RegionCount };

struct RomTransfer {
    // Given by the caller.
    std::string rom_path;                // as the user gave it
    bool writer = false;                 // Inject: finishes an interrupted injection (rollback.h)
    std::string table_path = TableFileName;
    std::string data_path = DataFileName;
    std::string folder;                  // where they lie (empty: the working folder)

    // Found by the phases.
    File rom;
    FileIdentity rom_id;  // which file was opened and how long, to notice one put in its place
    ByteOrder order = ByteOrder::Unknown;
    uint8_t first_byte = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    File table;
    File data;
    uint64_t table_size = 0;
    uint64_t data_size = 0;
    uint64_t new_end = 0;             // Inject: start + the rounded data size
    uint64_t growth_over_data = 0;    // Inject: how many bytes of other data the data file overwrites, else 0
    uint64_t other_data_at = 0;       // Inject: the first non-zero byte at or past the old end, or the
                                      // region's limit (the table above it, or the ROM's end)
    std::array<RomRegion, RegionCount> regions;
    Checksum checksum{};              // Inject with the checksum: the words written
    const ChipInfo* chip = nullptr;

    std::string message;    // the line of the last refusal or failure
    std::string recovered;  // open_rom: the line of a rollback it made, else empty
    int refused_with = ExitRomInaccessible;  // open_rom: the exit code when it gave false
};

// Where the two files lie: `dir`/name, or the bare name for an empty `dir`.
void set_message_folder(RomTransfer& t, const std::string& dir);

// Run before either file is read or written: a save or an extraction that
// an earlier run left unfinished in the folder is completed or rolled back
// (store/durable.h). The caller prints the line; Failed means the files
// must not be used.
UnfinishedSave finish_message_folder(const RomTransfer& t);

// False, with the inaccessible line in `message`, when the ROM cannot be
// opened as `how` asks or is not a regular file, or its words cannot be read.
// Before anything else it looks for the rollback file of an interrupted
// injection into this ROM (rollback.h). A writer rolls the ROM back when the
// file fits it, leaving the line that says so in `recovered`; a reader reads
// nothing of it then (ExitInjectUnfinished in `refused_with`). A file made
// for another image stops both (ExitRollbackForeign); one that cannot be
// applied makes the ROM inaccessible.
bool open_rom(RomTransfer& t, OpenFor how);

// Extract
int check_extract_run(RomTransfer& t);
Question extract_question(const RomTransfer& t);
int perform_extract(RomTransfer& t);

// Inject
int open_message_files(RomTransfer& t);
int check_inject_run(RomTransfer& t);
Question inject_question(const RomTransfer& t);
int perform_inject(RomTransfer& t, bool update_checksum);

// Closes the ROM; a close that fails after an injection is a failure.
int close_rom(RomTransfer& t, bool injected);

// The line an injection that grew past the old end adds after its success
// line (empty when it did not grow). Over other data it gives the number of
// bytes overwritten, the same figure and words as growth_over_data_line.
std::string growth_line(const RomTransfer& t);

// The line that comes before the question about growing over other data,
// and after the room report of a set that does not fit: "N bytes ... would
// be overwritten", N counted to the data's rounded end.
std::string growth_over_data_line(const RomTransfer& t);

// The message region's room, after check_inject_run: one line with the
// data's size and the bytes free after it before other data; when the set
// is over, by how much, and the messages that grew most against the ROM's
// own set, a line each. For that list it reads the ROM's table and the
// table file (and puts the file back at its start for perform_inject).
constexpr size_t MostGrownShown = 10;
std::vector<std::string> room_lines(RomTransfer& t);
