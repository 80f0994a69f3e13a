// script_layout.cpp - a script read back, against the files: matching its
// records to the table, and laying the set out again as the commit does.
//
// Invariant: a set in the commit's layout (script_set.cpp) is laid out to
// the very bytes it was read from; a layout that would not fit 24-bit
// offsets is refused whole, with nothing written.
//
// Index
//   [SECTION] Matching the table
//   [SECTION] Import layout
#include <algorithm>

#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Matching the table
//-----------------------------------------------------------------------------

bool match_script_to_table(const MessageSet& set, const std::vector<uint8_t>& table, ErrorList& errors) {
    const size_t errors_before = errors.errors.size();
    const size_t records = table.size() / TableRecordSize;
    for (const ScriptRecord& r : set.records) {
        if (r.index >= records) {
            errors.add({r.line, 1}, record_label(r) + " lies beyond the table, which has " + std::to_string(records) +
                                        " records");
        } else if (record_message_id_at(table.data(), r.index) != r.id) {
            errors.add({r.line, 1}, record_label(r) + " has the message id " + hex_text(record_message_id_at(table.data(), r.index), 4) +
                                        " in the table, not " + hex_text(r.id, 4));
        }
    }
    const size_t covered = set.records.empty() ? 0 : set.records.back().index + size_t{1};
    if (covered < records) {
        errors.add({std::max<uint32_t>(set.script_lines, 1), 1},
                   "the script ends before the table does: " + record_range(covered, records - 1) +
                       " missing (the table has " + std::to_string(records) + " records)");
    }
    return errors.errors.size() == errors_before && !errors.overflowed;
}

//-----------------------------------------------------------------------------
// [SECTION] Import layout
//-----------------------------------------------------------------------------

std::string lay_out_message_set(const MessageSet& set, const std::vector<uint8_t>& old_table,
                                std::vector<uint8_t>& table, std::vector<uint8_t>& data) {
    const size_t n = set.records.size();
    if (old_table.size() / TableRecordSize < n) return "the table has fewer records than the script";
    size_t estimate = set.tail.size();
    for (const ScriptRecord& r : set.records) estimate += MessageAlignment + r.gap.size() + MessageHeaderSize + r.text.size() + 1;
    data.clear();
    data.reserve(estimate);

    std::vector<uint64_t> offsets(n, 0);
    for (size_t k = 0; k < n; ++k) {
        const ScriptRecord& r = set.records[k];
        if (!r.has_message) continue;
        // The table's last record is padded only where its gap is the usual
        // padding: the commit never pads it, so a gap of its own is kept as is.
        if (!r.standard_gap) data.insert(data.end(), r.gap.begin(), r.gap.end());
        if (r.standard_gap || k + 1 < n) data.insert(data.end(), padding_after(data.size()), 0);
        offsets[k] = data.size();
        data.insert(data.end(), r.header, r.header + MessageHeaderSize);
        data.insert(data.end(), r.text.begin(), r.text.end());
        data.push_back(EndOfMessage);
    }
    data.insert(data.end(), set.tail.begin(), set.tail.end());
    for (size_t k = 0; k < n; ++k) {
        const ScriptRecord& r = set.records[k];
        if (r.shares_previous) offsets[k] = k > 0 ? offsets[k - 1] : 0;
        else if (r.inside) continue;
        else if (!r.has_message) offsets[k] = data.size() + r.past_end;
    }
    // Records into another message keep their place in it; the sharing
    // records after one take its offset.
    for (size_t k = 0; k < n; ++k) {
        const ScriptRecord& r = set.records[k];
        if (r.inside) {
            if (r.host >= n || !set.records[r.host].has_message ||
                r.host_offset >= MessageHeaderSize + set.records[r.host].text.size() + 1)
                return record_label(r) + " points into a message it cannot lie in";
            offsets[k] = offsets[r.host] + r.host_offset;
        } else if (r.shares_previous && k > 0 && (set.records[k - 1].inside || set.records[k - 1].shares_previous)) {
            offsets[k] = offsets[k - 1];
        }
    }

    for (size_t k = 0; k < n; ++k) {
        if (offsets[k] > OffsetMask)
            return "record " + std::to_string(k) + "'s message would start at " + offset_text(offsets[k]) +
                   ", beyond what a 24-bit offset reaches (the data would be " + std::to_string(data.size()) + " bytes)";
    }
    table = old_table;
    for (size_t k = 0; k < n; ++k) {
        uint8_t* rec = &table[k * TableRecordSize];
        rec[RecordStyleByte] = set.records[k].style;
        set_record_offset(rec, static_cast<uint32_t>(offsets[k]));
    }
    return {};
}
