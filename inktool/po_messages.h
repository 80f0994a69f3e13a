// po_messages.h - the message set as gettext PO entries, without the PO
// file itself: which entries an export holds (context, source text,
// translation, comments), and what an import makes of the entries read
// back (the texts it replaces, its errors and warnings with their lines).
// The file is read and written by gettext's own library (po_commands.cpp);
// everything here is plain data, so it is tested without that library.
//
// Index
//   [SECTION] Entries of an export
//   [SECTION] Entries read from a PO file
//   [SECTION] Import
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/script.h"

//-----------------------------------------------------------------------------
// [SECTION] Entries of an export
//-----------------------------------------------------------------------------
// One entry per record that has a message with text, in table order. The
// context (msgctxt) is the message id in four hex digits, followed by
// " [N]" (N the record's index) for every record whose id another record of
// the table shares, so that each context names one record. The source text
// (msgid) is the text in the script notation, NewLine as a line break.

struct PoEntry {
    std::string context;
    std::string source;
    std::string translation;   // empty: untranslated
    std::string comments;      // extracted comments, each line ending in '\n'
    uint32_t record = 0;       // the record's index in the table
    uint32_t base = 0;         // of the message po-import will replace (message_base)
};

// The extracted comment line the file carries after `comments`: "base: 1A2B3C4D\n".
std::string po_base_comment(uint32_t base);

// The first line of every exported file's header comment.
extern const char PoProjectName[];   // "Inkwright"

// The entries of `source`; with `translated` (the same table, other texts),
// the translation of each is the translated text where it differs. Returns
// an empty string, or why the two sets do not go together.
std::string make_po_entries(const MessageSet& source, const MessageSet* translated, std::vector<PoEntry>& entries);

//-----------------------------------------------------------------------------
// [SECTION] Entries read from a PO file
//-----------------------------------------------------------------------------
// What the PO reader hands over of each entry that is not obsolete, with the
// lines it stands on. A translation that spans several lines of the file
// keeps, for each, where its decoded bytes begin, so that a fault inside it
// is reported on its own line.

struct PoStringLine {
    uint32_t line = 0;     // line of the file
    size_t offset = 0;     // first byte of the decoded string that lies on it
};

struct PoInput {
    bool has_context = false;
    std::string context;
    std::string source;
    std::string translation;
    bool fuzzy = false;
    bool plural = false;
    uint32_t line = 0;                       // the entry's first keyword line; 0 unknown
    std::vector<PoStringLine> translation_lines;   // empty: only `line` is known
    bool has_base = false;                   // its "#. base:" comment, as po-export wrote it
    uint32_t base = 0;
};

// The base in an entry's extracted comments (one line "base: 1A2B3C4D"
// among the others); false when there is none. msgmerge and msgcat keep
// extracted comments, so a file that went through them still has it.
bool find_po_base(std::string_view comments, uint32_t& base);

// The file line that holds byte `offset` of the entry's translation.
uint32_t translation_line(const PoInput& entry, size_t offset);

// gettext's library reads the entries but does not say where they stand. A
// light scan of the file's lines finds, for each entry that is not obsolete
// and in the file's order, the line it begins on (its msgctxt, else its
// msgid) and its first msgstr decoded, with the lines its bytes stand on.
struct PoLocation {
    uint32_t line = 0;
    std::vector<PoStringLine> translation_lines;
    std::string translation;
};
std::vector<PoLocation> locate_po_entries(std::string_view file);

// Gives the entries the places the scan found, trusted only where it agrees
// with the library: the same number of entries (else no entry gets a line,
// and faults name the file alone) and, for the lines of a translation, the
// same decoded bytes (else its faults are reported on the entry's line).
void place_po_entries(std::vector<PoInput>& entries, const std::vector<PoLocation>& located);

//-----------------------------------------------------------------------------
// [SECTION] Import
//-----------------------------------------------------------------------------

enum PoSeverity : uint8_t { PoError, PoWarning, PoNote };

struct PoDiagnostic {
    PoSeverity severity = PoError;
    uint32_t line = 0;       // 0: the file as a whole
    std::string text;
};

struct PoImportCounts {
    uint32_t applied = 0;        // entries whose translation replaced a text
    uint32_t untranslated = 0;
    uint32_t fuzzy = 0;
    uint32_t unmatched = 0;      // no record of the set for the entry
    uint32_t unfit = 0;          // lines that do not fit their box
    uint32_t folded = 0;         // typographic characters folded (--fold)
    uint32_t changed_since = 0;  // translations replacing a message changed in the folder since the export
};

struct PoImportOptions {
    bool strict = false;   // a line that does not fit its box is an error
    bool fold = false;     // fold typographic characters to the font's
    // An entry that names no record of the set is an error, not a warning
    // (an XLIFF unit's id is the message id, never a free-form context).
    bool unmatched_is_error = false;
    // What the note on a translation skipped for its `fuzzy` mark says.
    const char* fuzzy_note = "marked fuzzy; skipped";
    // What the file calls an entry's context, in the reports.
    const char* context_word = "msgctxt";
};

// Replaces the text of every record whose entry carries a translation that
// is neither empty nor fuzzy. Every translation is read with the script
// parser; an error anywhere means the set must not be written. msgfmt -c's
// checks of the text are errors: msgid and msgstr must both begin, and both
// end, with a newline or neither. A translation that replaces a message
// changed in the folder since the file's export (its base no longer the
// message's) is a warning, with `strict` an error. Warnings: a
// translation whose box-end or colour codes differ in number from its
// source's, and a line that does not fit its box (by the record's own
// header: wider than the box, or past its last line), which `strict` makes
// an error. Returns false when there were errors.
bool apply_po_entries(const std::vector<PoInput>& entries, MessageSet& set, PoImportCounts& counts,
                      std::vector<PoDiagnostic>& diagnostics, const PoImportOptions& options = {});
