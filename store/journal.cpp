// journal.cpp - the recovery journal (see journal.h for what it promises).
//
// The file, every number big-endian like the message files:
//
//   header, 40 bytes
//     8  magic "INKWRJ01"
//     4  version (1)
//     4  table size     \ of the two files the journal was made from, as
//     4  data size      | they were on disk when the run loaded them
//     8  table hash     | (FNV-1a, 64 bits)
//     8  data hash      /
//     4  CRC-32 of the 36 bytes before it
//   records, each
//     4  payload size: the bytes from the sequence number to the end of the
//        last operation
//     4  sequence number, from 0
//     4  the data's length once the record is applied
//     4  number of operations
//        operations, each: kind (1 byte), position, count, shift (4 bytes
//        each), then its bytes (count of them for an insertion or removal,
//        2 x count for a write, old then new; none for a shift)
//     4  CRC-32 of everything from the payload size on
//
// Index
//   [SECTION] Names and the global journal
//   [SECTION] Checksum and hash
//   [SECTION] Encoding
//   [SECTION] Decoding and replay
//   [SECTION] Platform: the recovery file on disk
//   [SECTION] Setting a file aside
//   [SECTION] Start-up
//   [SECTION] Each pass, a save, shutdown
#include "journal.h"
#include "durable.h"
#include "format/crc32.h"
#include "os/os.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Names and the global journal
//-----------------------------------------------------------------------------

const char JournalFileName[] = ".mm_recovery";
const char JournalTempFileName[] = ".mm_recovery.tmp";
const char JournalStaleSuffix[] = ".stale-";
const char JournalDamagedSuffix[] = ".damaged-";
const char JournalTooLargeSuffix[] = ".too-large-";

Journal journal;

namespace {

constexpr uint8_t Magic[8] = {'I', 'N', 'K', 'W', 'R', 'J', '0', '1'};
constexpr uint32_t Version = 1;
constexpr uint32_t HeaderChecked = JournalHeaderSize - 4;  // the bytes its CRC covers
// Sequence number, data length and operation count.
constexpr uint32_t PayloadFixedSize = 12;
// Names tried when a file is set aside in the same second as another.
constexpr int MaxAsideNames = 100;
constexpr size_t AsideTimeSize = 32;  // "20261214-101500" and room to spare

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Checksum and hash
//-----------------------------------------------------------------------------

// The journal's checksum is the zlib CRC-32 (format/crc32.h).
uint32_t journal_checksum(const uint8_t* bytes, size_t count) { return crc32(bytes, count); }

uint64_t journal_hash(const uint8_t* bytes, size_t count) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

JournalBase journal_base_of_store() {
    JournalBase b;
    b.table_size = store.table_size;
    b.data_size = store.data_length;
    b.table_hash = journal_hash(store.MessageTable.data(), store.table_size);
    b.data_hash = journal_hash(store.MessageData.data(), store.data_length);
    return b;
}

//-----------------------------------------------------------------------------
// [SECTION] Encoding
//-----------------------------------------------------------------------------

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v));
}

void patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// Bytes an operation carries in the record's pool.
uint64_t op_byte_count(const ChangeOp& op) {
    switch (op.kind) {
    case ChangeKind::DataInsert:
    case ChangeKind::DataRemove: return op.count;
    case ChangeKind::DataWrite:
    case ChangeKind::TableWrite: return 2ull * op.count;
    case ChangeKind::OffsetShift: return 0;
    }
    return UINT64_MAX;  // no such kind
}

}  // namespace

std::vector<uint8_t> encode_journal_header(const JournalBase& base) {
    std::vector<uint8_t> out(Magic, Magic + sizeof Magic);
    put32(out, Version);
    put32(out, base.table_size);
    put32(out, base.data_size);
    put64(out, base.table_hash);
    put64(out, base.data_hash);
    put32(out, journal_checksum(out.data(), out.size()));
    return out;
}

void encode_journal_record(const ChangeRecord& record, uint32_t sequence, uint32_t data_length_after,
                           std::vector<uint8_t>& out) {
    const size_t start = out.size();
    put32(out, 0);  // the payload size, known at the end
    put32(out, sequence);
    put32(out, data_length_after);
    put32(out, static_cast<uint32_t>(record.ops.size()));
    for (const ChangeOp& op : record.ops) {
        out.push_back(static_cast<uint8_t>(op.kind));
        put32(out, op.at);
        put32(out, op.count);
        put32(out, op.difference);
        // A record is whole when every operation's bytes lie in its pool
        // (apply_change refuses any other); those of one that is not are
        // written as zeros, which no replay accepts.
        const uint64_t n = op_byte_count(op);
        if (static_cast<uint64_t>(op.first_byte) + n <= record.bytes.size()) {
            const uint8_t* b = record.bytes.data() + op.first_byte;
            out.insert(out.end(), b, b + n);
        } else if (n != UINT64_MAX) {
            out.insert(out.end(), static_cast<size_t>(n), 0);
        }
    }
    patch32(out, start, static_cast<uint32_t>(out.size() - start - 4));
    put32(out, journal_checksum(out.data() + start, out.size() - start));
}

//-----------------------------------------------------------------------------
// [SECTION] Decoding and replay
//-----------------------------------------------------------------------------

namespace {

// Reads numbers from a stretch of bytes; every read past its end fails and
// makes every later one fail too.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;

    bool take(size_t n) {
        if (!ok || left < n) return ok = false;
        return true;
    }
    uint8_t u8() {
        if (!take(1)) return 0;
        --left;
        return *p++;
    }
    uint32_t u32() {
        if (!take(4)) return 0;
        const uint32_t v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                           static_cast<uint32_t>(p[2]) << 8 | p[3];
        p += 4;
        left -= 4;
        return v;
    }
    uint64_t u64() {
        const uint64_t high = u32();
        return high << 32 | u32();
    }
    const uint8_t* bytes(size_t n) {
        if (!take(n)) return nullptr;
        const uint8_t* b = p;
        p += n;
        left -= n;
        return b;
    }
};

bool read_header(const uint8_t* bytes, size_t size, JournalBase& base) {
    if (size < JournalHeaderSize || std::memcmp(bytes, Magic, sizeof Magic) != 0) return false;
    Reader r{bytes + sizeof Magic, JournalHeaderSize - sizeof Magic};
    const uint32_t version = r.u32();
    base.table_size = r.u32();
    base.data_size = r.u32();
    base.table_hash = r.u64();
    base.data_hash = r.u64();
    const uint32_t checksum = r.u32();
    return r.ok && version == Version && checksum == journal_checksum(bytes, HeaderChecked);
}

bool same_base(const JournalBase& a, const JournalBase& b) {
    return a.table_size == b.table_size && a.data_size == b.data_size && a.table_hash == b.table_hash &&
           a.data_hash == b.data_hash;
}

// One record's operations, from a payload whose checksum held.
bool decode_ops(Reader& r, uint32_t op_count, ChangeRecord& record) {
    record.ops.clear();
    record.bytes.clear();
    for (uint32_t i = 0; i < op_count && r.ok; ++i) {
        ChangeOp op;
        const uint8_t kind = r.u8();
        op.at = r.u32();
        op.count = r.u32();
        op.difference = r.u32();
        if (kind < static_cast<uint8_t>(ChangeKind::DataInsert) || kind > static_cast<uint8_t>(ChangeKind::TableWrite))
            return false;
        op.kind = static_cast<ChangeKind>(kind);
        // The mutators record no empty insertion, removal or write, and a
        // shift carries no bytes: anything else was never written by us.
        if ((op.kind == ChangeKind::OffsetShift) != (op.count == 0)) return false;
        const uint64_t n = op_byte_count(op);
        const uint8_t* b = n <= r.left ? r.bytes(static_cast<size_t>(n)) : nullptr;
        if (!b && n) return false;
        op.first_byte = static_cast<uint32_t>(record.bytes.size());
        record.bytes.insert(record.bytes.end(), b, b + n);
        record.ops.push_back(op);
    }
    return r.ok && r.left == 0;
}

// The record at `at`: false when it is not whole or not the one expected.
// `size` is its length in the file.
bool decode_record(const uint8_t* bytes, size_t available, uint32_t expected_sequence, ChangeRecord& record,
                   uint32_t& data_length_after, size_t& size) {
    Reader r{bytes, available};
    const uint32_t payload = r.u32();
    if (!r.ok || payload < PayloadFixedSize || payload > available - 4 || available - 4 - payload < 4) return false;
    size = 4 + static_cast<size_t>(payload) + 4;
    Reader tail{bytes + 4 + payload, 4};
    if (tail.u32() != journal_checksum(bytes, 4 + payload)) return false;
    Reader body{bytes + 4, payload};
    const uint32_t sequence = body.u32();
    data_length_after = body.u32();
    const uint32_t op_count = body.u32();
    return sequence == expected_sequence && decode_ops(body, op_count, record);
}

}  // namespace

JournalReplay replay_journal(const uint8_t* bytes, size_t size) {
    JournalReplay out;
    JournalBase base;
    if (!bytes || !read_header(bytes, size, base)) return out;
    if (!same_base(base, journal_base_of_store())) {
        out.verdict = JournalReplay::OtherFiles;
        return out;
    }
    ChangeRecord record;
    // Saved, the data must load again. Replay never changes the table's
    // size, and a record's data length is what it claims once applied (one
    // that claims another length is taken back), so the claims of the whole
    // records bound the data. They are read before anything is applied or
    // grown: a small forged file that claims a huge length costs nothing.
    for (size_t at = JournalHeaderSize, sequence = 0; at < size; ++sequence) {
        uint32_t data_length_after = 0;
        size_t record_size = 0;
        if (!decode_record(bytes + at, size - at, static_cast<uint32_t>(sequence), record, data_length_after,
                           record_size))
            break;
        if (data_length_after > MaxMessageFileSize) {
            out.verdict = JournalReplay::TooLarge;
            return out;
        }
        at += record_size;
    }
    out.verdict = JournalReplay::Belongs;
    out.whole_length = JournalHeaderSize;
    while (out.whole_length < size) {
        const uint8_t* at = bytes + out.whole_length;
        const size_t available = size - static_cast<size_t>(out.whole_length);
        uint32_t data_length_after = 0;
        size_t record_size = 0;
        if (!decode_record(at, available, out.records, record, data_length_after, record_size) ||
            !apply_change(record, ChangeDirection::Forward)) {
            out.damaged = true;
            break;
        }
        // The lengths agree unless the record is not the change it was
        // written for; it is taken back then, as is everything after it.
        if (store.data_length != data_length_after) {
            apply_change(record, ChangeDirection::Backward);
            out.damaged = true;
            break;
        }
        out.whole_length += record_size;
        ++out.records;
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Platform: the recovery file on disk
//-----------------------------------------------------------------------------
// Descriptors rather than FILE streams: a record is written at a known
// position in one call and synced, and a failed one is cut off again. On
// POSIX systems the file is locked while a run holds it, so a second run on
// the same folder neither applies nor writes a journal that is in use; the
// lock goes with the process, whatever ends it.

namespace {

using Opened = LockedOpen;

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
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(JournalTempFileName, ec)))
        std::remove(JournalTempFileName);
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
    std::remove(JournalTempFileName);
    return false;
}

}  // namespace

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

bool copy_synced(const std::string& to) {
    std::error_code ec;
    if (!std::filesystem::copy_file(JournalFileName, to, ec) || ec) return false;
    std::FILE* f = std::fopen(to.c_str(), "rb+");
    if (!f) return false;
    const bool ok = ::sync_file(f);
    return std::fclose(f) == 0 && ok;
}

// Returns the name used, or an empty string when the file could not be kept.
std::string set_aside(const char* suffix, bool move) {
    const std::string stem = aside_stem(suffix);
    for (int i = 0; i < MaxAsideNames; ++i) {
        const std::string name = i == 0 ? stem : stem + "-" + std::to_string(i + 1);
        std::error_code ec;
        if (std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found) continue;
        if (move) {
            std::filesystem::rename(JournalFileName, name, ec);
            if (ec) return {};
        } else {
            std::filesystem::create_hard_link(JournalFileName, name, ec);
            if (ec && !copy_synced(name)) {
                std::remove(name.c_str());
                return {};
            }
        }
        return sync_folder() ? name : std::string();
    }
    return {};
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

namespace {

// The changes are still collected (and dropped at the end of each pass), so
// that the first one ends the start-up notice as it does while journaling.
void stop_journaling() {
    journal.off = true;
    journal.pending.ops.clear();
    journal.pending.bytes.clear();
}

// A file that belongs to the files and was damaged: its whole records are
// applied already. The file is kept aside as it is, and a new journal holds
// the whole records, so the run goes on appending to a file that reads
// whole.
void take_over_damaged(int fd, const std::vector<uint8_t>& bytes, const JournalReplay& replay) {
    journal.startup_notice = JournalNotice::RecoveredInPart;
    journal.set_aside_as = set_aside(JournalDamagedSuffix, false);
    // Let go of it first: some systems rename nothing over an open file.
    close_file(fd);
    const std::vector<uint8_t> whole(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(replay.whole_length));
    int fresh = -1;
    if (journal.set_aside_as.empty() || !write_whole_journal(whole, fresh)) {
        // The damaged file stays where it is, and this run's changes cannot
        // follow it.
        stop_journaling();
        return;
    }
    journal.fd = fresh;
    journal.length = replay.whole_length;
    journal.sequence = replay.records;
}

// Reads and applies the recovery file found at start-up (held in `fd`).
void recover(int fd) {
    std::vector<uint8_t> bytes;
    if (!read_file_at_start(fd, bytes)) {
        close_file(fd);
        stop_journaling();
        journal.startup_notice = JournalNotice::Off;
        return;
    }
    const JournalReplay replay = replay_journal(bytes.data(), bytes.size());
    if (replay.verdict != JournalReplay::Belongs) {
        // Nothing applied. The file goes aside and this run starts its own.
        close_file(fd);
        const char* why = replay.verdict == JournalReplay::OtherFiles ? JournalStaleSuffix
                          : replay.verdict == JournalReplay::TooLarge ? JournalTooLargeSuffix
                                                                      : JournalDamagedSuffix;
        journal.set_aside_as = set_aside(why, true);
        journal.startup_notice = JournalNotice::SetAside;
        if (journal.set_aside_as.empty()) {
            // Still under the journal's name, which this run cannot use.
            journal.startup_notice = JournalNotice::Off;
            stop_journaling();
        }
        return;
    }
    if (replay.damaged) {
        take_over_damaged(fd, bytes, replay);
        return;
    }
    journal.fd = fd;
    journal.length = replay.whole_length;
    journal.sequence = replay.records;
    journal.startup_notice = replay.records ? JournalNotice::Recovered : JournalNotice::None;
}

}  // namespace

void journal_start() {
    journal_close();
    journal = Journal{};
    // Files of its own only: the default content (created for the run, or
    // kept in memory) has nothing worth recovering, and a recovery file
    // lying there belongs to files that are not loaded.
    if (!store.save_enabled || store.created_by_default) return;
    journal.enabled = true;
    // The buffers hold exactly the files' bytes until the first change.
    journal.base = journal_base_of_store();
    // Left by a run that died while creating its journal: never renamed into
    // place, so nothing in it was ever promised.
    remove_stale_temp();

    int fd = -1;
    switch (open_existing(JournalFileName, fd)) {
    case Opened::NotFound: break;
    case Opened::Held: recover(fd); break;
    case Opened::NotOurs:
    case Opened::InUse:
    case Opened::Failed:
        // Another run's journal, or something that is not one: left as it is.
        stop_journaling();
        journal.startup_notice = JournalNotice::Off;
        break;
    }
    mirror_changes_into(&journal.pending);
}

//-----------------------------------------------------------------------------
// [SECTION] Each pass, a save, shutdown
//-----------------------------------------------------------------------------

void journal_flush() {
    if (!journal.enabled || journal.pending.ops.empty()) return;
    journal_dismiss_notice();
    if (journal.off) {
        journal.pending.ops.clear();
        journal.pending.bytes.clear();
        return;
    }

    std::vector<uint8_t> bytes;
    if (journal.fd < 0) bytes = encode_journal_header(journal.base);
    encode_journal_record(journal.pending, journal.sequence, store.data_length, bytes);
    journal.pending.ops.clear();
    journal.pending.bytes.clear();

    bool ok;
    if (journal.fd < 0) {
        ok = write_whole_journal(bytes, journal.fd);
    } else {
        ok = write_at(journal.fd, bytes.data(), bytes.size(), journal.length) && sync_file(journal.fd);
        // What did not reach the disk whole is cut off again, so the file
        // still reads whole up to the change before.
        if (!ok && cut_file(journal.fd, journal.length)) sync_file(journal.fd);
    }
    if (!ok) {
        stop_journaling();
        return;
    }
    journal.length += bytes.size();
    ++journal.sequence;
}

void journal_saved() {
    if (!journal.enabled) return;
    if (journal.fd >= 0 && !remove_held(journal.fd)) {
        // The folder keeps the name (it refuses removals, not writes): the
        // file becomes an empty journal of the saved files, which the next
        // start takes over without a notice, since nothing is in it.
        const std::vector<uint8_t> header = encode_journal_header(journal_base_of_store());
        if (!write_at(journal.fd, header.data(), header.size(), 0) || !cut_file(journal.fd, header.size()) ||
            !sync_file(journal.fd))
            cut_file(journal.fd, 0);  // no header: set aside as unreadable, with nothing lost
        close_file(journal.fd);
    }
    journal.fd = -1;
    journal.length = 0;
    journal.sequence = 0;
    journal.base = journal_base_of_store();
    journal.pending.ops.clear();
    journal.pending.bytes.clear();
}

bool journal_files_changed_on_disk() {
    if (!journal.enabled) return false;
    uint64_t size = 0, hash = 0;
    // A name without a regular file holds nothing to keep: the save itself
    // deals with it (it writes a missing file anew, and refuses a FIFO).
    if (measure_file(TableFileName, size, hash) &&
        (size != journal.base.table_size || hash != journal.base.table_hash))
        return true;
    return measure_file(DataFileName, size, hash) && (size != journal.base.data_size || hash != journal.base.data_hash);
}

// Each file goes to "<name>.disk-<time>" (or "-2" and on behind it when that
// name is taken, as a set-aside recovery file does), by a link where the
// folder allows one, else by a synced copy; an existing name is never
// replaced. Both names share their time and number, so they read as a pair.
std::string journal_keep_files_on_disk() {
    const std::string when = local_time_stamp();
    namespace fs = std::filesystem;
    for (int i = 0; i < MaxAsideNames; ++i) {
        const std::string stem = std::string(".disk-") + when + (i == 0 ? "" : "-" + std::to_string(i + 1));
        const std::string table = TableFileName + stem, data = DataFileName + stem;
        std::error_code ec;
        if (fs::symlink_status(table, ec).type() != fs::file_type::not_found ||
            fs::symlink_status(data, ec).type() != fs::file_type::not_found)
            continue;
        bool kept = true;
        for (const auto& [from, to] : {std::pair<const char*, const std::string&>{TableFileName, table},
                                       std::pair<const char*, const std::string&>{DataFileName, data}}) {
            // A name without a regular file has nothing to keep (and a
            // FIFO or a device is never linked or read).
            uint64_t size = 0, hash = 0;
            if (!measure_file(from, size, hash)) continue;
            std::error_code link_error;
            fs::create_hard_link(from, to, link_error);
            if (!link_error) continue;
            std::vector<uint8_t> bytes;
            {
                std::ifstream in(from, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            if (size != bytes.size() || journal_hash(bytes.data(), bytes.size()) != hash ||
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

void journal_close() {
    mirror_changes_into(nullptr);
    if (journal.fd >= 0) close_file(journal.fd);
    journal.fd = -1;
    journal.enabled = false;
}

JournalNotice journal_notice() {
    if (journal.startup_notice != JournalNotice::None) return journal.startup_notice;
    return journal.off ? JournalNotice::Off : JournalNotice::None;
}

void journal_dismiss_notice() { journal.startup_notice = JournalNotice::None; }
