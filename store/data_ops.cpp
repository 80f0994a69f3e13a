// data_ops.cpp - the elementary operations on MessageData and MessageTable:
// insert, delete and write data bytes, write a table byte, shift the records'
// offsets, remove a stretch of a message.
//
// Invariant: after a load, MessageData and MessageTable change only here,
// in the commit's sweep (commit.cpp) and in a change record applied
// (change.cpp); each of them records what it did (change.h) and raises
// store.changes, so the undo history, the recovery journal and the editor's
// "is a save due" all see every change.
//
// Index
//   [SECTION] Elementary operations on MessageData and MessageTable
#include <algorithm>
#include <cstring>

#include "change.h"
#include "edit_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Elementary operations on MessageData and MessageTable
//-----------------------------------------------------------------------------

// Each of these records what it did into the change record being made
// (change.h); every change to MessageData and MessageTable goes through one
// of them, or through the commit's sweep (commit.cpp), which records the same
// operations the byte-by-byte commit would have made. Each raises
// store.changes when it writes, so no caller has to.

void data_insert(uint32_t position, uint8_t byte) {
    // Nothing lies past the data to insert in front of.
    if (position > store.data_length) return;
    record_data_insert(change_sinks(), position, &byte, 1);
    store.changes += 1;
    reserve_data(store.data_length + 1);
    uint8_t* d = store.MessageData.data();
    std::memmove(d + position + 1, d + position, store.data_length - position);
    d[position] = byte;
    store.data_length += 1;
}

void data_delete(uint32_t position, uint32_t count) {
    if (position >= store.data_length) return;
    const uint32_t n = std::min(count, store.data_length - position);
    uint8_t* d = store.MessageData.data();
    record_data_remove(change_sinks(), position, d + position, n);
    if (n != 0) store.changes += 1;
    std::memmove(d + position, d + position + n, store.data_length - position - n);
    std::memset(d + store.data_length - n, 0, n);
    store.data_length -= n;
}

// Only bytes inside the data in use are written.
void data_write(uint32_t position, const uint8_t* bytes, uint32_t count) {
    if (position >= store.data_length) return;
    const uint32_t n = std::min(count, store.data_length - position);
    record_data_write(change_sinks(), position, &store.MessageData[position], bytes, n);
    if (n != 0) store.changes += 1;
    std::memcpy(&store.MessageData[position], bytes, n);
}

void shift_offsets(uint32_t t, int32_t difference) {
    // Whole records only: stray bytes after the last record are not one.
    const uint32_t end = table_records_end();
    if (static_cast<uint64_t>(t) + TableRecordSize <= end) {
        record_offset_shift(change_sinks(), t, static_cast<uint32_t>(difference));
        store.changes += 1;
    }
    shift_record_offsets(store.MessageTable.data(), end, t, static_cast<uint32_t>(difference));
}

void table_write(uint32_t position, uint8_t byte) {
    if (position >= store.table_size) return;
    record_table_write(change_sinks(), position, &store.MessageTable[position], &byte, 1);
    store.changes += 1;
    store.MessageTable[position] = byte;
}

void remove_stretch(uint32_t start, uint32_t count) {
    // The records move by what actually left the data.
    const uint32_t n = start < store.data_length ? std::min(count, store.data_length - start) : 0;
    if (n == 0) return;
    data_delete(start, n);
    shift_offsets(ed.loaded_entry_offset + TableRecordSize, -static_cast<int32_t>(n));
}
