// script_set.cpp - the whole message set as a script: reading the two files
// record by record, writing the script, reading it back, laying the set out
// again as the commit does, and the structural check of the two files.
//
// A set is "in the commit's layout" when import gives back every byte of it:
// records in the order of their messages, every message but the table's
// last on a multiple of 4, every message ended by its 0xBF before the next
// one starts. What lies between two messages (the padding, or anything else)
// is kept: the usual padding is implied, other bytes are written out as the
// block's gap.
//
// Index
//   [SECTION] Records and messages in the files
//   [SECTION] Reading the set
//   [SECTION] Writing the script
//   [SECTION] Reading the script: fields of the header line
//   [SECTION] Reading the script: blocks
//   [SECTION] Matching the table
//   [SECTION] Import layout
//   [SECTION] Structural check
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Records and messages in the files
//-----------------------------------------------------------------------------

constexpr uint32_t MessageAlignment = 4;
// Gap and tail bytes per script line.
constexpr size_t HexBytesPerLine = 32;

// The offset of record k of a whole table.
static uint32_t record_offset(const std::vector<uint8_t>& table, size_t k) { return record_offset(&table[k * TableEntrySize]); }

static uint16_t record_id(const std::vector<uint8_t>& table, size_t k) {
    const uint8_t* r = &table[k * TableEntrySize];
    return static_cast<uint16_t>(r[0] << 8 | r[1]);
}

// Zero bytes that bring `position` to the next multiple of 4.
static uint32_t padding_after(uint64_t position) {
    return static_cast<uint32_t>((MessageAlignment - position % MessageAlignment) % MessageAlignment);
}

static bool is_standard_gap(uint64_t position, const std::vector<uint8_t>& gap) {
    return gap.size() == padding_after(position) && std::all_of(gap.begin(), gap.end(), [](uint8_t b) { return b == 0; });
}

static std::string offset_text(uint64_t offset) { return "0x" + hex_text(static_cast<uint32_t>(offset), 6); }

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
    const size_t records = table.size() / TableEntrySize;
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
    const size_t records = table.size() / TableEntrySize;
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
        r.id = record_id(table, k);
        r.style = table[k * TableEntrySize + RecordStyleByte];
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
    const size_t before_records = table.size() / TableEntrySize;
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

        bool same = table[k * TableEntrySize + RecordStyleByte] == r.style && (a.kind == RecordContent::Message) == b->has_message;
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
// [SECTION] Writing the script
//-----------------------------------------------------------------------------

static void append_hex_bytes(std::string& out, const char* key, const std::vector<uint8_t>& bytes, bool wrap) {
    out += key;
    if (bytes.empty()) {
        out += " none";
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (wrap && i > 0 && i % HexBytesPerLine == 0) {
            out += '\n';
            out += key;
        }
        out += ' ';
        append_hex(out, bytes[i], 2);
    }
}

static void append_header_line(std::string& out, const ScriptRecord& r) {
    if (r.shares_previous) {
        out += "style: ";
        append_hex(out, r.style, 2);
        out += "; shares: previous\n";
        return;
    }
    if (!r.has_message) {
        out += "style: ";
        append_hex(out, r.style, 2);
        out += "; outside: ";
        append_hex(out, r.past_end, 1);
        out += '\n';
        return;
    }
    const uint8_t* h = r.header;
    const char* type = box_type_name(h[HeaderTypeByte]);
    const char* position = box_position_name(h[HeaderPositionByte]);
    out += "type: ";
    if (type) out += type;
    else append_hex(out, h[HeaderTypeByte], 2);
    out += "; position: ";
    if (position) out += position;
    else append_hex(out, h[HeaderPositionByte], 2);
    out += "; icon: ";
    append_hex(out, header_icon(h), 2);
    out += "; carried: ";
    append_hex(out, header_carried(h, 0), 4);
    out += ' ';
    append_hex(out, header_carried(h, 1), 4);
    out += "; unused: ";
    append_hex(out, header_unused(h), 8);
    out += "; style: ";
    append_hex(out, r.style, 2);
    if (!r.standard_gap) {
        out += "; ";
        append_hex_bytes(out, "gap:", r.gap, false);
    }
    out += '\n';
}

// Every line of the text behind "| " ("|" alone for an empty line).
static void append_text_lines(std::string& out, const std::vector<uint8_t>& text, std::string& scratch) {
    scratch.clear();
    append_text_notation(scratch, text.data(), text.size());
    size_t from = 0;
    for (;;) {
        const size_t nl = scratch.find('\n', from);
        const size_t to = nl == std::string::npos ? scratch.size() : nl;
        out += to > from ? "| " : "|";
        out.append(scratch, from, to - from);
        out += '\n';
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
}

static void append_script_start(std::string& out, const MessageSet& set) {
    out += ScriptMagicLine;
    out += "\n# Inkwright message script: " + std::to_string(set.records.size()) +
           " records. Each block is \"[record] id\", its header line, then its text:\n"
           "# one \"|\" line per line of the box, {tags} for codes. See docs/script-format.md.\n";
}

static void append_block(std::string& out, const ScriptRecord& r, std::string& scratch) {
    out += "\n[";
    out += std::to_string(r.index);
    out += "] ";
    append_hex(out, r.id, 4);
    out += '\n';
    append_header_line(out, r);
    if (r.has_message) append_text_lines(out, r.text, scratch);
}

static void append_script_end(std::string& out, const MessageSet& set) {
    if (set.tail.empty()) return;
    out += '\n';
    append_hex_bytes(out, "tail:", set.tail, true);
    out += '\n';
}

std::string write_script(const MessageSet& set) {
    std::string out;
    size_t estimate = 256 + set.tail.size() * 3;
    for (const ScriptRecord& r : set.records) estimate += 120 + r.text.size() * 5 / 4 + r.gap.size() * 3;
    out.reserve(estimate);
    std::string scratch;
    append_script_start(out, set);
    for (const ScriptRecord& r : set.records) append_block(out, r, scratch);
    append_script_end(out, set);
    return out;
}

// The same bytes, handed to the file a piece at a time: the script of a
// whole game never has to stand in memory at once.
bool write_script(const MessageSet& set, std::FILE* file) {
    constexpr size_t Piece = 64 * 1024;
    std::string out, scratch;
    out.reserve(2 * Piece);
    bool ok = true;
    auto flush = [&] {
        ok = ok && std::fwrite(out.data(), 1, out.size(), file) == out.size();
        out.clear();
    };
    append_script_start(out, set);
    for (const ScriptRecord& r : set.records) {
        append_block(out, r, scratch);
        if (out.size() >= Piece) flush();
    }
    append_script_end(out, set);
    flush();
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] Reading the script: fields of the header line
//-----------------------------------------------------------------------------

enum HeaderField { FieldType, FieldPosition, FieldIcon, FieldCarried, FieldUnused, FieldStyle, FieldGap,
                   FieldOutside, FieldShares, FieldCount };
static constexpr std::string_view FieldNames[FieldCount] = {"type",  "position", "icon",    "carried", "unused",
                                                            "style", "gap",      "outside", "shares"};
constexpr uint32_t MessageFields = 1u << FieldType | 1u << FieldPosition | 1u << FieldIcon | 1u << FieldCarried |
                                   1u << FieldUnused | 1u << FieldStyle;
constexpr uint32_t OptionalMessageFields = 1u << FieldGap;
constexpr uint32_t OutsideFields = 1u << FieldStyle | 1u << FieldOutside;
constexpr uint32_t SharingFields = 1u << FieldStyle | 1u << FieldShares;

// A value by its name, or 1 to 2 hex digits. Only values below 0x24 have
// names (box types 0 to 15, positions 0x00, 0x11 and 0x23).
constexpr uint32_t NamedHeaderValues = 0x24;
static bool parse_named_byte(std::string_view value, const char* (*name_of)(uint8_t), uint8_t& out) {
    for (uint32_t v = 0; v < NamedHeaderValues; ++v) {
        const char* name = name_of(static_cast<uint8_t>(v));
        if (name && equal_ignoring_case(value, name)) {
            out = static_cast<uint8_t>(v);
            return true;
        }
    }
    uint32_t v = 0;
    if (!parse_hex_up_to(value, 2, v)) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Hex bytes written in pairs, separated by blanks; "none" for no bytes.
static bool parse_hex_bytes(std::string_view value, std::vector<uint8_t>& out) {
    if (equal_ignoring_case(value, "none")) return true;
    if (value.empty()) return false;
    for (size_t i = 0; i < value.size();) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        uint32_t v = 0;
        if (i + 2 > value.size() || !parse_hex_exact(value.substr(i, 2), 2, v)) return false;
        out.push_back(static_cast<uint8_t>(v));
        i += 2;
    }
    return true;
}

static bool parse_field_value(HeaderField field, std::string_view value, ScriptRecord& r, std::string& error) {
    uint32_t v = 0;
    switch (field) {
        case FieldType:
            if (parse_named_byte(value, box_type_name, r.header[HeaderTypeByte])) return true;
            error = "unknown box type '" + quoted_input(value) +
                    "' (a name of the Box Options panel, such as Black or Faint Blue, or the header byte in hex)";
            return false;
        case FieldPosition:
            if (parse_named_byte(value, box_position_name, r.header[HeaderPositionByte])) return true;
            error = "unknown position '" + quoted_input(value) + "' (Bottom, Center, Top, or the header byte in hex)";
            return false;
        case FieldIcon:
            if (parse_hex_up_to(value, 2, v)) return r.header[HeaderIconByte] = static_cast<uint8_t>(v), true;
            error = "the icon is a byte in hex, such as FE for none";
            return false;
        case FieldCarried: {
            const size_t blank = value.find_first_of(" \t");
            uint32_t w = 0;
            if (blank != std::string_view::npos && parse_hex_up_to(value.substr(0, blank), 4, v) &&
                parse_hex_up_to(trim(value.substr(blank)), 4, w)) {
                set_header_carried(r.header, 0, static_cast<uint16_t>(v));
                set_header_carried(r.header, 1, static_cast<uint16_t>(w));
                return true;
            }
            error = "'carried' holds two 16-bit words in hex, such as FFFF 0000";
            return false;
        }
        case FieldUnused:
            if (parse_hex_up_to(value, 8, v)) {
                set_header_unused(r.header, v);
                return true;
            }
            error = "'unused' holds the header's last four bytes as eight hex digits";
            return false;
        case FieldStyle:
            if (parse_hex_up_to(value, 2, v)) return r.style = static_cast<uint8_t>(v), true;
            error = "the style is the record's box_style byte in hex";
            return false;
        case FieldGap:
            r.gap.clear();
            if (parse_hex_bytes(value, r.gap)) return r.standard_gap = false, true;
            error = "a gap is a list of bytes in hex, such as 00 00, or none";
            return false;
        case FieldOutside:
            if (parse_hex_up_to(value, 6, v)) return r.past_end = v, true;
            error = "'outside' is how far past the data's end the record points, in hex";
            return false;
        case FieldShares:
            if (equal_ignoring_case(value, "previous")) return r.shares_previous = true, true;
            error = "a record shares the offset of the previous one: 'shares: previous'";
            return false;
        case FieldCount: break;
    }
    return false;
}

// "key: value; key: value; ...". Decides whether the record has a message.
static void parse_header_line(std::string_view line, uint32_t line_no, ScriptRecord& r, ErrorList& errors) {
    uint32_t seen = 0;
    size_t from = 0;
    // The columns are counted on from the last item's, so a line of many
    // items is read in one pass.
    size_t counted_to = 0;
    uint32_t counted = 0;
    while (from <= line.size()) {
        size_t to = line.find(';', from);
        if (to == std::string_view::npos) to = line.size();
        const std::string_view part = line.substr(from, to - from);
        const std::string_view item = trim(part);
        const size_t item_offset = from + (item.empty() ? 0 : static_cast<size_t>(item.data() - part.data()));
        counted += count_code_points(line, counted_to, item_offset);
        counted_to = item_offset;
        const SourcePosition item_at{line_no, 1 + counted};
        if (!item.empty()) {
            const size_t colon = item.find(':');
            HeaderField field = FieldCount;
            if (colon != std::string_view::npos) {
                const std::string_view key = trim(item.substr(0, colon));
                for (int f = 0; f < FieldCount; ++f)
                    if (equal_ignoring_case(key, FieldNames[f])) field = static_cast<HeaderField>(f);
            }
            if (field == FieldCount) {
                errors.add(item_at, "unknown field '" + quoted_input(item.substr(0, std::min(colon, item.size()))) +
                                        "' (fields are type, position, icon, carried, unused, style, gap, outside)");
            } else if (seen & 1u << field) {
                errors.add(item_at, "the field '" + std::string(FieldNames[field]) + "' is given twice");
            } else {
                seen |= 1u << field;
                const std::string_view value = trim(item.substr(colon + 1));
                const size_t value_offset = value.empty() ? colon + 1 : static_cast<size_t>(value.data() - item.data());
                const SourcePosition value_at{line_no, item_at.column + count_code_points(item, 0, value_offset)};
                std::string error;
                if (!parse_field_value(field, value, r, error)) errors.add(value_at, error);
            }
        }
        from = to + 1;
    }

    // The fields say which kind of record this is; the rest must fit it.
    const char* kind = nullptr;
    uint32_t required = MessageFields, allowed = MessageFields | OptionalMessageFields;
    if (seen & 1u << FieldShares) {
        kind = "shares";
        required = allowed = SharingFields;
    } else if (seen & 1u << FieldOutside) {
        kind = "outside";
        required = allowed = OutsideFields;
    }
    r.has_message = kind == nullptr;
    if (r.shares_previous && r.index == 0)
        errors.add({line_no, 1}, "record 0 has no record before it to share an offset with");
    std::string misfits;
    for (int f = 0; f < FieldCount; ++f) {
        const uint32_t bit = 1u << f;
        if ((required & bit) && !(seen & bit))
            errors.add({line_no, 1}, "the header line lacks the field '" + std::string(FieldNames[f]) + "'");
        else if ((seen & bit) && !(allowed & bit))
            misfits += std::string(misfits.empty() ? "" : ", ") + std::string(FieldNames[f]);
    }
    if (!misfits.empty())
        errors.add({line_no, 1}, std::string("a record marked '") + kind +
                                     "' has no message of its own, so none of these fields: " + misfits);
}

//-----------------------------------------------------------------------------
// [SECTION] Reading the script: blocks
//-----------------------------------------------------------------------------
// Lines are classified by their first character that is not a blank: '#' a
// comment, '|' a text line, '[' a block's first line, "tail:" the data after
// the last message; the one other line a block has is its header line.

// The block being read: its record (an index into the set) and its text lines.
struct BlockReader {
    int64_t record = -1;
    bool skipping = false;             // after a first line that could not be read
    bool header_seen = false;
    bool text_before_header = false;   // and where the first such line was
    SourcePosition early_text;
    std::vector<NotationLine> text;
    std::vector<SourcePosition> where;
};

static std::string record_label(const ScriptRecord& r) { return "record " + std::to_string(r.index); }

// "record 4 is" or "records 4 to 9 are".
static std::string record_range(size_t first, size_t last) {
    if (first == last) return "record " + std::to_string(first) + " is";
    return "records " + std::to_string(first) + " to " + std::to_string(last) + " are";
}

static void finish_block(BlockReader& b, MessageSet& set, ErrorList& errors, TextFolding* fold) {
    if (b.record >= 0) {
        ScriptRecord& r = set.records[static_cast<size_t>(b.record)];
        if (!b.header_seen) {
            errors.add({r.line, 1}, record_label(r) + " has no header line");
        } else if (!r.has_message && !b.text.empty()) {
            errors.add({b.text[0].start.line, 1}, record_label(r) + " is marked '" +
                                                      (r.shares_previous ? "shares" : "outside") +
                                                      "': it has no message of its own, so no text");
        } else if (r.has_message && b.text.empty()) {
            errors.add({r.line, 1}, record_label(r) + " has no text (an empty text is a line '|' alone)");
        } else if (r.has_message) {
            size_t estimate = 0;
            for (const NotationLine& l : b.text) estimate += l.text.size() + 1;
            r.text_lines.reserve(b.text.size());
            for (const NotationLine& l : b.text) r.text_lines.push_back(l.start.line);
            r.text.reserve(estimate);
            // The place of every byte matters only for an error at the end;
            // only then are the lines read once more to find it.
            if (parse_text_lines(b.text.data(), b.text.size(), r.text, nullptr, errors, fold) &&
                !text_ends_well(r.text)) {
                std::vector<uint8_t> again;
                b.where.clear();
                TextFolding fold_again{fold && fold->on};   // counted once already
                parse_text_lines(b.text.data(), b.text.size(), again, &b.where, errors, &fold_again);
                check_text_end(again, b.where, errors);
            }
        }
    }
    b.record = -1;
    b.skipping = false;
    b.header_seen = false;
    b.text_before_header = false;
    b.text.clear();
}

// "[index] id": the index in decimal, the id in hex.
static bool parse_opener(std::string_view line, uint32_t& index, uint16_t& id) {
    line = trim(line);
    if (line.size() < 2 || line[0] != '[') return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close == 1 || close > 10) return false;
    uint64_t v = 0;
    for (size_t i = 1; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    if (v > UINT32_MAX) return false;
    const std::string_view rest = trim(line.substr(close + 1));
    uint32_t w = 0;
    if (close + 1 >= line.size() || (line[close + 1] != ' ' && line[close + 1] != '\t') || !parse_hex_up_to(rest, 4, w))
        return false;
    index = static_cast<uint32_t>(v);
    id = static_cast<uint16_t>(w);
    return true;
}

static bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equal_ignoring_case(s.substr(0, prefix.size()), prefix);
}

bool parse_script(std::string_view script, MessageSet& set, ErrorList& errors, TextFolding* fold) {
    set = MessageSet{};
    const size_t errors_before = errors.errors.size();
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    size_t pos = script.substr(0, Bom.size()) == Bom ? Bom.size() : 0;
    uint32_t line_no = 0;
    bool magic_seen = false;
    bool tail_seen = false;
    uint32_t expected = 0;
    BlockReader block;
    // A block of an exported script takes some 300 bytes; room for the
    // records saves moving them as the list grows.
    set.records.reserve(script.size() / 256);

    while (pos <= script.size() && !errors.full()) {
        const size_t nl = script.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? script.size() : nl;
        std::string_view line = script.substr(pos, end - pos);
        if (nl == std::string_view::npos && line.empty()) break;  // no line after a final '\n'
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!magic_seen) {
            const std::string_view first = trim(line);
            if (first == ScriptMagicLine) {
                magic_seen = true;
                continue;
            }
            if (starts_with_ignoring_case(first, "inkwright-script "))
                errors.add({line_no, 1}, "this script is in format '" + quoted_input(first) + "'; this inktool reads '" +
                                             ScriptMagicLine + "'");
            else
                errors.add({line_no, 1}, std::string("not an Inkwright script: its first line must be '") +
                                             ScriptMagicLine + "'");
            return false;
        }

        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        const SourcePosition at{line_no, 1 + count_code_points(line, 0, first)};
        const char c = line[first];

        if (block.skipping && c != '[' && !starts_with_ignoring_case(line.substr(first), "tail:")) continue;
        if (c == '|') {
            if (block.record < 0) {
                errors.add(at, tail_seen ? "a text line after the tail line" : "a text line before the first block");
                continue;
            }
            if (!block.header_seen && !block.text_before_header) {
                // Misplaced if the header line follows; missing otherwise,
                // which the end of the block reports.
                block.early_text = at;
                block.text_before_header = true;
            }
            // "| " or "|" begins the line's text; one blank after the bar is
            // part of the mark, any more belong to the text.
            size_t from = first + 1;
            if (from < line.size() && line[from] == ' ') ++from;
            block.text.push_back({line.substr(from), {line_no, 1 + count_code_points(line, 0, from)}});
        } else if (c == '[') {
            finish_block(block, set, errors, fold);
            uint32_t index = 0;
            uint16_t id = 0;
            if (!parse_opener(line, index, id)) {
                errors.add(at, "a block begins with its record index and message id, such as '[12] 000C'");
                // Taken as the record expected here; its lines are passed over.
                block.skipping = true;
                ++expected;
                continue;
            }
            if (tail_seen) errors.add(at, "a block after the tail line (the tail comes last)");
            const auto earlier = index < expected ? std::find_if(set.records.begin(), set.records.end(),
                                                                 [&](const ScriptRecord& r) { return r.index == index; })
                                                  : set.records.end();
            if (earlier != set.records.end()) {
                // The records after it are still expected in their order.
                errors.add(at, "record " + std::to_string(index) + " appears twice (its first block is at line " +
                                   std::to_string(earlier->line) + ")");
            } else if (index > expected)
                errors.add(at, record_range(expected, index - 1) + " missing before record " + std::to_string(index));
            else if (index < expected)
                errors.add(at, "record " + std::to_string(index) + " is out of order: record " +
                                   std::to_string(expected) + " comes here");
            if (earlier == set.records.end()) expected = index + 1;
            ScriptRecord r;
            r.index = index;
            r.id = id;
            r.line = line_no;
            set.records.push_back(std::move(r));
            block.record = static_cast<int64_t>(set.records.size() - 1);
        } else if (starts_with_ignoring_case(line.substr(first), "tail:")) {
            finish_block(block, set, errors, fold);
            tail_seen = true;
            const std::string_view value = trim(line.substr(first + 5));
            const size_t value_at = value.empty() ? line.size() : static_cast<size_t>(value.data() - line.data());
            if (!parse_hex_bytes(value, set.tail))
                errors.add({line_no, 1 + count_code_points(line, 0, value_at)},
                           "the tail is a list of bytes in hex, such as 00 00, or none");
        } else if (block.record >= 0 && !block.header_seen) {
            block.header_seen = true;
            ScriptRecord& r = set.records[static_cast<size_t>(block.record)];
            if (block.text_before_header)
                errors.add(block.early_text, "the header line of " + record_label(r) + " must come before its text");
            parse_header_line(line, line_no, r, errors);
        } else {
            errors.add(at, "a line that is neither text ('|'), a block ('[record] id') nor a comment ('#')");
        }
    }
    if (!magic_seen && !errors.full())
        errors.add({1, 1}, std::string("not an Inkwright script: its first line must be '") + ScriptMagicLine + "'");
    finish_block(block, set, errors, fold);
    if (magic_seen && set.records.empty() && !errors.full())
        errors.add({std::max<uint32_t>(line_no, 1), 1}, "the script holds no record (a block begins with '[record] id')");
    set.script_lines = line_no;
    return errors.errors.size() == errors_before && !errors.overflowed;
}

//-----------------------------------------------------------------------------
// [SECTION] Matching the table
//-----------------------------------------------------------------------------

bool match_script_to_table(const MessageSet& set, const std::vector<uint8_t>& table, ErrorList& errors) {
    const size_t errors_before = errors.errors.size();
    const size_t records = table.size() / TableEntrySize;
    for (const ScriptRecord& r : set.records) {
        if (r.index >= records) {
            errors.add({r.line, 1}, record_label(r) + " lies beyond the table, which has " + std::to_string(records) +
                                        " records");
        } else if (record_id(table, r.index) != r.id) {
            errors.add({r.line, 1}, record_label(r) + " has the message id " + hex_text(record_id(table, r.index), 4) +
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
    if (old_table.size() / TableEntrySize < n) return "the table has fewer records than the script";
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
        else if (!r.has_message) offsets[k] = data.size() + r.past_end;
    }

    for (size_t k = 0; k < n; ++k) {
        if (offsets[k] > OffsetMask)
            return "record " + std::to_string(k) + "'s message would start at " + offset_text(offsets[k]) +
                   ", beyond what a 24-bit offset reaches (the data would be " + std::to_string(data.size()) + " bytes)";
    }
    table = old_table;
    for (size_t k = 0; k < n; ++k) {
        uint8_t* rec = &table[k * TableEntrySize];
        rec[RecordStyleByte] = set.records[k].style;
        set_record_offset(rec, static_cast<uint32_t>(offsets[k]));
    }
    return {};
}

//-----------------------------------------------------------------------------
// [SECTION] Structural check
//-----------------------------------------------------------------------------

std::vector<SetProblem> check_message_set(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    std::vector<SetProblem> problems;
    const size_t records = table.size() / TableEntrySize;
    const size_t size = data.size();
    if (records == 0)
        problems.push_back({NoRecord, 0, "the table holds no whole record (" + std::to_string(table.size()) + " bytes)"});
    if (table.size() % TableEntrySize != 0)
        problems.push_back({NoRecord, 0, "the table's size, " + std::to_string(table.size()) +
                                             " bytes, is not a multiple of 8: its last " +
                                             std::to_string(table.size() % TableEntrySize) + " bytes belong to no record"});

    const MessageBounds bounds = message_bounds(table, data);
    for (size_t k = 0; k < records; ++k) {
        const int64_t index = static_cast<int64_t>(k);
        const uint16_t id = record_id(table, k);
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
