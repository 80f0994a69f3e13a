// store.h - the message store: file formats, the in-memory table and data,
// the edit state, the box scan, the reload step, commit and the edits.
//
// This is the header the rest of Inkwright includes. It has no SDL
// dependency, so everything declared here can be tested and fuzzed on its own.
//
// Index
//   [SECTION] Byte values of the message encoding
//   [SECTION] Fixed sizes and names
//   [SECTION] Message files (MessageStore)
//   [SECTION] Edit state (EditState)
//   [SECTION] Box scan, reload step, edit buffer operations
//   [SECTION] Data operations, commit, Add Box, Delete Box, navigation
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] Byte values of the message encoding
//-----------------------------------------------------------------------------
// Every multi-byte number in the files is big-endian.

constexpr uint8_t ColourCodeDefault = 0x00;  // 0x01..0x08 select colour n
constexpr uint8_t ColourCodeLast = 0x08;
constexpr uint8_t DrawStopCode = 0x0C;       // stops drawing, ends no box
constexpr uint8_t NewLine = 0x11;
constexpr uint8_t FaceGlyph = 0x16;
constexpr uint8_t SoundCode = 0x1E;          // followed by a 16-bit sound id
constexpr uint8_t EndOfMessage = 0xBF;
constexpr uint8_t HighlightEnd = 0xD3;       // only in our own interface strings
constexpr uint8_t EndOfBuffer = 0xFF;        // ends the EditBuffer, never stored
constexpr uint8_t AddedBoxEnd = 0x12;        // the box end that Add Box writes

// A run of these ends a box.
constexpr bool is_box_end_code(uint8_t b) {
    return b == 0x10 || b == 0x12 || b == 0x13 || b == 0x15 || b == 0x19;
}
// Box end, message end or buffer end: the bytes Delete and Right never pass.
constexpr bool is_terminator(uint8_t b) {
    return is_box_end_code(b) || b == EndOfMessage || b == EndOfBuffer;
}
// Three-byte codes whose two argument bytes are hidden (not sound codes).
constexpr bool is_hidden_triple(uint8_t b) {
    return b == 0x1B || b == 0x1C || b == 0x1D || b == 0x1F;
}

//-----------------------------------------------------------------------------
// [SECTION] Fixed sizes and names
//-----------------------------------------------------------------------------

constexpr uint32_t TableEntrySize = 8;
constexpr uint32_t MessageHeaderSize = 11;
constexpr uint32_t EditBufferSize = 4096;              // with its 0xFF
constexpr uint32_t MaxBoxTextLength = EditBufferSize - 1;
constexpr uint32_t MaxBoxes = 400;                     // entries of BoxStarts
constexpr uint32_t OffsetMask = 0x00FFFFFF;            // offsets are 24-bit

extern const char TableFileName[];   // "mm_table"
extern const char DataFileName[];    // "mm_message_data_static"
extern const char MakerWebAddress[]; // shown in the default message and credits

//-----------------------------------------------------------------------------
// [SECTION] Message files (MessageStore)
//-----------------------------------------------------------------------------

struct MessageStore {
    std::vector<uint8_t> MessageTable;   // table_size bytes, never resized
    uint32_t table_size = 0;
    std::vector<uint8_t> MessageData;    // data_capacity bytes, zero-filled
    std::vector<uint8_t> data_scratch;   // same size as MessageData
    uint32_t data_length = 0;            // bytes of MessageData in use
    uint32_t data_capacity = 0;          // grows when an edit needs room
    bool created_by_default = false;     // both files created at start-up
    bool save_enabled = true;            // false: defaults kept in memory only
};
extern MessageStore store;

// Loads both files from the working directory, or the default content
// (see the .cpp for the cases). Never fails.
void load_message_files();
// Starts from bytes in memory instead of files (tests, fuzzing, benches).
void load_message_bytes(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data);
// Writes both files back (data first, then table) through temporary files;
// returns false when either could not be written whole (old files intact).
bool save_message_files();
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
uint16_t entry_message_id(uint32_t entry_offset);
uint32_t entry_message_offset(uint32_t entry_offset);

//-----------------------------------------------------------------------------
// [SECTION] Edit state (EditState)
//-----------------------------------------------------------------------------

enum DirtyState : uint8_t { DirtyClean = 0, DirtyEdited = 1, DirtyBoxDeleted = 2 };

enum MouseMode : uint8_t {
    MouseIdle = 0,
    MousePressed = 1,
    MouseDragging = 2,
    MouseReleased = 3,
    MouseSearchTyping = 8,
};

struct EditState {
    uint32_t entry_offset = 0;
    uint8_t current_entry[TableEntrySize] = {};
    uint32_t message_offset = 0;
    uint16_t message_id = 0;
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
    uint8_t edit_scratch[EditBufferSize] = {};
    uint32_t cursor = 0;
    uint32_t selection_start = 0;
    uint32_t selection_end = 0;
    uint8_t mouse_mode = MouseIdle;
    uint8_t dirty = DirtyClean;
    uint8_t reload = 1;
    uint8_t previous_box = 0;
};
extern EditState ed;

// Back to the start values (tests and the fuzzer run many sessions).
void reset_edit_state();
// current_entry, message_offset and message_id from the record at entry_offset.
void refresh_current_entry();

//-----------------------------------------------------------------------------
// [SECTION] Box scan, reload step, edit buffer operations
//-----------------------------------------------------------------------------

void box_scan(uint32_t message_offset);
// Commits first when dirty is 1 and this is not the first pass.
void reload_step(bool first_frame);

uint32_t edit_length();                        // index of the 0xFF
void edit_insert(uint32_t index, uint8_t byte);  // sets dirty = 1
uint32_t edit_delete(uint32_t index, uint32_t count);  // sets dirty = 1
// Backspace and Delete as the keys use them: a box keeps its terminator and
// a sound code goes as a whole. Both move the cursor as the keys require.
void erase_before_cursor();
void erase_at_cursor();

uint32_t stored_box_end(uint32_t start);
uint32_t previous_boundary();
bool code_before(uint8_t code);
uint32_t next_boundary(bool past_code);
bool code_ahead(uint8_t code);

//-----------------------------------------------------------------------------
// [SECTION] Data operations, commit, Add Box, Delete Box, navigation
//-----------------------------------------------------------------------------

void data_insert(uint32_t position, uint8_t byte);
void data_delete(uint32_t position, uint32_t count);
void shift_offsets(uint32_t record_offset, int32_t difference);
void remove_stretch(uint32_t start, uint32_t count);

void commit_box();
void alignment_pass();
void add_box();
void delete_box();

void go_next_box();
void go_previous_box();
void go_next_message();
void go_previous_message();
