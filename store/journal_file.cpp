// journal_file.cpp - the recovery file on disk: opened and held, read whole,
// written whole under a temporary name and renamed into place, appended to
// and synced, cut back; and setting a file aside under a name that says why
// and when. Nothing here decides when: journal.cpp does.
//
// Invariant: the journal's name holds, at every instant, a file that reads
// whole (a header and whole records, at most one torn record behind them);
// a file is never replaced that this run does not hold, and an existing
// name is never overwritten by a set-aside.
//
// Index
//   [SECTION] Platform: the recovery file on disk
//   [SECTION] Setting a file aside (the recovery file, and the message files
//             a save would overwrite)
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "durable.h"
#include "journal.h"
#include "journal_internal.h"
#include "os/os.h"
#include "store.h"

namespace {

// Names tried when a file is set aside in the same second as another.
constexpr int MaxAsideNames = 100;
constexpr size_t AsideTimeSize = 32;  // "20261214-101500" and room to spare

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Platform: the recovery file on disk
//-----------------------------------------------------------------------------
// Descriptors rather than FILE streams: a record is written at a known
// position in one call and synced, and a failed one is cut off again. On
// POSIX systems the file is locked while a run holds it, so a second run on
// the same folder neither applies nor writes a journal that is in use; the
// lock goes with the process, whatever ends it.

namespace journal_disk {

void close_file(int fd) { close_descriptor(fd); }
bool write_at(int fd, const uint8_t* bytes, size_t count, uint64_t at) { return write_all_at(fd, bytes, count, at); }
// The data and the file's new size; the other metadata can wait.
bool sync_file(int fd) { return sync_descriptor(fd, true); }
bool cut_file(int fd, uint64_t length) { return cut_descriptor(fd, length); }
// Makes a rename in the working folder durable, as the save does.
bool sync_folder() { return sync_folder_of(JournalFileName); }
int open_new_file(const char* name) { return create_locked_file(name); }
// Only a regular file is ours to read, write or set aside: a link, a FIFO,
// a device or a folder by that name is left alone (and never waited on).
Opened open_existing(const char* name, int& fd) { return open_locked_file(name, fd); }
int64_t file_size(int fd) { return descriptor_size(fd); }
// The synced temporary file takes the journal's name; `fd` holds it there.
bool install_temp(int& fd) { return rename_locked_file(fd, JournalTempFileName, JournalFileName); }
// Removed while still held, so no other run can take it in between.
// False when the name could not be removed.
bool remove_held(int fd) { return remove_locked_file(fd, JournalFileName); }

void remove_stale_temp() {
    // A header and one record at most: a longer file is not one we made.
    if (name_kind_no_follow(JournalTempFileName) != NameKind::Regular) return;
    std::vector<uint8_t> bytes;
    if (read_whole_file(JournalTempFileName, bytes, MaxJournalSize) && begins_as_journal(bytes.data(), bytes.size()))
        remove_name(JournalTempFileName);
}

bool read_successor(JournalBase& base) {
    std::vector<uint8_t> bytes;
    return read_whole_file(JournalTempFileName, bytes, JournalHeaderSize) && bytes.size() == JournalHeaderSize &&
           decode_journal_header(bytes.data(), bytes.size(), base);
}

bool write_successor(const std::vector<uint8_t>& bytes) {
    return write_new_file_durably(JournalTempFileName, bytes.data(), bytes.size()) && sync_folder();
}

// The file from its start, up to MaxJournalSize bytes of it.
bool read_file_at_start(int fd, std::vector<uint8_t>& out) {
    const int64_t size = file_size(fd);
    if (size < 0) return false;
    out.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), MaxJournalSize)));
    size_t got = 0;
    while (got < out.size()) {
        const int64_t n = read_at(fd, out.data() + got, out.size() - got, got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return true;
}

// Writes header-and-records bytes under the temporary name, synced, and
// renames them to the journal's name; `fd` holds the result. On failure
// nothing is left under the temporary name and `fd` is -1.
bool write_whole_journal(const std::vector<uint8_t>& bytes, int& fd) {
    remove_stale_temp();
    fd = open_new_file(JournalTempFileName);
    if (fd < 0) return false;
    if (write_at(fd, bytes.data(), bytes.size(), 0) && sync_file(fd) && install_temp(fd)) return true;
    if (fd >= 0) close_file(fd);
    fd = -1;
    remove_name(JournalTempFileName);  // made by this run just now
    return false;
}

}  // namespace journal_disk

//-----------------------------------------------------------------------------
// [SECTION] Setting a file aside
//-----------------------------------------------------------------------------
// A recovery file that is not taken over as it is keeps its bytes under a
// name that says why and when: moved there when nothing of it was applied
// (stale, unreadable), linked (or copied) there when the whole records of a
// damaged one live on in a new journal, so the journal's name holds one or
// the other at every instant. An existing name is never replaced.

namespace {

// The local time for a set-aside name, "YYYYMMDD-HHMMSS".
std::string local_time_stamp() {
    char when[AsideTimeSize] = "unknown-time";
    std::tm local{};
    if (local_time_now(local)) std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    return when;
}

std::string aside_stem(const char* suffix) { return std::string(JournalFileName) + suffix + local_time_stamp(); }

// A name nothing has, not even a dangling link.
bool name_free(const std::string& name) { return name_kind_no_follow(name) == NameKind::Missing; }

// `to` gets the bytes of `from` (a regular file), created exclusively and synced.
bool copy_synced(const std::string& from, const std::string& to, uint64_t most) {
    std::vector<uint8_t> bytes;
    return read_whole_file(from, bytes, most) && write_new_file_durably(to, bytes.data(), bytes.size());
}

}  // namespace

namespace journal_disk {

// Returns the name used, or an empty string when the file could not be kept.
std::string set_aside(const char* suffix, bool move) {
    const std::string stem = aside_stem(suffix);
    for (int i = 0; i < MaxAsideNames; ++i) {
        const std::string name = i == 0 ? stem : stem + "-" + std::to_string(i + 1);
        if (!name_free(name)) continue;
        if (move) {
            if (!rename_over(JournalFileName, name)) return {};
        } else if (!link_new_name(JournalFileName, name) && !copy_synced(JournalFileName, name, MaxJournalSize)) {
            return {};  // a copy that failed took back what it made
        }
        return sync_folder() ? name : std::string();
    }
    return {};
}

}  // namespace journal_disk

// Each file goes to "<name>.disk-<time>" (or "-2" and on behind it when that
// name is taken, as a set-aside recovery file does), by a link where the
// folder allows one, else by a synced copy; an existing name is never
// replaced. Both names share their time and number, so they read as a pair.
std::string journal_keep_files_on_disk() {
    const std::string when = local_time_stamp();
    for (int i = 0; i < MaxAsideNames; ++i) {
        const std::string stem = std::string(".disk-") + when + (i == 0 ? "" : "-" + std::to_string(i + 1));
        const std::string table = TableFileName + stem, data = DataFileName + stem;
        if (!name_free(table) || !name_free(data)) continue;
        bool kept = true;
        for (const auto& [from, to] : {std::pair<const char*, const std::string&>{TableFileName, table},
                                       std::pair<const char*, const std::string&>{DataFileName, data}}) {
            // A name without a regular file has nothing to keep (and a
            // FIFO or a device is never linked or read).
            uint64_t size = 0, hash = 0;
            if (!measure_file(from, size, hash)) continue;
            if (link_new_name(from, to)) continue;
            std::vector<uint8_t> bytes;
            if (!read_whole_file(from, bytes, MaxMessageFileSize) || size != bytes.size() ||
                journal_hash(bytes.data(), bytes.size()) != hash ||
                !write_new_file_durably(to, bytes.data(), bytes.size())) {
                kept = false;
                break;
            }
        }
        if (kept && sync_folder_of(table)) return table + " and " + data;
        return {};
    }
    return {};
}
