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

// The message that starts at `offset` (below the data's size): its header
// [offset, text_start), cut short at the data's end, and its text up to its
// 0xBF, or without one up to where the next message in the data begins.
struct MessageSpan {
    size_t offset = 0;
    size_t text_start = 0;
    size_t text_end = 0;
    bool ends = false;       // a 0xBF follows the text
    size_t end() const { return ends ? text_end + 1 : text_end; }
};

static MessageSpan message_span(const std::vector<uint8_t>& data, const MessageBounds& bounds, MessageEnds& walk,
                                size_t offset) {
    MessageSpan m;
    const size_t size = data.size();
    m.offset = offset;
    if (offset + MessageHeaderSize > size) {
        m.text_start = m.text_end = size;
        return m;
    }
    m.text_start = offset + MessageHeaderSize;
    m.text_end = walk.end_from(m.text_start);
    m.ends = m.text_end < walk.limit;
    if (!m.ends) {
        const auto next = std::upper_bound(bounds.starts.begin(), bounds.starts.end(), offset);
        m.text_end = next == bounds.starts.end() ? size : std::clamp<size_t>(*next, m.text_start, size);
    }
    return m;
}

// The data's messages as the records' offsets cut it: each region is one
// message, from the lowest offset that no earlier message holds to that
// message's 0xBF; every other offset inside it points into that message.
// Walking the offsets in order, every byte is walked about once however
// many records point into one message.
struct MessageRegions {
    std::vector<MessageSpan> spans;          // in the data's order
    std::vector<uint32_t> region_of;         // for each of bounds.starts below the data's size
    std::vector<int64_t> host;               // each region's first record in table order at its start
};

static MessageRegions message_regions(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                                      const MessageBounds& bounds, MessageEnds& walk) {
    MessageRegions g;
    for (uint32_t s : bounds.starts) {
        if (s >= data.size()) break;
        // A message without its 0xBF ends where the next offset begins, so
        // only its header can hold another record's offset: that record gets
        // a message of its own, a header long.
        if (g.spans.empty() || s >= g.spans.back().end() || !g.spans.back().ends)
            g.spans.push_back(message_span(data, bounds, walk, s));
        g.region_of.push_back(static_cast<uint32_t>(g.spans.size() - 1));
    }
    g.host.assign(g.spans.size(), -1);
    const size_t records = table.size() / TableRecordSize;
    for (size_t k = 0; k < records; ++k) {
        const uint32_t o = record_offset(table, k);
        if (o >= data.size()) continue;
        const auto at = std::lower_bound(bounds.starts.begin(), bounds.starts.end(), o);
        const uint32_t region = g.region_of[static_cast<size_t>(at - bounds.starts.begin())];
        if (g.spans[region].offset == o && g.host[region] < 0) g.host[region] = static_cast<int64_t>(k);
    }
    return g;
}

// The region that holds `offset` (below the data's size).
static uint32_t region_holding(const MessageBounds& bounds, const MessageRegions& g, uint32_t offset) {
    const auto at = std::lower_bound(bounds.starts.begin(), bounds.starts.end(), offset);
    return g.region_of[static_cast<size_t>(at - bounds.starts.begin())];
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

    const MessageBounds bounds = message_bounds(table, data);
    MessageEnds walk(data, bounds.last_end_byte);
    const MessageRegions regions = message_regions(table, data, bounds, walk);
    // `cursor` is the end of the furthest message read so far: what lies
    // between it and the next message is that message's gap.
    size_t cursor = 0;
    for (size_t k = 0; k < records; ++k) {
        ScriptRecord& r = set.records[k];
        r.index = static_cast<uint32_t>(k);
        r.id = record_message_id_at(table.data(), k);
        r.style = table[k * TableRecordSize + RecordStyleByte];
        const uint32_t o = record_offset(table, k);
        // Records that point at one place (copies of the table's terminator,
        // say) stay one message.
        if (k > 0 && o == record_offset(table, k - 1)) {
            r.has_message = false;
            r.shares_previous = true;
            continue;
        }
        if (o >= size) {
            r.has_message = false;
            r.past_end = static_cast<uint32_t>(o - size);
            continue;
        }
        // A record into another record's message keeps pointing there: its
        // text is that message's, written once.
        const uint32_t region = region_holding(bounds, regions, o);
        const MessageSpan& c = regions.spans[region];
        if (regions.host[region] != static_cast<int64_t>(k)) {
            r.has_message = false;
            r.inside = true;
            r.host = static_cast<uint32_t>(regions.host[region]);
            r.host_offset = static_cast<uint32_t>(o - c.offset);
            continue;
        }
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
        cursor = std::max(cursor, c.end());
    }
    set.tail = bytes(std::min(cursor, size), size);
    return set;
}

namespace {

// What a record shows, through any sharing: its own message, a place in
// another record's message, or nothing (outside the data).
struct RecordView {
    const ScriptRecord* own = nullptr;   // the record whose message it is
    uint32_t into = 0;                   // how far into that message it starts
};

RecordView record_view(const MessageSet& set, size_t k) {
    const ScriptRecord* r = &set.records[k];
    // A run of sharing records ends at a record of another kind; k == 0
    // never shares (the reader refuses it).
    while (r->shares_previous && r->index > 0) r = &set.records[r->index - 1];
    if (r->inside) {
        if (r->host >= set.records.size() || !set.records[r->host].has_message) return {};
        return {&set.records[r->host], r->host_offset};
    }
    return {r->has_message ? r : nullptr, 0};
}

}  // namespace

uint32_t count_changed_messages(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                                const MessageSet& after) {
    const size_t before_records = table.size() / TableRecordSize;
    const size_t n = std::max(before_records, after.records.size());
    const MessageBounds bounds = message_bounds(table, data);
    MessageEnds walk(data, bounds.last_end_byte);
    const MessageRegions regions = message_regions(table, data, bounds, walk);
    uint32_t changed = 0;
    // Records into one message ask about the same pair of messages again
    // and again: the last answer is kept, so each pair is compared once.
    const MessageSpan* last_a = nullptr;
    const ScriptRecord* last_b = nullptr;
    bool last_same = false;
    for (size_t k = 0; k < n; ++k) {
        if (k >= before_records || k >= after.records.size()) {
            ++changed;
            continue;
        }
        // Before: the message that holds the record's offset, and how far
        // into it the record points (sharing an offset is the same place).
        const uint32_t o = record_offset(table, k);
        const MessageSpan* a = o < data.size() ? &regions.spans[region_holding(bounds, regions, o)] : nullptr;
        const RecordView b = record_view(after, k);
        bool same = table[k * TableRecordSize + RecordStyleByte] == after.records[k].style && (a != nullptr) == (b.own != nullptr);
        if (same && a) {
            same = o - a->offset == b.into;
            if (same) {
                if (a != last_a || b.own != last_b) {
                    last_a = a;
                    last_b = b.own;
                    uint8_t header[MessageHeaderSize] = {};
                    std::copy(data.begin() + static_cast<ptrdiff_t>(a->offset),
                              data.begin() + static_cast<ptrdiff_t>(a->text_start), header);
                    last_same = std::memcmp(header, b.own->header, MessageHeaderSize) == 0 &&
                                a->text_end - a->text_start == b.own->text.size() &&
                                std::equal(b.own->text.begin(), b.own->text.end(),
                                           data.begin() + static_cast<ptrdiff_t>(a->text_start));
                }
                same = last_same;
            }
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
    MessageEnds walk(data, bounds.last_end_byte);
    const MessageRegions regions = message_regions(table, data, bounds, walk);
    // The record whose message holds offset `o` when that is not record k's
    // own: k points into it. -1 otherwise.
    auto host_of = [&](size_t k, uint32_t o) -> int64_t {
        if (o >= size) return -1;
        const int64_t host = regions.host[region_holding(bounds, regions, o)];
        return host == static_cast<int64_t>(k) ? -1 : host;
    };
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
        // Records into another record's message: a run of them into one
        // message is one problem, named once.
        const int64_t host = host_of(k, o);
        if (host >= 0) {
            size_t run = 1;
            while (k + run < records && host_of(k + run, record_offset(table, k + run)) == host) ++run;
            const MessageSpan& span = regions.spans[region_holding(bounds, regions, o)];
            // Where the message ends tells whether it runs on past its own
            // text (a lost 0xBF) or the record points into its middle.
            const std::string message = std::to_string(host) + "'s message, which runs on to the 0xBF at " +
                                        offset_text(span.text_end);
            if (run == 1)
                problem("it points " + offset_text(o - span.offset) + " bytes into record " + message);
            else
                problem("it and the " + std::to_string(run - 1) + " records after it point into record " + message);
            k += run - 1;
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
            if (next > o && next < size && host_of(k + 1, next) != index) limit = next;
        }
        // Past the data's last 0xBF no walk finds an end. A walk bounded
        // lower finds an end below its bound exactly when the whole walk
        // does (each step reads no further than where the next begins), so
        // the region's own walk answers.
        const size_t scan_limit = std::min<size_t>(limit, std::max<size_t>(o + MessageHeaderSize, bounds.last_end_byte));
        const MessageSpan& span = regions.spans[region_holding(bounds, regions, o)];
        if (!span.ends || span.text_end >= scan_limit) {
            problem(limit < size ? "its message has no end byte 0xBF before the next record's message at " +
                                       offset_text(limit)
                                 : std::string("its message has no end byte 0xBF before the end of the data"));
        }
    }
    return problems;
}
