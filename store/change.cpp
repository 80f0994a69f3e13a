// change.cpp - the change record: recording what the store's mutators did,
// and applying a record forward or backward.
//
// Applying works in two phases, because the data and the table are separate
// buffers and an operation on one never depends on the other: first every
// data operation in the record's order, then every table operation in its
// order. A commit records its padding as "shift the records, insert zeros"
// pairs, one per misaligned message; taken apart like this, the insertions
// form one run over the data and the shifts one pass over the table, however
// many messages were padded.
//
// Index
//   [SECTION] Recording
//   [SECTION] Data operations: splices and runs
//   [SECTION] Table operations
//   [SECTION] Applying a record
#include "change.h"

#include <algorithm>
#include <cstring>

#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Recording
//-----------------------------------------------------------------------------

namespace {

constexpr uint32_t OffsetModulo = OffsetMask + 1;

// Appends one operation and its bytes (a first, then b, each `count` long;
// either may be absent) to `record`.
void append_to(ChangeRecord& record, ChangeKind kind, uint32_t at, uint32_t count, const uint8_t* a,
               const uint8_t* b, uint32_t difference) {
    ChangeOp op;
    op.kind = kind;
    op.at = at;
    op.count = count;
    op.first_byte = static_cast<uint32_t>(record.bytes.size());
    op.difference = difference;
    if (a && count) record.bytes.insert(record.bytes.end(), a, a + count);
    if (b && count) record.bytes.insert(record.bytes.end(), b, b + count);
    record.ops.push_back(op);
}

void append(const ChangeSinks& to, ChangeKind kind, uint32_t at, uint32_t count, const uint8_t* a, const uint8_t* b,
            uint32_t difference) {
    if (to.mirror) append_to(*to.mirror, kind, at, count, a, b, difference);
    if (!to.record) {
        if (to.unrecorded) *to.unrecorded = true;
        return;
    }
    append_to(*to.record, kind, at, count, a, b, difference);
}

// A write keeps only the stretch from the first to the last byte that
// differs; nothing when none does.
void record_write(const ChangeSinks& to, ChangeKind kind, uint32_t at, const uint8_t* old_bytes, const uint8_t* new_bytes, uint32_t count) {
    uint32_t first = 0, end = count;
    while (first < end && old_bytes[first] == new_bytes[first]) ++first;
    while (end > first && old_bytes[end - 1] == new_bytes[end - 1]) --end;
    if (first < end) append(to, kind, at + first, end - first, old_bytes + first, new_bytes + first, 0);
}

}  // namespace

size_t change_record_size(const ChangeRecord& record) {
    return sizeof record + record.ops.capacity() * sizeof(ChangeOp) + record.bytes.capacity();
}

void record_data_insert(const ChangeSinks& to, uint32_t at, const uint8_t* bytes, uint32_t count) {
    if (count) append(to, ChangeKind::DataInsert, at, count, bytes, nullptr, 0);
}

void record_data_remove(const ChangeSinks& to, uint32_t at, const uint8_t* bytes, uint32_t count) {
    if (count) append(to, ChangeKind::DataRemove, at, count, bytes, nullptr, 0);
}

void record_data_write(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, const uint8_t* new_bytes,
                       uint32_t count) {
    record_write(to, ChangeKind::DataWrite, at, old_bytes, new_bytes, count);
}

// A commit usually changes a few bytes of a box and keeps the rest: only the
// middle that differs is kept, which is what makes a record small.
void record_data_replace(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, uint32_t old_count, const uint8_t* new_bytes,
                         uint32_t new_count) {
    const uint32_t shorter = std::min(old_count, new_count);
    uint32_t prefix = 0;
    while (prefix < shorter && old_bytes[prefix] == new_bytes[prefix]) ++prefix;
    uint32_t suffix = 0;
    while (suffix < shorter - prefix && old_bytes[old_count - 1 - suffix] == new_bytes[new_count - 1 - suffix])
        ++suffix;
    const uint32_t old_middle = old_count - prefix - suffix, new_middle = new_count - prefix - suffix;
    if (old_middle == new_middle) {
        record_data_write(to, at + prefix, old_bytes + prefix, new_bytes + prefix, old_middle);
        return;
    }
    record_data_remove(to, at + prefix, old_bytes + prefix, old_middle);
    record_data_insert(to, at + prefix, new_bytes + prefix, new_middle);
}

void record_offset_shift(const ChangeSinks& to, uint32_t first_record, uint32_t difference) {
    difference &= OffsetMask;
    if (difference) append(to, ChangeKind::OffsetShift, first_record, 0, nullptr, nullptr, difference);
}

void record_table_write(const ChangeSinks& to, uint32_t at, const uint8_t* old_bytes, const uint8_t* new_bytes,
                        uint32_t count) {
    record_write(to, ChangeKind::TableWrite, at, old_bytes, new_bytes, count);
}

//-----------------------------------------------------------------------------
// [SECTION] Data operations: splices and runs
//-----------------------------------------------------------------------------
// Every data operation, in either direction, is a splice: at a position,
// bytes that must be there leave and other bytes come. A run is a series of
// splices each of which lies wholly behind the one before (as a commit's box
// and the padding after it do) or wholly in front of it (the same taken back,
// last first). A run's splices never move one another's places, so they are
// put in one sweep: the pieces of data between them move to where they end up
// (those that move down first, front to back, then those that move up, back
// to front, so that no piece is overwritten before it has moved), and the
// new bytes are written into the gaps.

namespace {

struct Splice {
    uint32_t at;
    const uint8_t* removed;
    uint32_t removed_count;
    const uint8_t* inserted;
    uint32_t inserted_count;
};

// A splice placed in the data as it was before its run.
struct Placed {
    uint32_t source;
    const Splice* splice;
};

const uint8_t* op_bytes(const ChangeRecord& record, const ChangeOp& op) { return record.bytes.data() + op.first_byte; }

bool is_data_op(ChangeKind kind) {
    return kind == ChangeKind::DataInsert || kind == ChangeKind::DataRemove || kind == ChangeKind::DataWrite;
}

// The record's data operations as splices in the order they are applied.
std::vector<Splice> data_splices(const ChangeRecord& record, ChangeDirection direction) {
    std::vector<Splice> out;
    const bool forward = direction == ChangeDirection::Forward;
    const size_t n = record.ops.size();
    for (size_t i = 0; i < n; ++i) {
        const ChangeOp& op = record.ops[forward ? i : n - 1 - i];
        if (!is_data_op(op.kind)) continue;
        const uint8_t* a = op_bytes(record, op);
        const uint8_t* b = op.kind == ChangeKind::DataWrite ? a + op.count : nullptr;
        Splice s{op.at, nullptr, 0, nullptr, 0};
        switch (op.kind) {
        case ChangeKind::DataInsert: s.inserted = a, s.inserted_count = op.count; break;
        case ChangeKind::DataRemove: s.removed = a, s.removed_count = op.count; break;
        default: s.removed = a, s.inserted = b, s.removed_count = s.inserted_count = op.count; break;
        }
        if (!forward) {
            std::swap(s.removed, s.inserted);
            std::swap(s.removed_count, s.inserted_count);
        }
        out.push_back(s);
    }
    return out;
}

// One sweep over the data for splices placed in increasing order, none
// reaching into the one after it. Checks everything first: false, with
// nothing changed, when a splice does not fit.
bool apply_run(const std::vector<Placed>& run) {
    const uint32_t old_length = store.data_length;
    uint64_t previous_end = 0;
    int64_t growth = 0;
    for (const Placed& p : run) {
        const Splice& s = *p.splice;
        if (p.source < previous_end || static_cast<uint64_t>(p.source) + s.removed_count > old_length) return false;
        if (s.removed_count && std::memcmp(&store.MessageData[p.source], s.removed, s.removed_count) != 0)
            return false;
        previous_end = static_cast<uint64_t>(p.source) + s.removed_count;
        growth += static_cast<int64_t>(s.inserted_count) - s.removed_count;
    }
    const int64_t new_length = static_cast<int64_t>(old_length) + growth;
    if (new_length >= static_cast<int64_t>(UINT32_MAX)) return false;
    if (growth > 0) reserve_data(static_cast<uint32_t>(new_length));
    uint8_t* d = store.MessageData.data();

    // Piece k runs from the end of splice k's removal to the next splice (or
    // the data's end) and moves by the growth of splices 0 to k.
    const size_t m = run.size();
    std::vector<int64_t> moved(m);
    int64_t sum = 0;
    for (size_t k = 0; k < m; ++k) {
        sum += static_cast<int64_t>(run[k].splice->inserted_count) - run[k].splice->removed_count;
        moved[k] = sum;
    }
    std::vector<DataPiece> pieces(m);
    for (size_t k = 0; k < m; ++k) {
        const uint32_t from = run[k].source + run[k].splice->removed_count;
        const uint32_t to = k + 1 < m ? run[k + 1].source : old_length;
        pieces[k] = {from, to, moved[k]};
    }
    move_data_pieces(d, pieces.data(), m);
    int64_t before = 0;
    for (size_t k = 0; k < m; ++k) {
        const Splice& s = *run[k].splice;
        if (s.inserted_count) std::memcpy(d + run[k].source + before, s.inserted, s.inserted_count);
        before = moved[k];
    }
    if (new_length < old_length) std::memset(d + new_length, 0, old_length - new_length);
    store.data_length = static_cast<uint32_t>(new_length);
    return true;
}

}  // namespace

void move_data_pieces(uint8_t* data, const DataPiece* pieces, size_t count) {
    auto move_piece = [&](const DataPiece& p) {
        if (p.to > p.from) std::memmove(data + p.from + p.moved, data + p.from, p.to - p.from);
    };
    for (size_t k = 0; k < count; ++k)
        if (pieces[k].moved < 0) move_piece(pieces[k]);
    for (size_t k = count; k-- > 0;)
        if (pieces[k].moved > 0) move_piece(pieces[k]);
}

namespace {

// Applies the splices in their order, run by run; returns how many were
// applied: all of them, or those before the run that did not fit.
size_t apply_splices(const std::vector<Splice>& splices) {
    std::vector<Placed> run;
    size_t i = 0;
    while (i < splices.size()) {
        // Grow the run while each splice lies behind the last (up) or in
        // front of it (down), the direction set by the second splice.
        enum { Unknown, Up, Down } direction = Unknown;
        size_t j = i + 1;
        for (; j < splices.size(); ++j) {
            const Splice& a = splices[j - 1];
            const Splice& b = splices[j];
            const bool up = b.at >= static_cast<uint64_t>(a.at) + a.inserted_count;
            const bool down = static_cast<uint64_t>(b.at) + b.removed_count <= a.at;
            if (direction == Unknown) direction = up ? Up : down ? Down : Unknown;
            if (direction == Unknown || (direction == Up && !up) || (direction == Down && !down)) break;
        }
        // Placed in the data as it was before the run: going up, each splice
        // sits behind the growth of those before it; going down, none of
        // them moved the places of the later ones.
        run.clear();
        if (direction != Down) {
            int64_t growth = 0;
            for (size_t k = i; k < j; ++k) {
                run.push_back({static_cast<uint32_t>(splices[k].at - growth), &splices[k]});
                growth += static_cast<int64_t>(splices[k].inserted_count) - splices[k].removed_count;
            }
        } else {
            for (size_t k = j; k-- > i;) run.push_back({splices[k].at, &splices[k]});
        }
        if (!apply_run(run)) return i;
        i = j;
    }
    return splices.size();
}

// Takes back the first `count` splices, which were applied.
void unapply_splices(const std::vector<Splice>& splices, size_t count) {
    std::vector<Splice> inverse;
    for (size_t k = count; k-- > 0;) {
        const Splice& s = splices[k];
        inverse.push_back({s.at, s.inserted, s.inserted_count, s.removed, s.removed_count});
    }
    apply_splices(inverse);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Table operations
//-----------------------------------------------------------------------------
// Shifts act as shift_offsets does: every whole record from the given byte
// offset on, stepping by a record. Shifts commute with one another, so a
// series of them is one pass over the table with a running sum; a table
// write in between ends the series, since it may touch an offset.

namespace {

struct Shift {
    uint32_t first_record;
    uint32_t difference;
};

void shift_records(uint32_t first_record, uint32_t difference) {
    shift_record_offsets(store.MessageTable.data(), table_records_end(), first_record, difference);
}

void apply_shifts(std::vector<Shift>& shifts) {
    if (shifts.empty()) return;
    const bool on_records = std::all_of(shifts.begin(), shifts.end(),
                                        [](const Shift& s) { return s.first_record % TableRecordSize == 0; });
    if (!on_records) {
        for (const Shift& s : shifts) shift_records(s.first_record, s.difference);
        shifts.clear();
        return;
    }
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](const Shift& a, const Shift& b) { return a.first_record < b.first_record; });
    const uint32_t end = table_records_end();
    uint32_t sum = 0;
    size_t k = 0;
    for (uint64_t r = shifts[0].first_record; r + TableRecordSize <= end; r += TableRecordSize) {
        while (k < shifts.size() && shifts[k].first_record <= r) sum += shifts[k++].difference;
        uint8_t* record = &store.MessageTable[r];
        set_record_offset(record, (record_offset(record) + sum) & OffsetMask);
    }
    shifts.clear();
}

// All or nothing: a write whose old bytes are not there puts the table back
// as it was.
bool apply_table_ops(const ChangeRecord& record, ChangeDirection direction) {
    const bool forward = direction == ChangeDirection::Forward;
    const bool writes = std::any_of(record.ops.begin(), record.ops.end(),
                                    [](const ChangeOp& op) { return op.kind == ChangeKind::TableWrite; });
    const std::vector<uint8_t> kept = writes ? store.MessageTable : std::vector<uint8_t>();
    std::vector<Shift> shifts;
    const size_t n = record.ops.size();
    for (size_t i = 0; i < n; ++i) {
        const ChangeOp& op = record.ops[forward ? i : n - 1 - i];
        if (op.kind == ChangeKind::OffsetShift) {
            shifts.push_back({op.at, forward ? op.difference : (OffsetModulo - op.difference) & OffsetMask});
        } else if (op.kind == ChangeKind::TableWrite && op.count > 0) {
            apply_shifts(shifts);
            const uint8_t* old_bytes = op_bytes(record, op);
            const uint8_t* new_bytes = old_bytes + op.count;
            if (!forward) std::swap(old_bytes, new_bytes);
            if (static_cast<uint64_t>(op.at) + op.count > store.table_size ||
                std::memcmp(&store.MessageTable[op.at], old_bytes, op.count) != 0) {
                store.MessageTable = kept;
                return false;
            }
            std::memcpy(&store.MessageTable[op.at], new_bytes, op.count);
        }
    }
    apply_shifts(shifts);
    return true;
}

// Every operation's bytes lie inside the record's pool.
bool record_is_whole(const ChangeRecord& record) {
    for (const ChangeOp& op : record.ops) {
        uint64_t bytes = 0;
        switch (op.kind) {
        case ChangeKind::DataInsert:
        case ChangeKind::DataRemove: bytes = op.count; break;
        case ChangeKind::DataWrite:
        case ChangeKind::TableWrite: bytes = 2ull * op.count; break;
        case ChangeKind::OffsetShift: break;
        default: return false;
        }
        if (op.first_byte + bytes > record.bytes.size()) return false;
    }
    return true;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Applying a record
//-----------------------------------------------------------------------------

namespace {

// What an applied record did, as operations in the order they took effect:
// taken back, the last operation's inverse comes first (an insertion becomes
// a removal of the same bytes at the same place, a write swaps its old and
// new bytes, a shift goes the other way).
void mirror_applied(ChangeRecord& mirror, const ChangeRecord& record, ChangeDirection direction) {
    const bool forward = direction == ChangeDirection::Forward;
    const size_t n = record.ops.size();
    for (size_t i = 0; i < n; ++i) {
        const ChangeOp& op = record.ops[forward ? i : n - 1 - i];
        const uint8_t* a = op_bytes(record, op);
        switch (op.kind) {
        case ChangeKind::DataInsert:
        case ChangeKind::DataRemove: {
            const bool insert = (op.kind == ChangeKind::DataInsert) == forward;
            append_to(mirror, insert ? ChangeKind::DataInsert : ChangeKind::DataRemove, op.at, op.count, a, nullptr,
                      0);
            break;
        }
        case ChangeKind::DataWrite:
        case ChangeKind::TableWrite: {
            const uint8_t* b = a + op.count;
            if (!forward) std::swap(a, b);
            append_to(mirror, op.kind, op.at, op.count, a, b, 0);
            break;
        }
        case ChangeKind::OffsetShift:
            append_to(mirror, op.kind, op.at, 0, nullptr, nullptr,
                      forward ? op.difference : (OffsetModulo - op.difference) & OffsetMask);
            break;
        }
    }
}

}  // namespace

bool apply_change(const ChangeRecord& record, ChangeDirection direction, ChangeRecord* mirror) {
    if (!record_is_whole(record)) return false;
    const std::vector<Splice> splices = data_splices(record, direction);
    const size_t applied = apply_splices(splices);
    if (applied < splices.size()) {
        unapply_splices(splices, applied);
        return false;
    }
    if (!apply_table_ops(record, direction)) {
        unapply_splices(splices, splices.size());
        return false;
    }
    if (mirror && mirror != &record) mirror_applied(*mirror, record, direction);
    if (!record.ops.empty()) store.changes += 1;
    return true;
}
