// journal.h - the recovery journal: while the editor runs on a folder's two
// message files, every change to the message data and the table reaches a
// recovery file beside them (".mm_recovery") in the pass that made it, so a
// crash, a kill or a power cut loses at most the change being written. The
// next run on the same files puts the changes back into memory; the files on
// disk change only at quit, as always, and a quit that saved them removes
// the recovery file.
//
// The file is a header that ties it to the files it was made from (the size
// and a hash of each), then one record per pass that changed something: the
// change record's operations (change.h), its sequence number, the data's
// length afterwards and a checksum. Records are only ever appended, each
// synced to the disk before the pass goes on, so after a crash the file
// holds every record whole up to the last one synced, and at most one torn
// record after them, which its checksum gives away. The file comes into
// being whole (header and first record written to a temporary name, synced,
// then renamed), so a run that changes nothing leaves no trace, and a
// recovery file always has its header.
//
// Failures never stop the editing: when the recovery file cannot be written
// the journal stops (the record that failed is cut off again, so the file
// still holds the session up to the change before) and the window says that
// crash recovery is off.
//
// Index
//   [SECTION] Names and sizes
//   [SECTION] The journal's state
//   [SECTION] The run's steps
//   [SECTION] The file's bytes (tests and fuzzing use these directly)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "change.h"

//-----------------------------------------------------------------------------
// [SECTION] Names and sizes
//-----------------------------------------------------------------------------

extern const char JournalFileName[];       // ".mm_recovery"
// Written whole under this name, then renamed to JournalFileName.
extern const char JournalTempFileName[];   // ".mm_recovery.tmp"
// A recovery file that is not applied, or not whole, is kept under its name
// with one of these and the time it was set aside behind it, for example
// ".mm_recovery.stale-20261214-101500".
extern const char JournalStaleSuffix[];    // ".stale-": made from other files
extern const char JournalDamagedSuffix[];  // ".damaged-": unreadable or damaged
extern const char JournalTooLargeSuffix[]; // ".too-large-": would make data the loader refuses

constexpr uint32_t JournalHeaderSize = 40;
// Bytes of a record around its operations: the size, sequence, data length
// and operation count in front, the checksum behind.
constexpr uint32_t JournalRecordOverhead = 20;
// Bytes of one operation before its own bytes: kind, position, count, shift.
constexpr uint32_t JournalOpSize = 13;
// A recovery file is read whole at start-up; one larger than this is not
// ours (a session would need millions of changes to reach it). Only its
// first MaxJournalSize bytes are read, so the rest counts as damage.
constexpr uint64_t MaxJournalSize = 256u << 20;

//-----------------------------------------------------------------------------
// [SECTION] The journal's state
//-----------------------------------------------------------------------------

// What the save-state label's place says about the journal, while the box
// holds nothing uncommitted.
enum class JournalNotice : uint8_t {
    None,
    Recovered,        // the last session's work is back in memory
    RecoveredInPart,  // the file was damaged: every whole record before the damage applied
    SetAside,         // the file belonged to other files, or was unreadable: set aside, nothing applied
    Off,              // this run's changes are not journaled: the file cannot be written or is in use
};

// The two files a recovery file was made from.
struct JournalBase {
    uint32_t table_size = 0;
    uint32_t data_size = 0;
    uint64_t table_hash = 0;
    uint64_t data_hash = 0;
};

struct Journal {
    bool enabled = false;      // this run works on files of its own and journals
    bool off = false;          // stopped for the rest of the run (or until a save)
    int fd = -1;               // the recovery file, held (and locked) from its creation on
    uint64_t length = 0;       // bytes of the file that are header and whole records
    uint32_t sequence = 0;     // the next record's number
    JournalBase base;          // what the files on disk hold
    ChangeRecord pending;      // the changes of the current pass
    // Shown from start-up until the first change of the run.
    JournalNotice startup_notice = JournalNotice::None;
    // Where a recovery file that was not taken over went (empty: nowhere).
    std::string set_aside_as;
};
extern Journal journal;

//-----------------------------------------------------------------------------
// [SECTION] The run's steps
//-----------------------------------------------------------------------------

// Start-up, right after load_message_files(): when the run has files of its
// own, applies a recovery file that belongs to them, sets aside one that
// does not, and starts journaling. A run on the default content does nothing
// here and never touches a recovery file.
void journal_start();
// Once per pass, after the reload step: makes the pass's changes durable.
void journal_flush();
// Right before a save: the journal's successor, a header of the files the
// save writes and no record, goes under the temporary name. A run killed
// after the save's commit point, before journal_saved(), leaves it beside the
// recovery file; the next start then sees that the recovery file's changes
// are in the saved files, and removes both without a word.
void journal_saving();
// After a save that put the buffers on disk: the recovery file goes, and
// journaling starts afresh from the saved files.
void journal_saved();
// After a save that failed: the successor goes (the recovery file still
// holds what the files on disk lack).
void journal_save_failed();
// Whether the two files on disk differ (in size or hash) from the ones this
// run loaded or last saved: another program wrote them meanwhile. A name
// that holds no readable file counts as changed.
bool journal_files_changed_on_disk();
// Keeps the two files on disk under new names of their own (linked, or
// copied and synced), before a save replaces them. Returns the names, "A and
// B", or "" when they could not both be kept.
std::string journal_keep_files_on_disk();
// Shutdown, or a start-up that fails: lets go of the recovery file, which
// stays where it is.
void journal_close();

// What to show in the save-state label's place when the box holds nothing
// uncommitted: the start-up notice until the first change, after that Off
// while the journal is stopped, else None (the label itself).
JournalNotice journal_notice();
// The first change of the run: the start-up notice has been seen.
void journal_dismiss_notice();

//-----------------------------------------------------------------------------
// [SECTION] The file's bytes (tests and fuzzing use these directly)
//-----------------------------------------------------------------------------

uint32_t journal_checksum(const uint8_t* bytes, size_t count);   // CRC-32
uint64_t journal_hash(const uint8_t* bytes, size_t count);       // FNV-1a, 64 bits
// The base of the store's buffers as they stand.
JournalBase journal_base_of_store();

std::vector<uint8_t> encode_journal_header(const JournalBase& base);
// A whole header's base; false for anything else.
bool decode_journal_header(const uint8_t* bytes, size_t size, JournalBase& base);
// Whether `base` names the store's buffers as they stand.
bool journal_base_is_store(const JournalBase& base);
// Whether bytes begin as every recovery file does (all of its tag, or all
// the file has of it, for one cut off the instant it was made): only such a
// file is ours to remove.
bool begins_as_journal(const uint8_t* bytes, size_t size);
// Appends one record to `out`.
void encode_journal_record(const ChangeRecord& record, uint32_t sequence, uint32_t data_length_after,
                           std::vector<uint8_t>& out);

struct JournalReplay {
    enum Verdict : uint8_t {
        Belongs,     // the header names the store's buffers; its records were applied
        OtherFiles,  // a whole header made from other files: nothing applied
        Unreadable,  // no whole header: nothing applied
        // A whole record would make the data larger than MaxMessageFileSize,
        // so the files saved from it would not load: nothing applied.
        TooLarge,
    };
    Verdict verdict = Unreadable;
    uint32_t records = 0;       // whole records applied, in order
    uint64_t whole_length = 0;  // the header and those records
    bool damaged = false;       // bytes after them that do not make a whole record that applies
};
// Applies a recovery file's records, in order, to the store's buffers, which
// hold the content of the two files. Every whole record's data length is
// looked at first: one past the loader's limit applies none (TooLarge).
// Stops at the first record that is not
// whole (cut short, a wrong checksum or sequence number, operations that do
// not fit the buffers, a data length that does not match), leaving the
// buffers as the records before it made them. Records nothing.
JournalReplay replay_journal(const uint8_t* bytes, size_t size);
