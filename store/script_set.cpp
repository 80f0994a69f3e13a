// script_set.cpp - the whole message set as the script sees it: reading the
// two files record by record into a MessageSet, and the structural check of
// the two files. The script's own text is written in script_write.cpp, read
// in script_read.cpp; script_layout.cpp matches it to the table and lays
// the set out again as the commit does.
//
// A set is "in the commit's layout" when import gives back every byte of it:
// records in the order of their messages, every message but the table's
// last on a multiple of 4, every message ended by its 0xBF before the next
// one starts. What lies between two messages (the padding, or anything else)
// is kept: the usual padding is implied, other bytes are written out as the
// block's gap.
//
// Invariant: every read is bounded by the table's whole records and the
// data's size; a broken offset or a message without its 0xBF is reported,
// never read past.
//
// Index
//   [SECTION] Records and messages in the files
//   [SECTION] Reading the set
//   [SECTION] Structural check
#include <algorithm>
#include <cstring>

#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Records and messages in the files
//-----------------------------------------------------------------------------

static bool is_standard_gap(uint64_t position, const std::vector<uint8_t>& gap) {
    return gap.size() == padding_after(position) && std::all_of(gap.begin(), gap.end(), [](uint8_t b) { return b == 0; });
}

//-----------------------------------------------------------------------------
// [SECTION] Reading the set
//-----------------------------------------------------------------------------

// What one record shows, read in place. It depends on the record, the one
// before it and where the other records' messages begin, not on the layout
// around it.
struct RecordContent {
    enum Kind { Message, SharesPrevious, Outside } kind = Message;
    size_t offset = 0;
    size_t text_start = 0;   // the header is [offset, text_start), cut short at the data's end
    size_t text_end = 0;     // the 0xBF; without one, where the next message begins or the data ends
    bool ends = false;       // a 0xBF follows the text
};

// What bounds a message that has no end byte. Taken to the data's end, such
// a message would hold every message after it, and each record pointing
// into it would repeat the rest of the data: a script quadratic in the
// data. So it ends where the next message in the data begins (as the check
// reports it), and every byte is read about once.
struct MessageBounds {
    size_t last_end_byte = 0;        // one past the data's last 0xBF; 0: none
    std::vector<uint32_t> starts;    // every record's offset, in order, once
};

static MessageBounds message_bounds(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    MessageBounds b;
    for (size_t i = data.size(); i > 0; --i)
        if (data[i - 1] == EndOfMessage) {
            b.last_end_byte = i;
            break;
        }
    const size_t records = table.size() / TableRecordSize;
    b.starts.reserve(records);
    for (size_t k = 0; k < records; ++k) b.starts.push_back(record_offset(table, k));
    std::sort(b.starts.begin(), b.starts.end());
    b.starts.erase(std::unique(b.starts.begin(), b.starts.end()), b.starts.end());
    return b;
}

static RecordContent record_content(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                                    const MessageBounds& bounds, size_t k) {
    RecordContent c;
    const size_t size = data.size();
    c.offset = record_offset(table, k);
    // Records that point at one place (copies of the table's terminator,
    // say) stay one message.
    if (k > 0 && c.offset == record_offset(table, k - 1)) {
        c.kind = RecordContent::SharesPrevious;
    } else if (c.offset >= size) {
        c.kind = RecordContent::Outside;
    } else if (c.offset + MessageHeaderSize > size) {
        c.text_start = c.text_end = size;
    } else {
        c.text_start = c.offset + MessageHeaderSize;
        // No walk finds an end past the data's last 0xBF, so it looks no
        // further.
        const size_t limit = std::max(c.text_start, bounds.last_end_byte);
        c.text_end = scan_message_end(data.data(), c.text_start, limit);
        c.ends = c.text_end < limit;
        if (!c.ends) {
            const auto next = std::upper_bound(bounds.starts.begin(), bounds.starts.end(), c.offset);
            c.text_end = next == bounds.starts.end() ? size : std::clamp<size_t>(*next, c.text_start, size);
        }
    }
    return c;
}

MessageSet read_message_set(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                            std::vector<LayoutNote>* notes) {
    MessageSet set;
    const size_t records = table.size() / TableRecordSize;
    const size_t size = data.size();
    set.records.resize(records);
    auto note = [&](const ScriptRecord& r, std::string what) {
        if (notes) notes->push_back({r.index, r.id, std::move(what)});
    };
    auto bytes = [&](size_t from, size_t to) {
        return std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(from), data.begin() + static_cast<ptrdiff_t>(to));
    };

    // `cursor` is the end of the furthest message read so far: what lies
    // between it and the next message is that message's gap.
    const MessageBounds bounds = message_bounds(table, data);
    size_t cursor = 0;
    for (size_t k = 0; k < records; ++k) {
        ScriptRecord& r = set.records[k];
        r.index = static_cast<uint32_t>(k);
        r.id = record_message_id_at(table.data(), k);
        r.style = table[k * TableRecordSize + RecordStyleByte];
        const RecordContent c = record_content(table, data, bounds, k);
        if (c.kind == RecordContent::SharesPrevious) {
            r.has_message = false;
            r.shares_previous = true;
            continue;
        }
        if (c.kind == RecordContent::Outside) {
            r.has_message = false;
            r.past_end = static_cast<uint32_t>(c.offset - size);
            continue;
        }
        const size_t o = c.offset;
        if (o >= cursor) {
            r.gap = bytes(cursor, o);
            r.standard_gap = is_standard_gap(cursor, r.gap);
            if (r.standard_gap) r.gap.clear();
            if (k + 1 < records && o % MessageAlignment != 0)
                note(r, "its message at " + offset_text(o) + " is not on a multiple of 4");
        } else {
            note(r, "its message at " + offset_text(o) + " lies before the end of the message before it (" +
                        offset_text(cursor) + ")");
        }
        std::copy(data.begin() + static_cast<ptrdiff_t>(o), data.begin() + static_cast<ptrdiff_t>(c.text_start), r.header);
        r.text = bytes(c.text_start, c.text_end);
        if (o + MessageHeaderSize > size)
            note(r, "its header at " + offset_text(o) + " is cut short by the end of the data");
        else if (!c.ends && c.text_end < size)
            note(r, "its message has no end byte 0xBF before the next record's message at " + offset_text(c.text_end));
        else if (!c.ends)
            note(r, "its message has no end byte 0xBF before the end of the data");
        cursor = std::max(cursor, c.ends ? c.text_end + 1 : c.text_end);
    }
    set.tail = bytes(std::min(cursor, size), size);
    return set;
}

uint32_t count_changed_messages(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                                const MessageSet& after) {
    const size_t before_records = table.size() / TableRecordSize;
    const size_t n = std::max(before_records, after.records.size());
    uint32_t changed = 0;
    // The message each record shows, through any sharing, on either side.
    const MessageBounds bounds = message_bounds(table, data);
    RecordContent a;
    const ScriptRecord* b = nullptr;
    for (size_t k = 0; k < n; ++k) {
        if (k >= before_records || k >= after.records.size()) {
            ++changed;
            continue;
        }
        const RecordContent c = record_content(table, data, bounds, k);
        if (c.kind != RecordContent::SharesPrevious || k == 0) a = c;
        const ScriptRecord& r = after.records[k];
        if (!r.shares_previous || !b) b = &r;

        bool same = table[k * TableRecordSize + RecordStyleByte] == r.style && (a.kind == RecordContent::Message) == b->has_message;
        if (same && b->has_message) {
            uint8_t header[MessageHeaderSize] = {};
            std::copy(data.begin() + static_cast<ptrdiff_t>(a.offset), data.begin() + static_cast<ptrdiff_t>(a.text_start),
                      header);
            same = std::memcmp(header, b->header, MessageHeaderSize) == 0 && a.text_end - a.text_start == b->text.size() &&
                   std::equal(b->text.begin(), b->text.end(), data.begin() + static_cast<ptrdiff_t>(a.text_start));
        }
        if (!same) ++changed;
    }
    return changed;
}

//-----------------------------------------------------------------------------
// [SECTION] Structural check
//-----------------------------------------------------------------------------

std::vector<SetProblem> check_message_set(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    std::vector<SetProblem> problems;
    const size_t records = table.size() / TableRecordSize;
    const size_t size = data.size();
    if (records == 0)
        problems.push_back({NoRecord, 0, "the table holds no whole record (" + std::to_string(table.size()) + " bytes)"});
    if (table.size() % TableRecordSize != 0)
        problems.push_back({NoRecord, 0, "the table's size, " + std::to_string(table.size()) +
                                             " bytes, is not a multiple of 8: its last " +
                                             std::to_string(table.size() % TableRecordSize) + " bytes belong to no record"});

    const MessageBounds bounds = message_bounds(table, data);
    for (size_t k = 0; k < records; ++k) {
        const int64_t index = static_cast<int64_t>(k);
        const uint16_t id = record_message_id_at(table.data(), k);
        const uint32_t o = record_offset(table, k);
        auto problem = [&](std::string what) { problems.push_back({index, id, std::move(what)}); };
        if (k > 0) {
            const uint32_t previous = record_offset(table, k - 1);
            if (o < previous) {
                problem("its offset " + offset_text(o) + " is below the previous record's " + offset_text(previous));
            } else if (o == previous) {
                // A run of records on one offset (a table filled up with
                // copies of its last record) is one problem, named once.
                size_t run = 1;
                while (k + run < records && record_offset(table, k + run) == o) ++run;
                if (run == 1)
                    problem("its offset " + offset_text(o) + " is the same as the previous record's");
                else
                    problem("it and the " + std::to_string(run - 1) + " records after it have the offset " +
                            offset_text(o) + " of the record before them");
                k += run - 1;
                continue;
            }
        }
        if (o >= size) {
            problem("its offset " + offset_text(o) + " points past the end of the data (" + std::to_string(size) +
                    " bytes)");
            continue;
        }
        if (o + MessageHeaderSize > size) {
            problem("its header at " + offset_text(o) + " is cut short by the end of the data");
            continue;
        }
        if (k + 1 < records && o % MessageAlignment != 0)
            problem("its message at " + offset_text(o) + " is not on a multiple of 4");
        size_t limit = size;
        if (k + 1 < records) {
            const uint32_t next = record_offset(table, k + 1);
            if (next > o && next < size) limit = next;
        }
        // Past the data's last 0xBF no walk finds an end.
        const size_t scan_limit = std::min<size_t>(limit, std::max<size_t>(o + MessageHeaderSize, bounds.last_end_byte));
        if (scan_message_end(data.data(), o + MessageHeaderSize, scan_limit) >= scan_limit) {
            problem(limit < size ? "its message has no end byte 0xBF before the next record's message at " +
                                       offset_text(limit)
                                 : std::string("its message has no end byte 0xBF before the end of the data"));
        }
    }
    return problems;
}
