// files.cpp - the two message files: loading, the default content, saving at
// quit and removing the default files at exit; reading table records.
//
// Index
//   [SECTION] Names and the global store
//   [SECTION] Buffers and records
//   [SECTION] Default content
//   [SECTION] Load, save, remove
#include <algorithm>
#include <cstring>

#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Names and the global store
//-----------------------------------------------------------------------------

const char TableFileName[] = "mm_table";
const char DataFileName[] = "mm_message_data_static";
const char MakerWebAddress[] = "inkwright.invalid";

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
    return store.table_size - store.table_size % TableEntrySize;
}

uint16_t entry_message_id(uint32_t entry_offset) {
    if (entry_offset + TableEntrySize > store.table_size) return 0;
    const uint8_t* r = &store.MessageTable[entry_offset];
    return static_cast<uint16_t>(r[0] << 8 | r[1]);
}

uint32_t entry_message_offset(uint32_t entry_offset) {
    if (entry_offset + TableEntrySize > store.table_size) return 0;
    const uint8_t* r = &store.MessageTable[entry_offset];
    return static_cast<uint32_t>(r[5]) << 16 | static_cast<uint32_t>(r[6]) << 8 | r[7];
}

//-----------------------------------------------------------------------------
// [SECTION] Default content
//-----------------------------------------------------------------------------

std::vector<uint8_t> default_table_bytes() { return {0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}; }

std::vector<uint8_t> default_data_bytes() {
    std::vector<uint8_t> d = {0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    auto append = [&d](const char* s) { d.insert(d.end(), s, s + std::strlen(s)); };
    append("Please extract the files via ");
    d.push_back(0x01);
    append("helper.exe");
    d.push_back(0x00);
    append(".");
    d.push_back(NewLine);
    append("     ");
    d.push_back(0x04);
    append(MakerWebAddress);
    d.push_back(EndOfMessage);
    return d;
}

//-----------------------------------------------------------------------------
// [SECTION] Load, save, remove
//-----------------------------------------------------------------------------
// (file access: to be filled in)

void load_message_files() {
    load_message_bytes(default_table_bytes(), default_data_bytes());
    store.created_by_default = false;
    store.save_enabled = false;
}
bool save_message_files() { return true; }
void remove_default_files() {}
void free_message_buffers() {
    store.MessageTable.clear();
    store.MessageData.clear();
    store.data_scratch.clear();
}
