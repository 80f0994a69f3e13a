// script.h - the message set as a text script that people edit and diff,
// and one message's text in the script's notation. No SDL: inktool, its
// tests and its fuzz target use it, and so can any other text format that
// carries message texts (the notation functions work on one text alone).
//
// The format itself is described for users in docs/script-format.md.
//
// Index
//   [SECTION] Limits and names
//   [SECTION] Errors with their place in the source
//   [SECTION] One message's text in the notation
//   [SECTION] The message set, record by record
//   [SECTION] Script text: writing and reading
//   [SECTION] Import: the commit's layout
//   [SECTION] Structural check
//   [SECTION] Merging by message
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format/notation.h"
#include "format/tables.h"
#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Limits and names
//-----------------------------------------------------------------------------

// The first line of every script; the number is the format's version.
extern const char ScriptMagicLine[];   // "inkwright-script 1"
// A run reports at most this many errors, then stops reading.
constexpr uint32_t MaxScriptErrors = 50;
// Header values that have a name of their own (box_type_name and
// box_position_name, format/tables.h); the rest are written in hex.

//-----------------------------------------------------------------------------
// [SECTION] Errors with their place in the source
//-----------------------------------------------------------------------------

// 1-based line and column; columns count characters (code points), not bytes.
struct SourcePosition {
    uint32_t line = 1;
    uint32_t column = 1;
};

struct ScriptError {
    SourcePosition at;
    std::string message;
};

// Collects errors up to a limit. Reading stops when it is reached, which
// `overflowed` records, so that the caller can say the list may go on.
struct ErrorList {
    std::vector<ScriptError> errors;
    uint32_t limit = MaxScriptErrors;
    bool overflowed = false;

    bool full() const { return errors.size() >= limit; }
    bool empty() const { return errors.empty(); }
    void add(SourcePosition at, std::string message);
};

//-----------------------------------------------------------------------------
// [SECTION] One message's text in the notation
//-----------------------------------------------------------------------------
// A message's text is the bytes after its 11-byte header, without the 0xBF
// that ends it. In the notation, NewLine is '\n', a run of box-end codes is
// followed by '\n' when more text follows (the next box starts on a line of
// its own, and that line break carries no byte), characters are UTF-8 and
// every other byte is a tag in braces. Any byte string renders, and parses
// back to the same bytes.

// Appends the notation of `length` text bytes to `out`.
void append_text_notation(std::string& out, const uint8_t* text, size_t length);
std::string text_notation(const std::vector<uint8_t>& text);

// A piece of the input for an error line: at most MaxQuotedInput characters
// of it (whole UTF-8 sequences), and "..." when there was more. A line of a
// megabyte makes an error line of a few hundred bytes, not of a megabyte.
constexpr size_t MaxQuotedInput = 200;
std::string quoted_input(std::string_view text);

// One line of notation and where its first character stands in the source.
struct NotationLine {
    std::string_view text;
    SourcePosition start;
};

// Folding reads the typographic characters (folded_character,
// format/notation.h) as ' " ... - and a blank; without it each is an error
// that names the option. `count` sums the characters folded.
struct TextFolding {
    bool on = false;
    uint32_t count = 0;
};

// Parses lines of notation into bytes (appended to `out`), joining the lines
// as the notation says: a NewLine between two lines, except after a line
// whose last item is a box end. `where`, when given, receives the source
// position of every byte appended; `fold`, when given, says whether
// typographic characters are folded and counts them. Returns false when it
// added errors.
bool parse_text_lines(const NotationLine* lines, size_t count, std::vector<uint8_t>& out,
                      std::vector<SourcePosition>* where, ErrorList& errors, TextFolding* fold = nullptr);

// The same for a whole notation string whose lines are separated by '\n';
// the first character stands at `origin`.
bool parse_text_notation(std::string_view notation, std::vector<uint8_t>& out, ErrorList& errors,
                         SourcePosition origin = {}, std::vector<SourcePosition>* where = nullptr,
                         TextFolding* fold = nullptr);

// A text is only storable as one message when the editor, scanning it with
// its 0xBF appended, finds the message's end exactly there: no 0xBF where
// the scan looks for an end, and no sound code that would take the 0xBF in
// as its argument. Adds an error at the byte that breaks this.
bool check_text_end(const std::vector<uint8_t>& text, const std::vector<SourcePosition>& where,
                    ErrorList& errors);
// The same test without the positions: true when the text ends well.
bool text_ends_well(const std::vector<uint8_t>& text);

// One message's text from its notation, as import takes it: parsed, and
// refused when it would not end where its 0xBF is added.
bool parse_message_text(std::string_view notation, std::vector<uint8_t>& out, ErrorList& errors,
                        SourcePosition origin = {});

//-----------------------------------------------------------------------------
// [SECTION] The message set, record by record
//-----------------------------------------------------------------------------

// One table record and its message, as the script shows it.
struct ScriptRecord {
    uint32_t index = 0;
    uint16_t id = 0;
    uint8_t style = 0;                 // the record's box_style byte
    bool has_message = true;           // false: shares an offset, points into another message, or lies outside
    bool shares_previous = false;      // the same offset as the record before it
    bool inside = false;               // its offset lies in another record's message:
    uint32_t host = 0;                 //   that record's index
    uint32_t host_offset = 0;          //   and how far past its message's first byte
    uint32_t past_end = 0;             // outside the data: offset minus the data's length
    uint8_t header[MessageHeaderSize] = {};
    bool standard_gap = true;          // the bytes before the header are the usual padding
    std::vector<uint8_t> gap;          // otherwise exactly these bytes
    std::vector<uint8_t> text;         // after the header, without the final 0xBF
    uint32_t line = 0;                 // the block's first line in a script; 0 when read from files
    std::vector<uint32_t> text_lines;  // the script line of each line of its notation; empty from files
    bool has_base = false;             // a script's block gave the message's base (see message_base)
    uint32_t base = 0;
};

struct MessageSet {
    std::vector<ScriptRecord> records;  // in table order, whole records only
    std::vector<uint8_t> tail;          // data bytes after the last message
    uint32_t script_lines = 0;          // lines of the script it was read from; 0 from files
};

// A record whose bytes import would not give back unchanged, and why.
struct LayoutNote {
    uint32_t record = 0;
    uint16_t id = 0;
    std::string what;
};

// Reads every whole record of the table and its message as the editor sees
// it; a record whose offset lies inside another record's message (up to its
// 0xBF) is read as a place in that message, its text not copied, so the set
// grows with the data and the records. `notes`, when given, receives every
// record that is not in the commit's layout (import lays those out anew).
MessageSet read_message_set(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                            std::vector<LayoutNote>* notes);

// Number of records whose message (header and text), box_style or presence
// in the two files differs from the set's, a record that shares the previous
// record's offset showing that record's message, and a record inside
// another record's message counting as changed when that message or its
// place in it did.
uint32_t count_changed_messages(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data,
                                const MessageSet& after);

//-----------------------------------------------------------------------------
// [SECTION] Script text: writing and reading
//-----------------------------------------------------------------------------

// With `bases`, every block of a message carries `base:`, the message's
// base as it is written (message_base), so that an import can tell what
// changed in the script from what changed in the folder since.
std::string write_script(const MessageSet& set, bool bases = false);
// The same script written to an open file; false when a write failed.
bool write_script(const MessageSet& set, std::FILE* file, bool bases = false);

// Reads a whole script. Errors carry their line and column; `set` holds what
// could be read. The table is not consulted here (see match_script_to_table).
// `fold`, when given, folds the typographic characters of the texts.
bool parse_script(std::string_view script, MessageSet& set, ErrorList& errors, TextFolding* fold = nullptr);

// The script must hold exactly the table's records, with their ids.
bool match_script_to_table(const MessageSet& set, const std::vector<uint8_t>& table, ErrorList& errors);

//-----------------------------------------------------------------------------
// [SECTION] Import: the commit's layout
//-----------------------------------------------------------------------------
// Builds both files from the set: messages in table order, each padded with
// zeros to a multiple of 4 (the table's last record only where its gap is the
// usual padding), a gap the script records kept in front of its message,
// the tail after the last message; the table keeps its size and every byte
// but each record's box_style and offset. Returns an empty string, or why
// the set cannot be laid out (offsets are 24-bit).

std::string lay_out_message_set(const MessageSet& set, const std::vector<uint8_t>& old_table,
                                std::vector<uint8_t>& table, std::vector<uint8_t>& data);

//-----------------------------------------------------------------------------
// [SECTION] Structural check
//-----------------------------------------------------------------------------

constexpr int64_t NoRecord = -1;   // a problem of the table file as a whole

struct SetProblem {
    int64_t record = NoRecord;
    uint16_t id = 0;
    std::string what;
};

// Every structural problem of the two files: records pointing outside the
// data, messages without their 0xBF, messages not on a multiple of 4 (the
// table's last record excepted, as the commit never pads it), offsets that
// do not increase, a table size that is not a multiple of 8.
std::vector<SetProblem> check_message_set(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data);

//-----------------------------------------------------------------------------
// [SECTION] Merging by message
//-----------------------------------------------------------------------------
// A text that went out for work (a script, a PO file) comes back after the
// folder may have moved on: another translator's import, an edit in the
// editor. Each message it carries says what it was when it went out, its
// *base*; comparing the base with the message that comes back and with the
// folder's message now says which side changed it. Only a message changed
// on both sides needs a person; the rest settles itself.

// A short hash of the bytes a message has in the record: its box_style, its
// 11-byte header, its text. CRC-32: it tells versions of one message apart,
// and is not meant to withstand a forger.
uint32_t message_base(uint8_t style, const uint8_t* header, const std::vector<uint8_t>& text);
uint32_t message_base(const ScriptRecord& r);
// Eight hex digits, as the script and the PO comment write it.
std::string base_text(uint32_t base);
// Reads those eight digits back (either case); false for anything else.
bool parse_base(std::string_view text, uint32_t& base);

enum class MessageMerge {
    Unchanged,   // neither side changed it
    Applied,     // changed only in what comes back: it is taken
    Kept,        // changed only in the folder: the folder's stays
    Agreed,      // both sides made the same change
    Conflict,    // both sides changed it, differently
};

// The merge of one message from the three hashes. Every format that
// carries bases (script, PO, others) decides with this one rule.
MessageMerge merge_message(uint32_t base, uint32_t incoming, uint32_t folder);

// A message's text on one line of a report: its notation in quotes, each
// line break as \n, cut as quoted_input cuts.
std::string one_line_text(const std::vector<uint8_t>& text);

// How an import settles the conflicts: not at all (nothing is written),
// by taking the script's message, or by keeping the folder's.
enum class ConflictSettling { None, TakeScript, KeepFolder };

struct MergeConflict {
    uint32_t record = 0;
    uint16_t id = 0;
    uint32_t line = 0;              // the block's first line in the script
    std::vector<uint8_t> incoming;  // the text that came back
    std::vector<uint8_t> folder;    // the folder's text now
};

struct MergeSummary {
    bool had_bases = false;   // false: the script carries no base; it was taken whole
    uint32_t applied = 0;
    uint32_t kept = 0;
    uint32_t agreed = 0;
    std::vector<MergeConflict> conflicts;   // every one, in table order
};

// Merges the set read from a script (matched to the folder's table) with
// the folder's set, message by message: a record whose block carries a
// base and whose message the folder changed since gets the folder's record
// back (gap included); a conflict gets the side `settle` names, and stays
// the script's with ConflictSettling::None (the caller writes nothing
// then). Records without a base (no message, or a block written without
// one) are taken from the script, as an import without bases takes all.
MergeSummary merge_with_folder(MessageSet& script, const MessageSet& folder, ConflictSettling settle);
