// script_merge.cpp - merging a message set that comes back from work with
// the folder's, message by message, by the base each message carries.
//
// Invariant: a message changed only in the folder since its base is never
// replaced; a message changed on both sides is replaced only when the
// caller says which side wins.
//
// Index
//   [SECTION] Bases
//   [SECTION] One message
//   [SECTION] A whole set
#include <algorithm>

#include "format/crc32.h"
#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Bases
//-----------------------------------------------------------------------------

constexpr size_t BaseDigits = 8;

uint32_t message_base(uint8_t style, const uint8_t* header, const std::vector<uint8_t>& text) {
    // One buffer, so that a base is the CRC of one run of bytes: the style
    // first, then the message exactly as the data holds it before its 0xBF.
    std::vector<uint8_t> bytes;
    bytes.reserve(1 + MessageHeaderSize + text.size());
    bytes.push_back(style);
    bytes.insert(bytes.end(), header, header + MessageHeaderSize);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return crc32(bytes.data(), bytes.size());
}

uint32_t message_base(const ScriptRecord& r) { return message_base(r.style, r.header, r.text); }

std::string base_text(uint32_t base) { return hex_text(base, BaseDigits); }

bool parse_base(std::string_view text, uint32_t& base) { return parse_hex_exact(text, BaseDigits, base); }

std::string one_line_text(const std::vector<uint8_t>& text) {
    std::string shown;
    for (char c : text_notation(text)) {
        if (c == '\n') shown += "\\n";
        else shown += c;
    }
    return "\"" + quoted_input(shown) + "\"";
}

//-----------------------------------------------------------------------------
// [SECTION] One message
//-----------------------------------------------------------------------------

MessageMerge merge_message(uint32_t base, uint32_t incoming, uint32_t folder) {
    if (incoming == base) return folder == base ? MessageMerge::Unchanged : MessageMerge::Kept;
    if (folder == base) return MessageMerge::Applied;
    return incoming == folder ? MessageMerge::Agreed : MessageMerge::Conflict;
}

//-----------------------------------------------------------------------------
// [SECTION] A whole set
//-----------------------------------------------------------------------------

MergeSummary merge_with_folder(MessageSet& script, const MessageSet& folder, ConflictSettling settle) {
    MergeSummary summary;
    // The script has been matched to the table: record k is the folder's k.
    const size_t count = std::min(script.records.size(), folder.records.size());
    for (size_t k = 0; k < count; ++k) {
        ScriptRecord& s = script.records[k];
        const ScriptRecord& f = folder.records[k];
        if (!s.has_base) continue;
        summary.had_bases = true;
        // A record the folder no longer has a message for (it now shares or
        // lies outside) changed in the folder as much as any.
        const uint32_t now = f.has_message ? message_base(f) : ~s.base;
        switch (merge_message(s.base, message_base(s), now)) {
            case MessageMerge::Unchanged: break;
            case MessageMerge::Applied: summary.applied += 1; break;
            case MessageMerge::Agreed: summary.agreed += 1; break;
            case MessageMerge::Kept:
                summary.kept += 1;
                s = f;
                break;
            case MessageMerge::Conflict:
                summary.conflicts.push_back({s.index, s.id, s.line, s.text, f.text});
                if (settle == ConflictSettling::KeepFolder) s = f;
                break;
        }
    }
    return summary;
}
