// durable.h - putting new files in place so that a crash at any instant
// leaves either every old file or every new one, never a mix: the message
// files at the editor's quit, inktool's import and po-import, and the
// extract of helper and inktool all go through commit_new_files(). A single
// file is written durably by os/os.h's write_file_durably().
//
// It works like a database's commit. A save record (".mm_save") is created
// in the folder first, naming every temporary file the save will use; the
// temporary files are then created exclusively, written whole and synced;
// the record is marked committed and synced: from that instant the save
// counts as done. The temporary files are renamed over the targets, and the
// record goes. A start of any program that finds a record finishes the save
// before it reads anything: a record not yet committed is rolled back (its
// temporary files go, the targets were never touched), a committed one is
// completed (the renames not yet made are made).
//
// The save creates every name it uses, and removes or replaces nothing but
// those names and the targets themselves: a user's "mm_table.tmp" or
// "mm_message_data_static.old", a folder, a link or a FIFO of such a name
// stays as it was. Temporary names carry a token drawn for each save, e.g.
// "mm_table.tmp-5c1e0a9b3f7d2e64".
//
// Index
//   [SECTION] Names
//   [SECTION] Committing new files
//   [SECTION] Finishing a save found unfinished
//   [SECTION] One writer per folder
//   [SECTION] Readers and writers of a folder or a ROM
//   [SECTION] Durable writes (the file writes themselves are os/os.h's)
//   [SECTION] The save record's bytes (tests and fuzzing use these directly)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "os/os.h"

//-----------------------------------------------------------------------------
// [SECTION] Names
//-----------------------------------------------------------------------------

extern const char SaveRecordFileName[];  // ".mm_save"
// A record larger than this is not one of ours.
constexpr size_t MaxSaveRecordSize = 64 * 1024;
// Files one commit puts in place at most (the message pair needs two).
constexpr size_t MaxCommitFiles = 4;

// `name` inside `folder` (an empty folder: the working folder). An absolute
// name stays as it is.
std::string path_in_folder(const std::string& folder, const std::string& name);

//-----------------------------------------------------------------------------
// [SECTION] Committing new files
//-----------------------------------------------------------------------------

struct NewFile {
    std::string name;      // the target, relative to the folder or absolute
    const uint8_t* bytes;  // its new content
    size_t size;
};

// The step a commit failed at.
enum class CommitStep : uint8_t {
    None,
    Finish,   // a save found unfinished could not be finished first
    Record,   // the save record's name is taken by something else, or its commit byte failed
    Create,   // creating the record or a temporary file (files[file]; file 0 for the record)
    Write,    // writing or syncing the record or a temporary file (likewise)
    Replace,  // a rename over a target (files[file]): the record stays
};

struct CommitFault {
    CommitStep step = CommitStep::None;
    size_t file = 0;         // the file of a Create, Write or Replace
    int error = 0;           // errno of the first call that failed
    bool not_a_file = false; // a folder, FIFO or the like, or a file no save made, stands at the record's name
    // The commit point was passed and a rename failed: the record and the
    // temporary files stay, and the next start of any program (or the next
    // commit in this folder) completes the save.
    bool pending = false;
};

// Puts `count` files in place as one step. True when every target holds its
// new bytes; false with `fault` set otherwise, and then every target is as
// before (unless fault.pending) and every name the commit created is gone.
// A record left unfinished in the folder by an earlier run is finished first.
bool commit_new_files(const std::string& folder, const NewFile* files, size_t count, CommitFault& fault);

//-----------------------------------------------------------------------------
// [SECTION] Finishing a save found unfinished
//-----------------------------------------------------------------------------

enum class Unfinished : uint8_t {
    None,        // no save record in the folder
    Completed,   // a committed save: its renames were made
    RolledBack,  // a save that had not reached its commit: its temporary files went
    Failed,      // a record that cannot be finished (the line says why): nothing touched
};

struct UnfinishedSave {
    Unfinished outcome = Unfinished::None;
    std::string line;  // one line for the user (empty for None), without a program name
};

// Run by a program that writes the message files of `folder`, under the
// folder's lock held alone (lock_for_run(), LockMode::Exclusive), before it
// reads them: no save can be running then, so a record found is one a
// killed run left. A program that only reads never finishes a save (see
// look_at_unfinished_save()).
UnfinishedSave finish_unfinished_save(const std::string& folder);

// What a reader makes of a save record, touching nothing. `readable`: the
// message files are whole (no record; one not ours; or a save that had not
// reached its commit, whose targets were never touched); `line` says what
// was found and which program finishes it (empty when there is nothing to
// say). A committed save leaves the files unreadable until a writer
// finishes it: some may be new, some old.
struct FoundSave {
    bool readable = true;
    std::string line;
};
FoundSave look_at_unfinished_save(const std::string& folder);

// The programs that finish a save, for the lines that name them.
extern const char SaveFinishers[];

//-----------------------------------------------------------------------------
// [SECTION] One writer per folder
//-----------------------------------------------------------------------------
// A running editor holds its folder: a lock on the folder itself, which the
// system lets go when the process ends however it ends, so no file is left
// behind to go stale. A second editor, or a tool that would write the
// files, finds it held. Where the system has no such lock (Windows), every
// folder counts as free.

enum class FolderHold : uint8_t {
    Held,           // this process holds it now (also when it already did)
    HeldElsewhere,  // another process holds it
    Free,           // not held, and not holdable here (no lock on this system, or the folder cannot be opened)
};

// Takes the folder for the rest of the run (or until let_go_of_folder()).
FolderHold hold_folder(const std::string& folder);
void let_go_of_folder();
// Whether another process holds the folder, without taking it.
bool folder_held_elsewhere(const std::string& folder);

//-----------------------------------------------------------------------------
// [SECTION] Readers and writers of a folder or a ROM
//-----------------------------------------------------------------------------
// Every program that reads or writes a folder's message pair or a ROM holds
// its lock (os/os.h's take_lock()): readers shared, a writer alone, so a
// reader never meets a save or an inject half done and never finishes one
// that is running. A writer of both takes the ROM's lock first and then the
// folder's, as every program does, so two programs never wait on each
// other in turn. The lock of the running editor's folder (above) is
// another thing: it says the folder is open in a window, for as long as it
// is; the editor takes the pair's lock only to read and to save.

// The folder's lock file, beside the pair.
extern const char PairLockFileName[];  // ".mm_lock"
std::string pair_lock_path(const std::string& folder);
// A ROM's: beside the file its name leads to (links followed), so that
// every name of one ROM shares one lock.
std::string rom_lock_path(const std::string& rom);

// Takes `lock_path` for the rest of the run (or until let_go_of_lock()),
// waiting LockWaitMilliseconds for another program to finish. Empty when
// this run holds it now (also when it already did), or when no lock can
// be had there at all (a read-only folder: no program can write in it
// either); otherwise the line that says why not, for `shown` (the folder or
// the ROM as the user named it): "… is being written by another program
// (process N)".
std::string lock_for_run(const std::string& lock_path, LockMode mode, const std::string& shown);
void let_go_of_lock(const std::string& lock_path);
// Lets go of every lock this run holds (before it waits on a person).
void let_go_of_all_locks();
// Whether this run holds `lock_path` alone.
bool holds_lock_alone(const std::string& lock_path);
// The folder as lines name it: "the current folder" for "".
std::string folder_shown(const std::string& folder);

//-----------------------------------------------------------------------------
// [SECTION] Durable writes
//-----------------------------------------------------------------------------

// Size and FNV-1a hash (the journal's) of a regular file by name, links not
// followed, opened without blocking. False when there is none, or it cannot
// be read whole.
bool measure_file(const std::string& path, uint64_t& size, uint64_t& hash);

//-----------------------------------------------------------------------------
// [SECTION] The save record's bytes
//-----------------------------------------------------------------------------
// A record names the files a finish may rename or remove, so only names a
// save makes are read back: a target is a plain name in the record's folder,
// or the absolute path a link in the folder leads to (the editor saves
// through a link to the file it names), without "." or ".." in it; its
// temporary file is the target's name with ".tmp-" and 16 hex digits behind
// it, beside the target. A forged record cannot name anything else.

enum class SaveRecordState : uint8_t { Prepared, Committed };

struct SaveRecordEntry {
    std::string target;  // as the program gave it
    std::string temp;    // its temporary file
    uint64_t size = 0;   // what the target will hold
    uint64_t hash = 0;
};

struct SaveRecord {
    SaveRecordState state = SaveRecordState::Prepared;
    std::vector<SaveRecordEntry> entries;  // at most MaxCommitFiles
};

// Whether a target's name is one a record may hold.
bool save_record_target_allowed(const std::string& name);
std::string encode_save_record(const SaveRecord& record);
// False for anything but a whole record of allowed names (cut short, or not
// ours); `record` is then unspecified.
bool parse_save_record(const uint8_t* bytes, size_t size, SaveRecord& record);
