// buffers.cpp - the global store and its buffers: starting them from bytes
// in memory, growing the data buffers, reading table records, freeing.
//
// Invariant: MessageData and data_scratch have data_capacity bytes each and
// grow together; the bytes of MessageData past data_length are zero;
// MessageTable keeps table_size bytes.
//
// Index
//   [SECTION] The global store
//   [SECTION] Buffers and records
//   [SECTION] Free
#include <algorithm>
#include <cstdint>
#include <vector>

#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] The global store
//-----------------------------------------------------------------------------

MessageStore store;

//-----------------------------------------------------------------------------
// [SECTION] Buffers and records
//-----------------------------------------------------------------------------

// Starts the buffers from bytes in memory: the data buffers get one and a
// half times the data's size, the table is kept whole (bytes after the last
// whole record included, so they are saved back unchanged).
void load_message_bytes(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    const uint64_t size = data.size();
    store.MessageTable = table;
    store.table_size = static_cast<uint32_t>(table.size());
    store.data_capacity = static_cast<uint32_t>(size * 3 / 2);
    store.MessageData.assign(store.data_capacity, 0);
    store.data_scratch.assign(store.data_capacity, 0);
    std::copy(data.begin(), data.end(), store.MessageData.begin());
    store.data_length = static_cast<uint32_t>(size);
}

void reserve_data(uint32_t needed) {
    // One spare byte beyond the data in use, as an insertion expects.
    const uint64_t want = static_cast<uint64_t>(needed) + 1;
    if (want <= store.data_capacity) return;
    uint64_t grown = std::max<uint64_t>(want, static_cast<uint64_t>(store.data_capacity) * 2);
    grown = std::max<uint64_t>(grown, 64);
    store.data_capacity = static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX));
    store.MessageData.resize(store.data_capacity, 0);
    store.data_scratch.resize(store.data_capacity, 0);
}

uint32_t table_records_end() {
    return store.table_size - store.table_size % TableRecordSize;
}

uint16_t message_id_of_record(uint32_t entry_offset) {
    if (static_cast<uint64_t>(entry_offset) + TableRecordSize > store.table_size) return 0;
    return record_message_id(&store.MessageTable[entry_offset]);
}

uint32_t message_offset_of_record(uint32_t entry_offset) {
    if (static_cast<uint64_t>(entry_offset) + TableRecordSize > store.table_size) return 0;
    return record_offset(&store.MessageTable[entry_offset]);
}

//-----------------------------------------------------------------------------
// [SECTION] Free
//-----------------------------------------------------------------------------

void free_message_buffers() {
    std::vector<uint8_t>().swap(store.MessageTable);
    std::vector<uint8_t>().swap(store.MessageData);
    std::vector<uint8_t>().swap(store.data_scratch);
    store.table_size = 0;
    store.data_length = 0;
    store.data_capacity = 0;
}
