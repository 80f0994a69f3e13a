// journal_internal.h - the recovery file on disk (journal_file.cpp), as the
// journal's policy (journal.cpp) uses it. Not part of the store's interface.
//
// Every call works on the working folder's JournalFileName (or its
// temporary name) through a descriptor the run holds locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal.h"
#include "os/os.h"

namespace journal_disk {

using Opened = LockedOpen;

void close_file(int fd);
bool write_at(int fd, const uint8_t* bytes, size_t count, uint64_t at);
bool sync_file(int fd);
bool cut_file(int fd, uint64_t length);
Opened open_existing(const char* name, int& fd);
bool remove_held(int fd);
// Removes a file at the temporary name that is ours by its content (a
// journal, or the start of one); anything else there stays.
void remove_stale_temp();
// The base of the journal's successor at the temporary name: true for a
// regular file that is exactly one whole header.
bool read_successor(JournalBase& base);
// Writes `bytes` as a new file at the temporary name, synced, and closes it.
bool write_successor(const std::vector<uint8_t>& bytes);
bool read_file_at_start(int fd, std::vector<uint8_t>& out);
bool write_whole_journal(const std::vector<uint8_t>& bytes, int& fd);
// Keeps the recovery file under its name, `suffix` and the local time: moved
// there (`move`) or linked (else copied); the name used, or "" when it could
// not be kept.
std::string set_aside(const char* suffix, bool move);

}  // namespace journal_disk
