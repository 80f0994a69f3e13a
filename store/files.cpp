// files.cpp - loading, saving and removing the two message files.
// (first version: to be filled in)
#include "store.h"

const char TableFileName[] = "mm_table";
const char DataFileName[] = "mm_message_data_static";
const char MakerWebAddress[] = "inkwright.invalid";

MessageStore store;

void load_message_files() {}
void load_message_bytes(const std::vector<uint8_t>&, const std::vector<uint8_t>&) {}
bool save_message_files() { return true; }
void remove_default_files() {}
void free_message_buffers() {}
std::vector<uint8_t> default_table_bytes() { return {}; }
std::vector<uint8_t> default_data_bytes() { return {}; }
uint32_t table_records_end() { return 0; }
uint16_t entry_message_id(uint32_t) { return 0; }
uint32_t entry_message_offset(uint32_t) { return 0; }
