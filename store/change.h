// change.h - the change record: what one change did to MessageData and
// MessageTable, as a list of primitive operations that can be applied forward
// (to make the change again) and backward (to take it back).
//
// It is the one record of every change to the two buffers. The store's
// primitive mutators (data insert, delete and write, offset shift, table
// write; data_ops.cpp) append an operation to the record being made, so the
// undo history and anything else that has to replay or take back changes
// (a journal written to a file, say) work from exactly what the mutators
// did, and from nothing else.
//
// The record is plain data: fixed-width operations and one pool of bytes.
// Every operation carries the bytes it removes or overwrites as well as the
// bytes it puts in, so it can be inverted without looking at the data, and
// applying it checks that those bytes are really there.
//
// Index
//   [SECTION] The record
//   [SECTION] Recording
//   [SECTION] Applying
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] The record
//-----------------------------------------------------------------------------

enum class ChangeKind : uint8_t {
    DataInsert = 1,   // `count` bytes go into MessageData at `at`
    DataRemove = 2,   // `count` bytes (kept here) leave MessageData at `at`
    DataWrite = 3,    // `count` bytes of MessageData at `at` overwritten
    OffsetShift = 4,  // the records from byte offset `at` on move by `difference`
    TableWrite = 5,   // `count` bytes of MessageTable at `at` overwritten
};

// Positions are those of the buffers as they stand when the operation's turn
// comes, the operations before it in the record already applied.
struct ChangeOp {
    ChangeKind kind = ChangeKind::DataInsert;
    uint32_t at = 0;
    // Bytes inserted, removed or overwritten; 0 for OffsetShift.
    uint32_t count = 0;
    // Where its bytes start in ChangeRecord::bytes: the inserted or removed
    // bytes; for the writes the old bytes, then the new ones.
    uint32_t first_byte = 0;
    // OffsetShift: added to the 24-bit offset of every record at `at`,
    // `at` + 8 and so on, modulo 2^24 (0xFFFFFF moves them back by one).
    uint32_t difference = 0;
};

struct ChangeRecord {
    std::vector<ChangeOp> ops;
    std::vector<uint8_t> bytes;
};

enum class ChangeDirection : uint8_t { Forward, Backward };

// Bytes a record holds, its own size included.
size_t change_record_size(const ChangeRecord& record);

//-----------------------------------------------------------------------------
// [SECTION] Recording
//-----------------------------------------------------------------------------
// The mutators call these for what they actually did (nothing when they did
// nothing), with the sinks it goes to as an argument: this file keeps no
// record of its own. While no record is being made a change is only noted
// (`unrecorded`), so that whoever keeps records can tell that one was missed.
//
// A mirror is a second record that every change also reaches, whether or not
// a record is being made: each operation of the mutators, and every record
// that apply_change applies, in the direction it was applied (taken back, it
// arrives as its inverse). Whatever the buffers went through can therefore
// be replayed from it onto the buffers as they were.
struct ChangeSinks {
    ChangeRecord* record = nullptr;  // none: the change is only noted
    ChangeRecord* mirror = nullptr;  // none: no mirror
    bool* unrecorded = nullptr;      // set when a change reaches no record
};

void record_data_insert(const ChangeSinks& to, uint32_t at, const uint8_t* bytes, uint32_t count);
void record_data_remove(const ChangeSinks& to, uint32_t at, const uint8_t* bytes, uint32_t count);
// Bytes equal in the old and the new are left out; nothing when all are.
void record_data_write(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, const uint8_t* new_bytes,
                       uint32_t count);
// The stretch [at, at + old_count) of the data replaced by new_count bytes:
// recorded as the smallest write, or removal and insertion, that does it.
void record_data_replace(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, uint32_t old_count,
                         const uint8_t* new_bytes, uint32_t new_count);
// A difference of 0 (modulo 2^24) is not recorded.
void record_offset_shift(const ChangeSinks& to, uint32_t first_record, uint32_t difference);
void record_table_write(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, const uint8_t* new_bytes,
                        uint32_t count);

//-----------------------------------------------------------------------------
// [SECTION] The store's sinks
//-----------------------------------------------------------------------------
// Two parts of the store keep changes: the undo history makes the record of
// its open step (history.cpp), the recovery journal collects a pass's changes
// in its mirror (journal.cpp). The store's mutators ask for both with every
// change (change_sinks) and hand them to the calls above.

// The record the history's mutators append to from now on; nullptr stops
// recording (history.cpp).
void record_changes_into(ChangeRecord* record);
bool recording_changes();
// True when a mutator changed a buffer while no record was being made since
// the last call; clears the note (history.cpp).
bool take_unrecorded_change();
// The mirror from now on; nullptr stops it (journal.cpp).
void mirror_changes_into(ChangeRecord* record);
ChangeRecord* change_mirror();
// Where a change of the store's buffers goes now.
ChangeSinks change_sinks();

//-----------------------------------------------------------------------------
// [SECTION] Applying
//-----------------------------------------------------------------------------

// Applies the record to the store's MessageData and MessageTable: Forward
// makes its change, Backward takes it back (the inverse operations, last
// first). All or nothing: when an operation does not fit the buffers (a
// position past the data or the table, removed or overwritten bytes that are
// not there) nothing is changed and the result is false. Records nothing
// but into `mirror`, when given (the operations as they took effect).
//
// The data operations are applied in runs that move the data once each: a
// commit, with its box and the padding of every later message, costs one
// move of the data behind the box, as the commit itself does.
bool apply_change(const ChangeRecord& record, ChangeDirection direction, ChangeRecord* mirror);

// A stretch [from, to) of the data that moves by `moved` bytes. A sweep's
// pieces come in increasing order, and each piece's new place lies wholly
// behind the new place of the one before it.
struct DataPiece {
    uint32_t from;
    uint32_t to;
    int64_t moved;
};
// Moves every piece in one sweep over `data`: those that move down first,
// front to back, then those that move up, back to front, so no piece is
// overwritten before it has moved. The caller has made room for the moves.
void move_data_pieces(uint8_t* data, const DataPiece* pieces, size_t count);
