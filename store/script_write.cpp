// script_write.cpp - writing a MessageSet as the script: a start, one block
// per record (its first line, its header line, its text lines in the
// notation) and an end with the data's tail.
//
// Invariant: reading the script back (script_read.cpp) gives the same set,
// so an export followed by an import changes no byte.
//
// Index
//   [SECTION] Writing the script
#include <cstdio>
#include <cstring>

#include "script.h"
#include "script_internal.h"

// Gap and tail bytes per script line.
constexpr size_t HexBytesPerLine = 32;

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

static void append_header_line(std::string& out, const ScriptRecord& r, bool bases) {
    if (r.shares_previous) {
        out += "style: ";
        append_hex(out, r.style, 2);
        out += "; shares: previous\n";
        return;
    }
    if (r.inside) {
        // "[host] +offset": the host's record index as in its block's first
        // line, then how far into its message, in hex.
        out += "style: ";
        append_hex(out, r.style, 2);
        out += "; inside: [";
        out += std::to_string(r.host);
        out += "] +";
        append_hex(out, r.host_offset, 1);
        out += '\n';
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
    if (bases) {
        out += "; base: ";
        out += base_text(message_base(r));
    }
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

static void append_block(std::string& out, const ScriptRecord& r, std::string& scratch, bool bases) {
    out += "\n[";
    out += std::to_string(r.index);
    out += "] ";
    append_hex(out, r.id, 4);
    out += '\n';
    append_header_line(out, r, bases);
    if (r.has_message) append_text_lines(out, r.text, scratch);
}

static void append_script_end(std::string& out, const MessageSet& set) {
    if (set.tail.empty()) return;
    out += '\n';
    append_hex_bytes(out, "tail:", set.tail, true);
    out += '\n';
}

std::string write_script(const MessageSet& set, bool bases) {
    std::string out;
    size_t estimate = 256 + set.tail.size() * 3;
    for (const ScriptRecord& r : set.records) estimate += 136 + r.text.size() * 5 / 4 + r.gap.size() * 3;
    out.reserve(estimate);
    std::string scratch;
    append_script_start(out, set);
    for (const ScriptRecord& r : set.records) append_block(out, r, scratch, bases);
    append_script_end(out, set);
    return out;
}

// The same bytes, handed to the file a piece at a time: the script of a
// whole game never has to stand in memory at once.
bool write_script(const MessageSet& set, std::FILE* file, bool bases) {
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
        append_block(out, r, scratch, bases);
        if (out.size() >= Piece) flush();
    }
    append_script_end(out, set);
    flush();
    return ok;
}
