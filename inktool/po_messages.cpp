// po_messages.cpp - PO entries of a message set, and the import of the
// entries read back: contexts, comments, checks of every translation, and
// the place of every fault in the file.
//
// Index
//   [SECTION] Contexts
//   [SECTION] Export
//   [SECTION] Places in the file
//   [SECTION] Places in the file: scanning its lines
//   [SECTION] Import: matching entries to records
//   [SECTION] Import: checking and applying translations
#include "po_messages.h"

#include <algorithm>
#include <cstdio>

#include "store/text_fit.h"

const char PoProjectName[] = "Inkwright";

// The extracted comment line that carries an entry's base.
static constexpr std::string_view PoBaseKey = "base: ";

std::string po_base_comment(uint32_t base) { return std::string(PoBaseKey) + base_text(base) + "\n"; }

bool find_po_base(std::string_view comments, uint32_t& base) {
    size_t from = 0;
    while (from < comments.size()) {
        size_t to = comments.find('\n', from);
        if (to == std::string_view::npos) to = comments.size();
        std::string_view line = comments.substr(from, to - from);
        while (!line.empty() && (line.front() == ' ' || line.back() == ' ' || line.back() == '\r'))
            line = line.front() == ' ' ? line.substr(1) : line.substr(0, line.size() - 1);
        if (line.substr(0, PoBaseKey.size()) == PoBaseKey && parse_base(line.substr(PoBaseKey.size()), base))
            return true;
        from = to + 1;
    }
    return false;
}

constexpr uint32_t NoRecordIndex = UINT32_MAX;

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static std::string hex4(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

//-----------------------------------------------------------------------------
// [SECTION] Contexts
//-----------------------------------------------------------------------------

// The records of a set by id: (id, record) pairs in order, so that the
// records of one id stand together, the first of them first.
struct RecordsById {
    std::vector<std::pair<uint16_t, uint32_t>> pairs;

    // How many records carry `id`, and the first of them.
    uint32_t count(uint16_t id, uint32_t* first = nullptr) const {
        const auto range = std::equal_range(pairs.begin(), pairs.end(), std::make_pair(id, uint32_t{0}),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        if (first && range.first != range.second) *first = range.first->second;
        return static_cast<uint32_t>(range.second - range.first);
    }
};

static RecordsById records_by_id(const MessageSet& set) {
    RecordsById x;
    x.pairs.reserve(set.records.size());
    for (const ScriptRecord& r : set.records) x.pairs.push_back({r.id, r.index});
    std::sort(x.pairs.begin(), x.pairs.end());
    return x;
}

static std::string context_of(const ScriptRecord& r, bool shared) {
    std::string c = hex4(r.id);
    if (shared) c += " [" + std::to_string(r.index) + "]";
    return c;
}

// "1A2B" or "1A2B [17]" (blanks around it, and case, do not matter).
static bool parse_context(std::string_view s, uint16_t& id, uint32_t& index) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    index = NoRecordIndex;
    if (s.size() < 4) return false;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int d = hex_digit(s[k]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    id = static_cast<uint16_t>(v);
    s.remove_prefix(4);
    if (s.empty()) return true;
    // A record index: " [N]", decimal, bounded far below overflow.
    constexpr size_t MaxIndexDigits = 9;
    if (s.size() < 4 || s[0] != ' ' || s[1] != '[' || s.back() != ']') return false;
    const std::string_view digits = s.substr(2, s.size() - 3);
    if (digits.empty() || digits.size() > MaxIndexDigits) return false;
    uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    index = n;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Export
//-----------------------------------------------------------------------------

static std::string hex2(uint32_t v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// What a translator needs to know of the box: the same names as the script.
static std::string entry_comments(const ScriptRecord& r) {
    const char* type = box_type_name(r.header[HeaderTypeByte]);
    const char* position = box_position_name(r.header[HeaderPositionByte]);
    std::string c = "type: ";
    c += type ? type : hex2(r.header[HeaderTypeByte]);
    c += "; position: ";
    c += position ? position : hex2(r.header[HeaderPositionByte]);
    c += "; icon: ";
    c += header_icon(r.header) <= LastIconShown ? hex2(header_icon(r.header)) : std::string("none");
    c += "; boxes: " + std::to_string(split_boxes(r.text).size()) + "\n";
    return c;
}

static bool has_entry(const ScriptRecord& r) { return r.has_message && !r.text.empty(); }

std::string make_po_entries(const MessageSet& source, const MessageSet* translated, std::vector<PoEntry>& entries) {
    if (translated) {
        if (translated->records.size() != source.records.size())
            return "the translated set has " + std::to_string(translated->records.size()) + " records, the source " +
                   std::to_string(source.records.size());
        for (size_t k = 0; k < source.records.size(); ++k)
            if (translated->records[k].id != source.records[k].id)
                return "record " + std::to_string(k) + " has the id " + hex4(translated->records[k].id) +
                       " in the translated set and " + hex4(source.records[k].id) + " in the source";
    }
    const RecordsById ids = records_by_id(source);
    entries.clear();
    for (size_t k = 0; k < source.records.size(); ++k) {
        const ScriptRecord& r = source.records[k];
        if (!has_entry(r)) continue;
        PoEntry e;
        e.context = context_of(r, ids.count(r.id) > 1);
        e.source = text_notation(r.text);
        e.comments = entry_comments(r);
        e.record = static_cast<uint32_t>(k);
        // The base is of the message po-import will replace: the folder's
        // own, which is the translated set when there is one.
        const ScriptRecord* folder = &r;
        if (translated) {
            const ScriptRecord& t = translated->records[k];
            if (t.has_message && t.text != r.text) e.translation = text_notation(t.text);
            if (t.has_message) folder = &t;
        }
        e.base = message_base(*folder);
        entries.push_back(std::move(e));
    }
    return {};
}

//-----------------------------------------------------------------------------
// [SECTION] Places in the file
//-----------------------------------------------------------------------------

uint32_t translation_line(const PoInput& entry, size_t offset) {
    uint32_t line = entry.line;
    for (const PoStringLine& l : entry.translation_lines) {
        if (l.offset > offset) break;
        line = l.line;
    }
    return line;
}

// The byte of `text` at a position the notation parser reports (lines split
// at '\n', columns in code points); the text's end when it lies beyond.
static size_t offset_of(std::string_view text, SourcePosition at) {
    size_t i = 0;
    for (uint32_t line = 1; line < at.line && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    for (uint32_t column = 1; column < at.column && i < text.size(); ++column) {
        ++i;
        while (i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

//-----------------------------------------------------------------------------
// [SECTION] Places in the file: scanning its lines
//-----------------------------------------------------------------------------
// A PO file is lines of keywords (msgctxt, msgid, msgid_plural, msgstr,
// msgstr[N]) each followed by a quoted string, string lines that continue
// the keyword before them, comments (obsolete entries are "#~" comments) and
// blank lines. Strings use C's escapes.

static bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Appends the decoded content of every "..." string on `s` to `out`.
static void decode_strings(std::string_view s, std::string& out) {
    size_t i = s.find('"');
    while (i != std::string_view::npos) {
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] != '\\' || i + 1 >= s.size()) {
                out += s[i++];
                continue;
            }
            const char e = s[i + 1];
            i += 2;
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case 'x': {
                    unsigned v = 0;
                    for (int d; i < s.size() && (d = hex_digit(s[i])) >= 0; ++i) v = v * 16 + static_cast<unsigned>(d);
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned v = static_cast<unsigned>(e - '0');
                        for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
                            v = v * 8 + static_cast<unsigned>(s[i++] - '0');
                        out += static_cast<char>(v);
                    } else {
                        out += e;   // \\ \" and the rest stand for themselves
                    }
            }
        }
        if (i >= s.size()) break;
        i = s.find('"', i + 1);
    }
}

// The first msgstr of an entry: "msgstr" itself, or "msgstr[0]" of a plural.
static bool is_first_msgstr(std::string_view line) {
    return starts_with(line, "msgstr[0]") || (starts_with(line, "msgstr") && (line.size() == 6 || line[6] != '['));
}

std::vector<PoLocation> locate_po_entries(std::string_view file) {
    std::vector<PoLocation> entries;
    bool after_context = false;   // a msgid here belongs to the msgctxt before it
    bool in_translation = false;  // string lines here continue the first msgstr
    uint32_t line_no = 0;
    size_t from = 0;
    while (from < file.size()) {
        size_t to = file.find('\n', from);
        if (to == std::string_view::npos) to = file.size();
        std::string_view line = file.substr(from, to - from);
        from = to + 1;
        ++line_no;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        const auto add_translation_line = [&] {
            PoLocation& e = entries.back();
            e.translation_lines.push_back({line_no, e.translation.size()});
            decode_strings(line, e.translation);
        };
        if (!line.empty() && line.front() == '"') {
            if (in_translation) add_translation_line();
            continue;   // a continuation keeps the keyword it continues
        }
        in_translation = false;
        const bool context = starts_with(line, "msgctxt");
        const bool id = starts_with(line, "msgid") && !starts_with(line, "msgid_plural");
        if (context || (id && !after_context)) entries.push_back({line_no, {}, {}});
        after_context = context;
        if (is_first_msgstr(line) && !entries.empty() && entries.back().translation_lines.empty()) {
            in_translation = true;
            add_translation_line();
        }
    }
    return entries;
}

void place_po_entries(std::vector<PoInput>& entries, const std::vector<PoLocation>& located) {
    if (located.size() != entries.size()) return;
    for (size_t k = 0; k < entries.size(); ++k) {
        PoInput& e = entries[k];
        const PoLocation& at = located[k];
        e.line = at.line;
        // The library hands a translation over as a C string, cut at a NUL
        // it holds. The whole translation goes on instead, so the NUL is
        // refused where it stands rather than the rest silently dropped.
        const size_t nul = at.translation.find('\0');
        if (nul != std::string::npos && e.translation == std::string_view(at.translation).substr(0, nul))
            e.translation = at.translation;
        if (at.translation == e.translation) e.translation_lines = at.translation_lines;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Import: matching entries to records
//-----------------------------------------------------------------------------

// The record an entry names, or NoRecordIndex with the reason in `why`.
// `context_word` names the context as the file does (msgctxt, or an XLIFF
// unit's id).
static uint32_t match_entry(const PoInput& e, const MessageSet& set, const RecordsById& ids,
                            const std::string& context_word, std::string& why) {
    if (e.plural) {
        why = "an entry with plural forms is no message; skipped";
        return NoRecordIndex;
    }
    uint16_t id = 0;
    uint32_t index = NoRecordIndex;
    if (!e.has_context || !parse_context(e.context, id, index)) {
        why = e.has_context ? context_word + " \"" + quoted_input(e.context) +
                                  "\" is not a message id (four hex digits, and \" [N]\" for record N); skipped"
                            : "an entry without msgctxt names no message; skipped";
        return NoRecordIndex;
    }
    uint32_t record = NoRecordIndex, first = NoRecordIndex;
    const uint32_t count = ids.count(id, &first);
    if (index != NoRecordIndex) {
        if (index < set.records.size() && set.records[index].id == id) record = index;
        else why = "no record " + std::to_string(index) + " with the id " + hex4(id) + "; skipped";
    } else if (count == 1) {
        record = first;
    } else if (count == 0) {
        why = "no message " + hex4(id) + " in the message set; skipped";
    } else {
        why = "the id " + hex4(id) + " belongs to " + std::to_string(count) +
              " records: " + context_word + " needs the record index, such as \"" + hex4(id) + " [" + std::to_string(first) +
              "]\"; skipped";
    }
    if (record != NoRecordIndex && !set.records[record].has_message) {
        why = "record " + std::to_string(record) + " (id " + hex4(id) + ") " +
              (set.records[record].shares_previous ? "shares the message of the record before it; skipped"
               : set.records[record].inside
                   ? "points into the message of record " + std::to_string(set.records[record].host) + "; skipped"
                   : std::string("has no message in the data; skipped"));
        record = NoRecordIndex;
    }
    return record;
}

//-----------------------------------------------------------------------------
// [SECTION] Import: checking and applying translations
//-----------------------------------------------------------------------------

struct ImportRun {
    std::vector<PoDiagnostic>& out;
    uint32_t errors = 0;

    void add(PoSeverity s, uint32_t line, std::string text) {
        if (s == PoError) ++errors;
        out.push_back({s, line, std::move(text)});
    }
    bool too_many_errors() const { return errors >= MaxScriptErrors; }
};

// Parses an entry's translation; reports every fault on its own line.
static bool parse_translation(const PoInput& e, const std::string& who, std::vector<uint8_t>& bytes,
                              std::vector<SourcePosition>& where, ImportRun& run, TextFolding& fold) {
    ErrorList errors;
    errors.limit = MaxScriptErrors - run.errors;
    if (parse_text_notation(e.translation, bytes, errors, {}, &where, &fold)) check_text_end(bytes, where, errors);
    for (const ScriptError& err : errors.errors)
        run.add(PoError, translation_line(e, offset_of(e.translation, err.at)), who + ": " + err.message);
    return errors.empty();
}

// The warnings of a translation that parsed: codes that differ in number
// from the source's, and lines wider than the box.
static void warn_about_translation(const PoInput& e, const std::string& who, const ScriptRecord& r,
                                   const std::vector<uint8_t>& bytes, const std::vector<SourcePosition>& where,
                                   ImportRun& run, PoImportCounts& counts, bool strict) {
    const uint32_t first_line = translation_line(e, 0);
    std::vector<uint8_t> source;
    ErrorList ignored;
    if (parse_text_notation(e.source, source, ignored)) {
        const CodeCounts a = count_codes(source), b = count_codes(bytes);
        if (a.box_ends != b.box_ends)
            run.add(PoWarning, first_line, who + ": " + std::to_string(b.box_ends) + " box ends in msgstr, " +
                                               std::to_string(a.box_ends) + " in msgid");
        if (a.colours != b.colours)
            run.add(PoWarning, first_line, who + ": " + std::to_string(b.colours) + " colour tags in msgstr, " +
                                               std::to_string(a.colours) + " in msgid");
    }
    const uint32_t room = line_room(r.header);
    for (const WideLine& w : find_unfit_lines(bytes, r.header)) {
        const size_t at =
            w.first_byte < where.size() ? offset_of(e.translation, where[w.first_byte]) : e.translation.size();
        counts.unfit += 1;
        run.add(strict ? PoError : PoWarning, translation_line(e, at), who + ": " + unfit_line_text(w, room));
    }
}

// msgfmt -c's rule for a message's text: msgid and msgstr begin with a
// newline both or neither, and end with one both or neither. A newline
// more or less in the notation is a NewLine more or less in the box.
static bool check_newlines(const PoInput& e, const std::string& who, ImportRun& run) {
    bool ok = true;
    const auto begins = [](const std::string& s) { return !s.empty() && s.front() == '\n'; };
    const auto ends = [](const std::string& s) { return !s.empty() && s.back() == '\n'; };
    if (begins(e.source) != begins(e.translation)) {
        run.add(PoError, translation_line(e, 0),
                who + (begins(e.source) ? ": msgid begins with a newline and msgstr does not"
                                        : ": msgstr begins with a newline and msgid does not") +
                    " (msgfmt -c refuses it: the box would gain or lose an empty line)");
        ok = false;
    }
    if (ends(e.source) != ends(e.translation)) {
        run.add(PoError, translation_line(e, e.translation.empty() ? 0 : e.translation.size() - 1),
                who + (ends(e.source) ? ": msgid ends with a newline and msgstr does not"
                                      : ": msgstr ends with a newline and msgid does not") +
                    " (msgfmt -c refuses it: the box would gain or lose an empty line)");
        ok = false;
    }
    return ok;
}

// A translation that would replace a message changed in the folder since
// the file was exported: someone's work would be lost without a word. One
// that gives the message the text it has now changes nothing, and one
// without a base (an older file) cannot be judged.
static void check_base(const PoInput& e, const std::string& who, const ScriptRecord& r,
                       const std::vector<uint8_t>& bytes, ImportRun& run, PoImportCounts& counts, bool strict) {
    if (!e.has_base || bytes == r.text) return;
    const uint32_t now = message_base(r);
    const MessageMerge m = merge_message(e.base, message_base(r.style, r.header, bytes), now);
    if (m != MessageMerge::Conflict && m != MessageMerge::Kept) return;
    counts.changed_since += 1;
    run.add(strict ? PoError : PoWarning, translation_line(e, 0),
            who + ": the folder's message changed since this file was exported; this translation replaces that "
                  "change (the folder's text now: " +
                one_line_text(r.text) + ")");
}

bool apply_po_entries(const std::vector<PoInput>& entries, MessageSet& set, PoImportCounts& counts,
                      std::vector<PoDiagnostic>& diagnostics, const PoImportOptions& options) {
    ImportRun run{diagnostics};
    const RecordsById ids = records_by_id(set);
    std::vector<uint32_t> claimed(set.records.size(), 0);   // line of the entry that named each record, +1
    std::vector<std::vector<uint8_t>> texts(set.records.size());
    std::vector<bool> replace(set.records.size(), false);

    for (const PoInput& e : entries) {
        if (run.too_many_errors()) break;
        if (!e.has_context && e.source.empty()) continue;  // the header
        std::string why;
        const uint32_t record = match_entry(e, set, ids, options.context_word, why);
        if (record == NoRecordIndex) {
            counts.unmatched += 1;
            if (options.unmatched_is_error && why.ends_with("; skipped")) why.resize(why.size() - 9);
            run.add(options.unmatched_is_error ? PoError : PoWarning, e.line, why);
            continue;
        }
        const std::string who = "message " + e.context;
        if (claimed[record] != 0) {
            run.add(PoError, e.line, who + ": a second entry for record " + std::to_string(record) +
                                         " (the first is at line " + std::to_string(claimed[record] - 1) + ")");
            continue;
        }
        claimed[record] = e.line + 1;
        if (e.translation.empty()) {
            counts.untranslated += 1;
            continue;
        }
        if (e.fuzzy) {
            counts.fuzzy += 1;
            run.add(PoNote, e.line, who + ": " + options.fuzzy_note);
            continue;
        }
        if (!check_newlines(e, who, run)) continue;
        std::vector<uint8_t> bytes;
        std::vector<SourcePosition> where;
        TextFolding fold{options.fold};
        const bool parsed = parse_translation(e, who, bytes, where, run, fold);
        counts.folded += fold.count;
        if (!parsed) continue;
        warn_about_translation(e, who, set.records[record], bytes, where, run, counts, options.strict);
        check_base(e, who, set.records[record], bytes, run, counts, options.strict);
        texts[record] = std::move(bytes);
        replace[record] = true;
        counts.applied += 1;
    }
    if (run.too_many_errors())
        run.add(PoNote, 0, "too many errors; stopped after the first " + std::to_string(run.errors));
    if (run.errors != 0) return false;
    for (size_t k = 0; k < set.records.size(); ++k)
        if (replace[k]) set.records[k].text = std::move(texts[k]);
    return true;
}
