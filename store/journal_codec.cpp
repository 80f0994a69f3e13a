// journal_codec.cpp - the recovery file's bytes: the header and the records
// encoded, decoded and replayed onto the store. No file is touched here;
// journal_file.cpp reads and writes them, journal.cpp decides when.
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
// Invariant: a record is applied only when it is whole (its checksum holds,
// its sequence number is the next one) and its data length agrees once
// applied; replay stops at the first that is not, with everything before it
// applied and nothing after it.
//
// Index
//   [SECTION] Checksum and hash
//   [SECTION] Encoding
//   [SECTION] Decoding and replay
#include <cstring>

#include "format/crc32.h"
#include "journal.h"
#include "store.h"

namespace {

constexpr uint8_t Magic[8] = {'I', 'N', 'K', 'W', 'R', 'J', '0', '1'};
constexpr uint32_t Version = 1;
constexpr uint32_t HeaderChecked = JournalHeaderSize - 4;  // the bytes its CRC covers
// Sequence number, data length and operation count.
constexpr uint32_t PayloadFixedSize = 12;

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

bool decode_journal_header(const uint8_t* bytes, size_t size, JournalBase& base) {
    return bytes && read_header(bytes, size, base);
}

bool journal_base_is_store(const JournalBase& base) { return same_base(base, journal_base_of_store()); }

bool begins_as_journal(const uint8_t* bytes, size_t size) {
    const size_t n = size < sizeof Magic ? size : sizeof Magic;
    return n == 0 || std::memcmp(bytes, Magic, n) == 0;
}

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
            !apply_change(record, ChangeDirection::Forward, change_mirror())) {
            out.damaged = true;
            break;
        }
        // The lengths agree unless the record is not the change it was
        // written for; it is taken back then, as is everything after it.
        if (store.data_length != data_length_after) {
            apply_change(record, ChangeDirection::Backward, change_mirror());
            out.damaged = true;
            break;
        }
        out.whole_length += record_size;
        ++out.records;
    }
    return out;
}
