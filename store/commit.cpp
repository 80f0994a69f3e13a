// commit.cpp - the commit that writes the EditBuffer back into MessageData,
// and the alignment pass that pads every message to a multiple of
// MessageAlignment.
//
// The commit gives the same bytes as inserting the box one byte at a time and
// padding one message at a time, but moves the data's tail once and pads every
// message in a single sweep, so its cost follows the data's size and not the
// box's length times the data's size. The sweep records the same operations
// the byte-by-byte commit would have made (change.h).
//
// Index
//   [SECTION] Commit and the alignment pass
#include <algorithm>
#include <cstring>
#include <utility>

#include "change.h"
#include "edit_internal.h"

// The record at byte offset t of the table.
static uint8_t* record_at(uint32_t t) { return &store.MessageTable[t]; }

// Zero bytes of the padding in front of a message (fewer than MessageAlignment).
static const uint8_t PaddingZeros[MessageAlignment] = {};

//-----------------------------------------------------------------------------
// [SECTION] Commit and the alignment pass
//-----------------------------------------------------------------------------

// One message at a time: shift this record and every later one by n, then put
// n zero bytes in front of the message. Used when the records are not in data
// order (a broken table), where the single sweep below does not apply.
static void align_record_by_record(uint32_t last) {
    for (uint32_t t = 0; t < last; t += TableRecordSize) {
        const uint32_t o = record_offset(record_at(t));
        // A record pointing past the data has nothing to pad.
        const uint32_t n = padding_after(o);
        if (n == 0 || o > store.data_length) continue;
        shift_offsets(t, static_cast<int32_t>(n));
        record_data_insert(change_sinks(), o, PaddingZeros, n);
        store.changes += 1;
        reserve_data(store.data_length + n);
        uint8_t* d = store.MessageData.data();
        std::memmove(d + o + n, d + o, store.data_length - o);
        std::memset(d + o, 0, n);
        store.data_length += n;
    }
}

// The data [start, end) replaced by `box` in place: one move of the tail.
static void replace_in_place(uint32_t start, uint32_t end, const uint8_t* box, uint32_t length) {
    const uint32_t removed = end - start;
    if (removed == 0 && length == 0) return;
    record_data_replace(change_sinks(), start, &store.MessageData[start], removed, box, length);
    store.changes += 1;
    if (length > removed) reserve_data(store.data_length + (length - removed));
    uint8_t* d = store.MessageData.data();
    std::memmove(d + start + length, d + end, store.data_length - end);
    if (length) std::memcpy(d + start, box, length);
    const uint32_t new_length = store.data_length + length - removed;
    if (new_length < store.data_length) std::memset(d + new_length, 0, store.data_length - new_length);
    store.data_length = new_length;
}

// Padding points that the in-place sweep keeps track of; with more (only
// after edits that misaligned many messages) the copy through data_scratch
// takes over.
constexpr uint32_t MaxInPlacePads = 32;

// The commit's data work and the alignment pass in one: the data [start, end)
// replaced by `box`, the records from `first_shifted` on moved by the change
// of length, then every record but the table's last padded to MessageAlignment
// (shift it and every later one by n, n zero bytes in front of its message).
// That is the same as doing these steps one after another, byte by byte.
// When the records follow the data's order (always, in files the game wrote)
// a pass over the table works out the padding first; then the data is built
// in one sweep, and a second pass over the table moves every record to its
// final offset. The sweep moves only the bytes behind the box, each once,
// when all padding goes behind the box (the usual case: a commit misaligns
// the messages after its own); otherwise it copies the whole data through
// data_scratch once.
static void replace_and_align(uint32_t start, uint32_t end, const uint8_t* box, uint32_t length,
                              uint32_t first_shifted) {
    const uint32_t records_end = table_records_end();
    // The last record is the table's terminator and is never padded.
    const uint32_t last = records_end > TableRecordSize ? records_end - TableRecordSize : 0;
    const uint32_t removed = end - start;
    const uint32_t delta = length - removed;  // modulo 2^32, like the offsets
    const uint32_t old_length = store.data_length;
    const uint64_t new_length = static_cast<uint64_t>(old_length) - removed + length;
    auto offset_after_replace = [&](uint32_t t) {
        const uint32_t o = record_offset(record_at(t));
        return t >= first_shifted ? (o + delta) & OffsetMask : o;
    };

    // Table pass 1: the padding, and whether the single sweep applies.
    uint32_t pad_at[MaxInPlacePads], pad_n[MaxInPlacePads];
    uint32_t pads = 0;
    bool in_place = true;
    uint64_t grow = 0;
    uint32_t previous = 0;
    bool ordered = true;
    for (uint32_t t = 0; t < last; t += TableRecordSize) {
        const uint32_t o = offset_after_replace(t);
        if (o < previous || o > new_length) {
            ordered = false;
            break;
        }
        previous = o;
        const uint64_t now = o + grow;
        const uint32_t n = padding_after(now);
        if (n == 0) continue;
        grow += n;
        if (pads == MaxInPlacePads || o < start + length) {
            in_place = false;
        } else {
            pad_at[pads] = o;
            pad_n[pads] = n;
            ++pads;
        }
    }
    if (!ordered || new_length + grow > OffsetMask || grow == 0) {
        replace_in_place(start, end, box, length);
        if (first_shifted < records_end) shift_offsets(first_shifted, static_cast<int32_t>(delta));
        if (grow != 0 || !ordered) align_record_by_record(last);
        return;
    }

    // What the sweep does, as the byte-by-byte commit would have done it:
    // the box replaced, the later records moved by the change of length;
    // the padding follows with the table's second pass.
    record_data_replace(change_sinks(), start, &store.MessageData[start], removed, box, length);
    if (first_shifted < records_end) record_offset_shift(change_sinks(), first_shifted, delta);
    store.changes += 1;

    // The data sweep.
    const uint32_t final_length = static_cast<uint32_t>(new_length + grow);
    reserve_data(std::max(final_length, old_length));
    if (in_place) {
        // The bytes behind the box go in pieces between the padding points;
        // piece j moves by the change of length plus the padding before it.
        // Pieces that move down go first, front to back, then those that
        // move up, back to front, so no piece overwrites one still to move.
        uint8_t* d = store.MessageData.data();
        // Piece j lies between padding points in the replaced data; it is
        // read from where it stood before the replacement.
        auto piece_from = [&](uint32_t j) { return j == 0 ? start + length : pad_at[j - 1]; };
        auto piece_to = [&](uint32_t j) { return j == pads ? static_cast<uint32_t>(new_length) : pad_at[j]; };
        int64_t before[MaxInPlacePads + 1];
        before[0] = 0;
        for (uint32_t j = 1; j <= pads; ++j) before[j] = before[j - 1] + pad_n[j - 1];
        DataPiece pieces[MaxInPlacePads + 1];
        for (uint32_t j = 0; j <= pads; ++j) {
            const uint32_t from = piece_from(j) - length + removed;
            pieces[j] = {from, from + (piece_to(j) - piece_from(j)), before[j] + length - static_cast<int64_t>(removed)};
        }
        move_data_pieces(d, pieces, pads + 1);
        for (uint32_t j = 0; j < pads; ++j) std::memset(d + pad_at[j] + before[j], 0, pad_n[j]);
        if (length) std::memcpy(d + start, box, length);
        if (final_length < old_length) std::memset(d + final_length, 0, old_length - final_length);
    } else {
        const uint8_t* src = store.MessageData.data();
        uint8_t* dst = store.data_scratch.data();
        // Copies bytes [a, b) of the data as it is after the replacement.
        auto copy_replaced = [&](uint8_t* to, uint32_t a, uint32_t b) {
            if (a < start) {
                const uint32_t stop = std::min(b, start);
                std::memcpy(to, src + a, stop - a);
                to += stop - a;
                a = stop;
            }
            if (a < b && a < start + length) {
                const uint32_t stop = std::min(b, start + length);
                std::memcpy(to, box + (a - start), stop - a);
                to += stop - a;
                a = stop;
            }
            if (a < b) std::memcpy(to, src + (a - length + removed), b - a);
        };
        uint32_t read = 0, write = 0, moved = 0;
        for (uint32_t t = 0; t < last; t += TableRecordSize) {
            const uint32_t o = offset_after_replace(t);
            const uint32_t now = o + moved;
            const uint32_t n = padding_after(now);
            if (n == 0) continue;
            copy_replaced(dst + write, read, o);
            write += o - read;
            read = o;
            std::memset(dst + write, 0, n);
            write += n;
            moved += n;
        }
        copy_replaced(dst + write, read, static_cast<uint32_t>(new_length));
        std::swap(store.MessageData, store.data_scratch);
    }
    store.data_length = final_length;

    // Table pass 2: every record to its final offset. Padding a message
    // shifts its record and every later one, then puts the zeros in front
    // of it.
    uint32_t moved = 0;
    for (uint32_t t = 0; t < records_end; t += TableRecordSize) {
        const uint32_t o = offset_after_replace(t);
        if (t < last && padding_after(o + moved) != 0) {
            const uint32_t n = padding_after(o + moved);
            record_offset_shift(change_sinks(), t, n);
            record_data_insert(change_sinks(), o + moved, PaddingZeros, n);
            moved += n;
        }
        set_record_offset(record_at(t), (o + moved) & OffsetMask);
    }
}

void commit_box() {
    // After Delete Box the stored bytes at box_data_start belong to another
    // box; an edit made in the same pass (a key or Add Box after the click)
    // would overwrite it. Such an edit is dropped like the deleted box's own.
    if (ed.box_deleted) return;
    // A commit counts as a change even when the bytes come out the same (or
    // a broken offset leaves nothing to write): the user asked for it, and
    // the editor shows Saved after Not Saved and tries a failed save again.
    store.changes += 1;

    // The box settings go into the loaded message's header; the high 4 bits
    // of the box type byte are dropped. The record at loaded_entry_offset is
    // not moved by the commit, while message_offset may already name another
    // message when an arrow was clicked in the same pass as the edit. The
    // header lies before the box, so writing it first changes nothing.
    const uint32_t header = message_offset_of_record(ed.loaded_entry_offset);
    static_assert(HeaderTypeByte == 0 && HeaderPositionByte == 1 && HeaderIconByte == 2);
    const uint8_t settings[3] = {static_cast<uint8_t>(ed.box_type & BoxTypeMask), ed.box_position, ed.icon};
    data_write(header + HeaderTypeByte, settings, sizeof settings);

    const uint64_t s = static_cast<uint64_t>(ed.box_data_start) + (ed.loaded_box == 0 ? MessageHeaderSize : 0);
    if (s <= store.data_length) {
        // The stored bytes the reload copied leave, the EditBuffer takes their
        // place, the later records move with it, every message is padded.
        const uint32_t start = static_cast<uint32_t>(s);
        replace_and_align(start, loaded_stretch_end(start), ed.EditBuffer, edit_length(),
                          ed.loaded_entry_offset + TableRecordSize);
    } else {
        // A box that starts past the data (a broken offset) has nothing
        // stored to replace and no place to go.
        alignment_pass();
    }
    refresh_current_entry();
}

void alignment_pass() { replace_and_align(0, 0, nullptr, 0, UINT32_MAX); }
