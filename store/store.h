// store.h - the message store: the message files loaded and saved, the
// in-memory table and data, the edit state, the box scan, the reload step,
// commit and the edits.
//
// This is the header the rest of Inkwright includes. It reads the message
// format from format/ and asks the system only through os/ (and the durable
// commit of durable.h); it has no SDL dependency, so everything declared
// here can be tested and fuzzed on its own.
//
// Every change to the message data and to the edit state is made here: the
// layers above read `store` and `ed` but write neither. Each thing a user can
// do is one function of the section "User actions" (actions.cpp, with Add Box
// and Delete Box in box_edits.cpp), so that there is one place where every
// change passes.
//
// Index
//   [SECTION] Fixed sizes and names
//   [SECTION] Message files (MessageStore)
//   [SECTION] Edit state (EditState)
//   [SECTION] Box scan, reload step, edit buffer operations
//   [SECTION] Data operations, commit, Add Box, Delete Box
//   [SECTION] User actions
//   [SECTION] Undo and redo
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/game.h"
#include "format/message_format.h"

//-----------------------------------------------------------------------------
// [SECTION] Fixed sizes and names
//-----------------------------------------------------------------------------
// The byte values, the text walker, the box-end rule and the two records'
// fields are the message format's (format/message_format.h); the file names
// are the game's (format/game.h).

// The largest message file the loader takes. Offsets are 24-bit, so real
// data files are far below this; anything larger is not a message file, and
// refusing it keeps ⌊3S/2⌋ inside 32 bits.
constexpr uint64_t MaxMessageFileSize = 1u << 30;
constexpr uint32_t EditBufferSize = 4096;              // with its 0xFF
constexpr uint32_t MaxBoxTextLength = EditBufferSize - 1;
constexpr uint32_t MaxBoxes = 400;                     // entries of BoxStarts

extern const char MakerWebAddress[]; // shown in the default message and credits

//-----------------------------------------------------------------------------
// [SECTION] Message files (MessageStore)
//-----------------------------------------------------------------------------

// Why the last save failed, by what the system said first (errno); the
// editor shows it in the window. NotAFile: a FIFO, a device or a folder stands
// where a file is to go. WriteFailed: anything not named here.
enum class SaveError : uint8_t {
    None,
    DiskFull,
    QuotaFull,
    ReadOnly,
    NoPermission,
    FolderGone,
    NotAFile,
    TooLarge,
    IoError,
    ChangedOnDisk,  // the files are not the ones loaded: another program wrote them
    InUse,          // another program held the folder's lock all the time the save waited
    WriteFailed,
};
constexpr int SaveErrorCount = static_cast<int>(SaveError::WriteFailed) + 1;

// What a save did. A failed save says why (`error`) and whether it failed
// past its commit point (`pending`): the new pair then stays whole under its
// temporary names with the save record, and the next start (or save) in the
// folder completes it; otherwise the old files are intact.
struct SaveResult {
    bool ok = true;
    SaveError error = SaveError::None;
    bool pending = false;
};

struct MessageStore {
    std::vector<uint8_t> MessageTable;   // table_size bytes, never resized
    uint32_t table_size = 0;
    std::vector<uint8_t> MessageData;    // data_capacity bytes, zero-filled
    std::vector<uint8_t> data_scratch;   // same size as MessageData
    uint32_t data_length = 0;            // bytes of MessageData in use
    uint32_t data_capacity = 0;          // grows when an edit needs room
    bool created_by_default = false;     // both files created at start-up
    bool save_enabled = true;            // false: defaults kept in memory only
    // Counts the changes to MessageData and MessageTable, so a caller can
    // tell whether anything changed since it last looked. Raised by the
    // functions that write them (the data and table operations, a change
    // record applied) and by every commit, even one whose bytes come out
    // the same; only whether it moved means anything, not by how much.
    uint64_t changes = 0;
};
extern MessageStore store;

// Loads both files from the working directory, or the default content
// (see the .cpp for the cases). Never fails.
void load_message_files();
// Starts from bytes in memory instead of files (tests, fuzzing, benches).
void load_message_bytes(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data);
// Writes both files back as one step (store/durable.h).
SaveResult save_message_files();
// The same save for a table and data given whole, into `folder` (empty: the
// working folder); the store's buffers are not touched.
SaveResult save_message_set(const std::string& folder, std::span<const uint8_t> table, std::span<const uint8_t> data);
// A short phrase for a reason ("disk full"); "" for None.
const char* save_error_text(SaveError error);
// The two message files of `folder` (empty: the working folder) read whole,
// for a program that works on them without loading them into the store:
// each only when it is a regular file of at most MaxMessageFileSize bytes.
// A failure names the file it met and why ("not a file", "too large", "it
// changed while it was read", or the system's words).
struct PairRead {
    bool ok = true;
    const char* file = nullptr;  // TableFileName or DataFileName
    std::string why;
};
PairRead read_pair(const std::string& folder, std::vector<uint8_t>& table, std::vector<uint8_t>& data);
// Room for the text of a box loaded outside the editor, with its 0xFF.
struct LoadedBoxText {
    uint8_t bytes[EditBufferSize];
};

// Box `box` of the message of record `record`, as the window's reload step
// loads it (the same stored stretch, box type and icon), read from a table
// and data given whole, with neither the store's buffers nor the edit state.
// The text goes into `room`; `boxes` gets the number of boxes the box scan
// finds (at most MaxBoxes). A box past the last is the last, as in the window.
BoxView load_box(std::span<const uint8_t> table, std::span<const uint8_t> data, uint32_t record, uint32_t box,
                 LoadedBoxText& room, uint32_t& boxes);
// Removes the two files when start-up created them.
void remove_default_files();
void free_message_buffers();
// Builds the default table and data (the data ends with MakerWebAddress).
std::vector<uint8_t> default_table_bytes();
std::vector<uint8_t> default_data_bytes();

// Makes room for data_length to reach `needed` bytes (plus the one spare byte
// an insertion needs); grows MessageData and data_scratch together.
void reserve_data(uint32_t needed);

// Number of bytes of the table that hold whole records.
uint32_t table_records_end();
// The message id and the message's offset of the whole record at this table
// offset (0 when the table holds no whole record there).
uint16_t message_id_of_record(uint32_t entry_offset);
uint32_t message_offset_of_record(uint32_t entry_offset);

//-----------------------------------------------------------------------------
// [SECTION] Edit state (EditState)
//-----------------------------------------------------------------------------

enum DirtyState : uint8_t { DirtyClean = 0, DirtyEdited = 1, DirtyBoxDeleted = 2 };

// The editor's working state on the current message. The mouse (its mode
// and the selection) is the editor's, not the store's: see editor/app.h.
struct EditState {
    uint32_t entry_offset = 0;
    uint8_t current_entry[TableRecordSize] = {};
    uint32_t message_offset = 0;
    uint16_t message_id = 0;
    // Eight bits, as in the game: the box arrows wrap past 255, although
    // BoxStarts holds up to MaxBoxes (400) starts. The reload step brings an
    // index past the last box back to it.
    uint8_t box_index = 0;
    uint32_t loaded_box = 0;
    uint32_t last_box = 0;
    uint32_t BoxStarts[MaxBoxes] = {};
    uint8_t header_copy[MessageHeaderSize] = {};
    uint8_t box_type = 0;
    uint8_t box_position = 0;
    uint8_t icon = 0;
    uint32_t box_data_start = 0;
    uint32_t loaded_entry_offset = 0;
    uint8_t EditBuffer[EditBufferSize] = {EndOfBuffer};
    uint32_t cursor = 0;
    DirtyState dirty = DirtyClean;
    bool reload = true;
    // Set by the previous-boundary lookup; the box Delete Box selects.
    uint8_t previous_box = 0;
    // Set by Delete Box, cleared by the reload step: the data no longer holds
    // the box the EditBuffer was loaded from, so no commit may write it back.
    bool box_deleted = false;
};
extern EditState ed;

// Back to the start values (start-up; tests and the fuzzer run many sessions).
void reset_edit_state();
// current_entry, message_offset and message_id from the record at entry_offset.
void refresh_current_entry();

//-----------------------------------------------------------------------------
// [SECTION] Box scan, reload step, edit buffer operations
//-----------------------------------------------------------------------------

void box_scan(uint32_t message_offset);
// Commits first when dirty is DirtyEdited and this is not the first pass.
void reload_step(bool first_frame);
// The end of a pass: the box chosen in it is the one shown from now on.
void finish_pass();

uint32_t edit_length();                        // index of the 0xFF
// Index of the first byte that ends the box's text in the EditBuffer (a
// box-end code or the 0xBF, as the box-end rule reads them), or its length.
uint32_t edit_text_end();
void edit_insert(uint32_t index, uint8_t byte);  // sets dirty to DirtyEdited
uint32_t edit_delete(uint32_t index, uint32_t count);  // sets dirty to DirtyEdited

uint32_t stored_box_end(uint32_t start);
// The cursor's position in MessageData, at most the data's end.
uint32_t cursor_data_position();
// Single-byte lookups from a data position (Delete Box measures with them).
// previous_boundary sets previous_box when it finds a boundary.
uint32_t previous_boundary(uint32_t position);
bool code_before(uint32_t position, uint8_t code);
uint32_t next_boundary(uint32_t position, bool past_code);
bool code_ahead(uint32_t position, uint8_t code);

//-----------------------------------------------------------------------------
// [SECTION] Data operations, commit, Add Box, Delete Box
//-----------------------------------------------------------------------------

// The primitive mutators (data_ops.cpp): every change to MessageData and
// MessageTable is made by one of them (or by the commit, which records the
// same operations), and each records what it did (change.h) and raises
// store.changes.
void data_insert(uint32_t position, uint8_t byte);
void data_delete(uint32_t position, uint32_t count);
void data_write(uint32_t position, const uint8_t* bytes, uint32_t count);
void shift_offsets(uint32_t record_offset, int32_t difference);
void table_write(uint32_t position, uint8_t byte);
void remove_stretch(uint32_t start, uint32_t count);

void commit_box();
void alignment_pass();
// Ends the box and puts a new one after it; commits in this pass.
void add_box();
// Removes the box from the data at once; dirty becomes 2.
void delete_box();

//-----------------------------------------------------------------------------
// [SECTION] User actions
//-----------------------------------------------------------------------------
// One function for each thing a user can do (actions.cpp). The reload step,
// later in the pass, loads or commits what they ask for.

// Keys. A typed byte (a character, or NewLine for Return) goes in at the
// cursor, which moves behind it; a full box takes nothing. Backspace and
// Delete keep a box's terminator and take a sound code whole. The cursor
// moves byte by byte and never past the box's terminator.
void type_byte(uint8_t byte);
void erase_before_cursor();
void erase_at_cursor();
void cursor_left();
void cursor_right();
// Home and End: the start of the box's text, and the place in front of the
// byte that ends it, which is as far as Right goes.
void cursor_to_text_start();
void cursor_to_text_end();
// A press on a character of the box text (the renderer's hit test).
void place_cursor(uint32_t index);

// Box Options. The header fields reach the message with the commit; the
// box_style nibble is written into MessageTable at once and needs none.
enum SoundMode : uint8_t { SoundReplace = 0, SoundInsert = 1, SoundRemove = 2 };
// Replace: the first sound code (found byte by byte) takes the id. Insert: a
// sound code with the id goes in at `position`. Remove: the first sound code
// goes. The text cursor stays on its character.
void set_sound_code(uint32_t position, uint16_t id, SoundMode mode);
void set_box_type(uint8_t box_type);
void set_box_position(uint8_t box_position);
void set_icon(uint8_t icon);
void set_box_style(uint8_t high_nibble);

// Text Options. A special character goes in at the cursor like a typed one.
// A colour wraps the text between the two selection ends, both included, and
// the ends move on with their characters; a selection wrapped exactly already
// (a colour code just before it, the default colour's 0x00 just after it)
// has its colour code replaced instead.
void insert_special_character(uint8_t byte);
void colour_text(uint32_t& selection_start, uint32_t& selection_end, uint8_t colour);

// Navigation. Each drops an uncommitted edit: dirty goes to 0 before the
// reload. The box arrows stop at the message's ends; the message arrows wrap
// around. A search result opens its message at the first box.
void go_next_box();
void go_previous_box();
void go_next_message();
void go_previous_message();
void open_message(uint32_t entry_offset);
// The table offset of the first whole record with this message id, or
// table_records_end() when no record has it.
uint32_t find_message_id(uint16_t id);
// Opens the first record with this id like a search result does; false, and
// nothing changed, when no record has it.
bool go_to_message_id(uint16_t id);

// The "Not Saved" label: commit in this pass's reload step.
void request_commit();

//-----------------------------------------------------------------------------
// [SECTION] Undo and redo
//-----------------------------------------------------------------------------
// history.cpp; history.h says what makes a step. Undo puts back the data,
// the table, the message and box shown, the EditBuffer, the header fields,
// the cursor, the selection and `dirty` as they were before the step; redo
// puts back the state after it. A new change after an undo drops the steps
// that could have been redone.

// One key or press of the editor, which may call several of the actions
// above: all it changes is one step. Every action brackets itself too, so a
// call from anywhere else is an action of its own. Typing continues a run.
enum class ActionKind : uint8_t { Typing, Other };
void begin_action(ActionKind kind);
void end_action();

// The selection is the editor's (a press and a drag on the box text make
// it); the history keeps it with every step as a value. The editor tells it
// the selection whenever that may have changed (before each event, after a
// draw's hit; colour_text tells it itself), and after an undo or redo takes
// back the one the step restored.
struct Selection {
    uint32_t start = 0;
    uint32_t end = 0;
};
void note_selection(Selection selection);
Selection noted_selection();

// A reload asked for earlier in the pass (by a commit, Add Box, Delete Box,
// an arrow) runs at once, so that the step it completes is whole before an
// undo or redo; true when it ran. Nothing happens before the first reload.
bool settle_pending_reload();
// Each settles first; false when there is no step to undo or redo.
bool undo_change();
bool redo_change();
