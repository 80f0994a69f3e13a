// script_read.cpp - reading the script back into a MessageSet: the fields
// of a block's header line, then the blocks themselves (first line, header
// line, text lines) and the tail, with an error for every line that cannot
// be read, at its line and column.
//
// Invariant: parse_script is true only when no line gave an error; every
// error carries the script's line and column, and the list stops growing at
// its limit.
//
// Index
//   [SECTION] Reading the script: fields of the header line
//   [SECTION] Reading the script: blocks
#include <algorithm>
#include <cstring>

#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Reading the script: fields of the header line
//-----------------------------------------------------------------------------

enum HeaderField { FieldType, FieldPosition, FieldIcon, FieldCarried, FieldUnused, FieldStyle, FieldGap,
                   FieldOutside, FieldShares, FieldBase, FieldInside, FieldCount };
static constexpr std::string_view FieldNames[FieldCount] = {"type",  "position", "icon",    "carried", "unused",
                                                            "style", "gap",      "outside", "shares",  "base",
                                                            "inside"};
constexpr uint32_t MessageFields = 1u << FieldType | 1u << FieldPosition | 1u << FieldIcon | 1u << FieldCarried |
                                   1u << FieldUnused | 1u << FieldStyle;
constexpr uint32_t OptionalMessageFields = 1u << FieldGap | 1u << FieldBase;
constexpr uint32_t OutsideFields = 1u << FieldStyle | 1u << FieldOutside;
constexpr uint32_t SharingFields = 1u << FieldStyle | 1u << FieldShares;
constexpr uint32_t InsideFields = 1u << FieldStyle | 1u << FieldInside;
// The digits of a record index in an 'inside' field: any table's whole
// records (a 1 GiB file at most) need fewer.
constexpr size_t MaxRecordIndexDigits = 9;
// An offset into a message: 24 bits, as every offset in the table.
constexpr size_t MaxOffsetDigits = 6;

// "[12] +1C": a record index in decimal, in brackets, then "+" and a hex
// offset into that record's message.
static bool parse_inside(std::string_view value, ScriptRecord& r) {
    if (value.size() < 2 || value.front() != '[') return false;
    const size_t close = value.find(']');
    if (close == std::string_view::npos || close == 1 || close - 1 > MaxRecordIndexDigits) return false;
    uint32_t host = 0;
    for (char c : value.substr(1, close - 1)) {
        if (c < '0' || c > '9') return false;
        host = host * 10 + static_cast<uint32_t>(c - '0');
    }
    const std::string_view rest = trim(value.substr(close + 1));
    uint32_t into = 0;
    if (rest.empty() || rest.front() != '+' || !parse_hex_up_to(rest.substr(1), MaxOffsetDigits, into)) return false;
    r.inside = true;
    r.host = host;
    r.host_offset = into;
    return true;
}

// A value by its name, or 1 to 2 hex digits. Only values below 0x24 have
// names (box types 0 to 15, positions 0x00, 0x11 and 0x23).
constexpr uint32_t NamedHeaderValues = 0x24;
static bool parse_named_byte(std::string_view value, const char* (*name_of)(uint8_t), uint8_t& out) {
    if (value.empty()) return false;
    // Every block names its type and position: the first letter rules out
    // nearly every name before a whole comparison.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char first = lower(value[0]);
    for (uint32_t v = 0; v < NamedHeaderValues; ++v) {
        const char* name = name_of(static_cast<uint8_t>(v));
        if (name && lower(name[0]) == first && equal_ignoring_case(value, name)) {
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
        case FieldBase:
            if (parse_base(value, r.base)) return r.has_base = true, true;
            error = "a base is the message's hash as export wrote it, eight hex digits";
            return false;
        case FieldInside:
            if (parse_inside(value, r)) return true;
            error = "'inside' names the record whose message this one points into and how far into it, in hex: "
                    "'inside: [12] +1C'";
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
                // Every block has six fields: the length and the first letter
                // (the names are lower case) rule out the others at once.
                const char first = key.empty() ? '\0' : static_cast<char>(key[0] | 0x20);
                for (int f = 0; f < FieldCount; ++f)
                    if (key.size() == FieldNames[f].size() && first == FieldNames[f][0] &&
                        equal_ignoring_case(key, FieldNames[f]))
                        field = static_cast<HeaderField>(f);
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
    } else if (seen & 1u << FieldInside) {
        kind = "inside";
        required = allowed = InsideFields;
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

static void finish_block(BlockReader& b, MessageSet& set, ErrorList& errors, TextFolding* fold) {
    if (b.record >= 0) {
        ScriptRecord& r = set.records[static_cast<size_t>(b.record)];
        if (!b.header_seen) {
            errors.add({r.line, 1}, record_label(r) + " has no header line");
        } else if (!r.has_message && !b.text.empty()) {
            errors.add({b.text[0].start.line, 1}, record_label(r) + " is marked '" +
                                                      (r.shares_previous ? "shares" : r.inside ? "inside" : "outside") +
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

// A record inside another's message needs that message: a record of the
// script with a text of its own, long enough to hold the offset. Checked
// once the whole script is read, so that a script read without errors
// always lays out.
static void check_inside_references(const MessageSet& set, ErrorList& errors) {
    for (const ScriptRecord& r : set.records) {
        if (!r.inside) continue;
        if (r.host >= set.records.size() || set.records[r.host].index != r.host)
            errors.add({r.line, 1}, record_label(r) + " points into record " + std::to_string(r.host) +
                                        ", which the script does not hold");
        else if (!set.records[r.host].has_message)
            errors.add({r.line, 1}, record_label(r) + " points into record " + std::to_string(r.host) +
                                        ", which has no message of its own");
        else if (r.host_offset >= MessageHeaderSize + set.records[r.host].text.size() + 1)
            errors.add({r.line, 1}, record_label(r) + " points " + offset_text(r.host_offset) +
                                        " bytes into record " + std::to_string(r.host) + "'s message, which is only " +
                                        std::to_string(MessageHeaderSize + set.records[r.host].text.size() + 1) +
                                        " bytes long");
    }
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
    if (errors.errors.size() == errors_before) check_inside_references(set, errors);
    set.script_lines = line_no;
    return errors.errors.size() == errors_before && !errors.overflowed;
}
