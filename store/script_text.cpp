// script_text.cpp - one message's text in the script notation (its names
// are format/notation's): rendering bytes to notation, parsing it back with
// the place of every error, and the check that a text ends where the
// editor's scan will look for its end.
//
// The notation is a bijection on byte strings: every byte string renders to
// exactly one notation, which parses back to the same bytes. Parsing is more
// lenient than rendering (any byte may be written as {xNN}, a brace as {{ or
// }}), so many notations give the same bytes, and the renderer always picks
// one fixed way.
//
// Index
//   [SECTION] Plain characters, errors
//   [SECTION] UTF-8
//   [SECTION] Rendering
//   [SECTION] Parsing one line
//   [SECTION] Parsing lines and whole notations
//   [SECTION] The end of a text
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "format/notation.h"
#include "format/tables.h"
#include "script.h"
#include "script_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Plain characters, errors
//-----------------------------------------------------------------------------

const char ScriptMagicLine[] = "inkwright-script 1";

// Which bytes are written as themselves, built once: the writer and the
// reader both take plain characters in runs.
struct NotationTables {
    std::array<bool, 256> plain{};  // a character written as itself
};
static const NotationTables& notation_tables() {
    static const NotationTables t = [] {
        NotationTables n;
        for (int b = 0x20; b <= 0x7E; ++b) n.plain[b] = b != 0x5C && b != '{' && b != '}';
        return n;
    }();
    return t;
}

void ErrorList::add(SourcePosition at, std::string message) {
    if (full()) return;
    errors.push_back({at, std::move(message)});
    // The readers stop at the limit: whatever follows is not looked at.
    if (full()) overflowed = true;
}

//-----------------------------------------------------------------------------
// [SECTION] UTF-8
//-----------------------------------------------------------------------------

static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at s[i]; returns its length in bytes, or 0 for a
// malformed sequence (overlong forms and surrogates included).
static size_t decode_utf8(std::string_view s, size_t i, uint32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    size_t n;
    uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

//-----------------------------------------------------------------------------
// [SECTION] Rendering
//-----------------------------------------------------------------------------

// An argument byte of a hidden three-byte code that the store's scans would
// read as structure (they do not skip those arguments) is not hidden inside
// a tag: the code is then written byte by byte, so the notation shows every
// box end and message end the editor sees.
static bool plain_argument(uint8_t b) { return !is_box_end_code(b) && b != EndOfMessage && b != SoundCode; }

void append_text_notation(std::string& out, const uint8_t* text, size_t length) {
    const NotationTables& t = notation_tables();
    size_t i = 0;
    while (i < length) {
        // Most of a text is plain characters: they go in one run, less a
        // blank that ends a line (spelled out below).
        size_t run = i;
        while (run < length && t.plain[text[run]]) ++run;
        if (run > i && text[run - 1] == ' ' && (run == length || text[run] == NewLine)) --run;
        if (run > i) {
            out.append(reinterpret_cast<const char*>(text + i), run - i);
            i = run;
            continue;
        }
        const uint8_t b = text[i];
        // A sound code takes the two bytes after it as its id, whatever they
        // are, as the box scan does.
        if (b == SoundCode && i + 2 < length) {
            const uint32_t id = static_cast<uint32_t>(text[i + 1]) << 8 | text[i + 2];
            out += "{sound:";
            const uint32_t k = sound_index_of(id);
            if (k < SoundTable.count) {
                out += sound_notation_name(k);
            } else {
                append_hex(out, text[i + 1], 2);
                append_hex(out, text[i + 2], 2);
            }
            out += '}';
            i += 3;
            continue;
        }
        if (is_hidden_triple(b) && i + 2 < length && plain_argument(text[i + 1]) && plain_argument(text[i + 2])) {
            out += '{';
            append_hex(out, b, 2);
            out += ':';
            append_hex(out, text[i + 1], 2);
            append_hex(out, text[i + 2], 2);
            out += '}';
            i += 3;
            continue;
        }
        ++i;
        if (b == NewLine) {
            out += '\n';
        } else if (const std::string_view tag = byte_tag_name(b); !tag.empty()) {
            out += '{';
            out += tag;
            out += '}';
            // The next box starts on a line of its own; that break is no byte.
            if (is_box_end_code(b) && i < length && !is_box_end_code(text[i])) out += '\n';
        } else if (b == '{' || b == '}') {
            out += static_cast<char>(b);
            out += static_cast<char>(b);
        } else if (b == ' ' && (i == length || text[i] == NewLine)) {
            // A blank that ends a line is spelled out: editors strip them.
            out += "{x20}";
        } else if (b >= 0x20 && b <= 0x7E && b != 0x5C) {
            out += static_cast<char>(b);
        } else if (const uint32_t cp = font_code_point(b)) {
            append_utf8(out, cp);
        } else {
            out += "{x";
            append_hex(out, b, 2);
            out += '}';
        }
    }
}

std::string text_notation(const std::vector<uint8_t>& text) {
    std::string s;
    append_text_notation(s, text.data(), text.size());
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] Parsing one line
//-----------------------------------------------------------------------------

std::string quoted_input(std::string_view text) {
    size_t characters = 0, end = 0;
    for (; end < text.size(); ++end) {
        if ((static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) continue;
        if (characters == MaxQuotedInput) break;
        ++characters;
    }
    return end < text.size() ? std::string(text.substr(0, end)) + "..." : std::string(text);
}

// A tag as written, for an error message (long ones shortened).
static std::string quoted_tag(std::string_view content) {
    constexpr size_t MaxShown = 40;
    std::string s = "{";
    s += content.size() > MaxShown ? std::string(content.substr(0, MaxShown)) + "..." : std::string(content);
    return s + "}";
}

// Suggestions for a misspelt name: the known name nearest to what was
// written, counted in edits of one character (an insertion, a deletion, a
// change, or two neighbours swapped), ignoring case. Only a near name is
// offered: at most two edits, and fewer than half the longer name's length,
// so a tag of a letter or two never "means" another.
constexpr size_t MaxSuggestedEdits = 2;
constexpr size_t MaxComparedName = 64;   // longer words are no misspelt name

static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static size_t edit_distance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    // Three rows of the table: two rows back for a swap of neighbours.
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            size_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            current[j] = d;
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

// Keeps `name` as the suggestion when it is nearer than the best so far.
struct Suggestion {
    std::string_view written;
    std::string_view best;
    size_t distance = SIZE_MAX;

    void consider(std::string_view name) {
        if (written.size() > MaxComparedName) return;
        const size_t d = edit_distance(written, name);
        if (d < distance && d <= MaxSuggestedEdits && 2 * d < std::max(written.size(), name.size())) {
            distance = d;
            best = name;
        }
    }
};

// The names nearest to what was written, however far: an unknown name
// that no suggestion reaches still shows where to look, and which command
// lists them all.
constexpr size_t NearestNamesShown = 3;

static std::string nearest_names(std::string_view written, std::span<const std::string_view> names,
                                 std::string_view prefix) {
    std::vector<std::pair<size_t, size_t>> ranked;   // (distance, index): ties keep the table's order
    const std::string_view compared = written.substr(0, MaxComparedName);
    for (size_t k = 0; k < names.size(); ++k) ranked.push_back({edit_distance(compared, names[k]), k});
    const size_t shown = std::min(NearestNamesShown, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end());
    std::string out;
    for (size_t i = 0; i < shown; ++i)
        out += (i == 0 ? "{" : ", {") + std::string(prefix) + std::string(names[ranked[i].second]) + "}";
    return out;
}

static std::vector<std::string_view> tag_names() {
    std::vector<std::string_view> names;
    for (const ByteTag& b : byte_tags()) names.push_back(b.name);
    return names;
}

static std::vector<std::string_view> sound_names() {
    std::vector<std::string_view> names;
    for (uint32_t k = 0; k < SoundTable.count; ++k) names.push_back(sound_notation_name(k));
    return names;
}

// The id a sound tag names: four hex digits, or a name of the sound table
// without its leading blanks (case does not matter).
static bool sound_id_of(std::string_view what, uint32_t& id) {
    if (parse_hex_exact(what, 4, id)) return true;
    const uint32_t k = sound_index_of_name(what);
    if (k >= SoundTable.count) return false;
    id = SoundTable.ids[k];
    return true;
}

// What one tag stands for. Returns the bytes (1 or 3) or 0 with `error` set.
static size_t parse_tag(std::string_view content, uint8_t bytes[3], std::string& error) {
    if (byte_of_tag(content, bytes[0])) return 1;

    uint32_t v = 0;
    if (content.size() == 3 && (content[0] == 'x' || content[0] == 'X') && parse_hex_exact(content.substr(1), 2, v))
        return bytes[0] = static_cast<uint8_t>(v), 1;

    constexpr std::string_view SoundPrefix = "sound:";
    if (content.size() >= SoundPrefix.size() && equal_ignoring_case(content.substr(0, SoundPrefix.size()), SoundPrefix)) {
        const std::string_view what = content.substr(SoundPrefix.size());
        if (!sound_id_of(what, v)) {
            Suggestion near;
            near.written = trim(what);
            for (uint32_t k = 0; k < SoundTable.count; ++k) near.consider(sound_notation_name(k));
            error = "unknown sound '" + quoted_input(trim(what)) + "'";
            if (!near.best.empty()) error += "; did you mean {sound:" + std::string(near.best) + "}?";
            error += " (nearest: " + nearest_names(trim(what), sound_names(), "sound:") +
                     "; inktool names sounds lists them; or write its id as four hex digits)";
            return 0;
        }
        bytes[0] = SoundCode;
        bytes[1] = static_cast<uint8_t>(v >> 8);
        bytes[2] = static_cast<uint8_t>(v);
        return 3;
    }

    // {1B:XXXX}, {1C:..}, {1D:..}, {1F:..}: a hidden code and its two bytes.
    uint32_t code = 0;
    if (content.size() >= 3 && content[2] == ':' && parse_hex_exact(content.substr(0, 2), 2, code) &&
        is_hidden_triple(static_cast<uint8_t>(code))) {
        if (!parse_hex_exact(content.substr(3), 4, v)) {
            error = "the code " + quoted_tag(content) + " needs its two bytes as four hex digits";
            return 0;
        }
        bytes[0] = static_cast<uint8_t>(code);
        bytes[1] = static_cast<uint8_t>(v >> 8);
        bytes[2] = static_cast<uint8_t>(v);
        if (!plain_argument(bytes[1]) || !plain_argument(bytes[2])) {
            error = "the bytes of " + quoted_tag(content) +
                    " may not be a box end, 0xBF or 0x1E, which the editor reads as codes of their own; "
                    "write each byte as {xNN}";
            return 0;
        }
        return 3;
    }
    error = "unknown tag " + quoted_tag(content);
    Suggestion near;
    near.written = content;
    for (const ByteTag& b : byte_tags()) near.consider(b.name);
    if (!near.best.empty()) error += "; did you mean {" + std::string(near.best) + "}?";
    error += " (nearest: " + nearest_names(content, tag_names(), "") + "; inktool names tags lists them)";
    return 0;
}

static std::string character_error(uint32_t cp, std::string_view glyph) {
    std::string s = "character '" + std::string(glyph) + "' (U+" + hex_text(cp, 4) + ") is not in the game's font";
    if (cp == '\\') s = "'\\' is not in the game's font (byte 5C shows a yen sign: write \xC2\xA5)";
    if (const char* plain = folded_character(cp))
        s += std::string(" (--fold reads it as ") + (plain[0] == ' ' ? "a blank" : plain) + ")";
    return s;
}

// Parses one line. Sets `ended_with_box_end` when its last item is a box end.
static void parse_line(const NotationLine& line, std::vector<uint8_t>& out, std::vector<SourcePosition>* where,
                       ErrorList& errors, bool& ended_with_box_end, TextFolding* fold) {
    const NotationTables& t = notation_tables();
    const std::string_view s = line.text;
    SourcePosition at = line.start;
    ended_with_box_end = false;
    auto emit = [&](const uint8_t* bytes, size_t n, SourcePosition p) {
        for (size_t k = 0; k < n; ++k) out.push_back(bytes[k]);
        if (where)
            for (size_t k = 0; k < n; ++k) where->push_back(p);
    };

    size_t i = 0;
    while (i < s.size() && !errors.full()) {
        // A run of plain characters goes in at once; each is one column.
        size_t run = i;
        while (run < s.size() && t.plain[static_cast<uint8_t>(s[run])]) ++run;
        if (run > i) {
            out.insert(out.end(), s.begin() + static_cast<ptrdiff_t>(i), s.begin() + static_cast<ptrdiff_t>(run));
            if (where)
                for (size_t k = i; k < run; ++k, ++at.column) where->push_back(at);
            else
                at.column += static_cast<uint32_t>(run - i);
            i = run;
            ended_with_box_end = false;
            continue;
        }
        const char c = s[i];
        const SourcePosition here = at;
        bool box_end = false;
        if (c == '{' || c == '}') {
            if (i + 1 < s.size() && s[i + 1] == c) {
                const uint8_t b = static_cast<uint8_t>(c);
                emit(&b, 1, here);
                i += 2;
                at.column += 2;
            } else if (c == '}') {
                errors.add(here, "a '}' without its '{' (write '}}' for a brace)");
                i += 1;
                at.column += 1;
            } else {
                const size_t close = s.find('}', i + 1);
                const size_t next_open = s.find('{', i + 1);
                if (close == std::string_view::npos) {
                    errors.add(here, "a '{' without its '}' (write '{{' for a brace)");
                    ended_with_box_end = false;
                    return;
                }
                if (next_open < close) {
                    // Another tag opens before this one closes: this brace
                    // is the one left open, and reading goes on from there.
                    errors.add(here, "a '{' without its '}' (write '{{' for a brace)");
                    at.column += count_code_points(s, i, next_open);
                    i = next_open;
                    ended_with_box_end = false;
                    continue;
                }
                const std::string_view content = s.substr(i + 1, close - i - 1);
                uint8_t bytes[3];
                std::string error;
                const size_t n = parse_tag(content, bytes, error);
                if (n == 0) {
                    errors.add(here, error);
                } else {
                    emit(bytes, n, here);
                    box_end = n == 1 && is_box_end_code(bytes[0]);
                }
                at.column += count_code_points(s, i, close + 1);
                i = close + 1;
            }
        } else if (static_cast<uint8_t>(c) < 0x80) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (b >= 0x20 && b <= 0x7E && b != '\\') {
                emit(&b, 1, here);
            } else if (b == '\\') {
                errors.add(here, character_error('\\', "\\"));
            } else {
                errors.add(here, "control character U+" + hex_text(b, 4) +
                                     " is not in the game's font (write {x" + hex_text(b, 2) + "} for that byte)");
            }
            i += 1;
            at.column += 1;
        } else {
            uint32_t cp = 0;
            const size_t n = decode_utf8(s, i, cp);
            if (n == 0) {
                errors.add(here, "invalid UTF-8 (the script must be UTF-8 text)");
                i += 1;
            } else {
                const uint8_t b = font_byte_of(cp);
                const char* plain = fold && fold->on ? folded_character(cp) : nullptr;
                if (b != 0) {
                    emit(&b, 1, here);
                } else if (plain) {
                    emit(reinterpret_cast<const uint8_t*>(plain), std::strlen(plain), here);
                    fold->count += 1;
                } else {
                    errors.add(here, character_error(cp, s.substr(i, n)));
                }
                i += n;
            }
            at.column += 1;
        }
        ended_with_box_end = box_end;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Parsing lines and whole notations
//-----------------------------------------------------------------------------

bool parse_text_lines(const NotationLine* lines, size_t count, std::vector<uint8_t>& out,
                      std::vector<SourcePosition>* where, ErrorList& errors, TextFolding* fold) {
    const size_t errors_before = errors.errors.size();
    bool previous_ended_with_box_end = false;
    SourcePosition previous_end{};
    for (size_t k = 0; k < count && !errors.full(); ++k) {
        if (k > 0 && !previous_ended_with_box_end) {
            out.push_back(NewLine);
            if (where) where->push_back(previous_end);
        }
        parse_line(lines[k], out, where, errors, previous_ended_with_box_end, fold);
        previous_end = lines[k].start;
        previous_end.column += count_code_points(lines[k].text, 0, lines[k].text.size());
    }
    return errors.errors.size() == errors_before && !errors.overflowed;
}

// The notation's lines, each with the place of its first character.
static std::vector<NotationLine> notation_lines(std::string_view notation, SourcePosition origin) {
    std::vector<NotationLine> lines;
    SourcePosition at = origin;
    size_t from = 0;
    for (;;) {
        const size_t nl = notation.find('\n', from);
        const size_t to = nl == std::string_view::npos ? notation.size() : nl;
        lines.push_back({notation.substr(from, to - from), at});
        if (nl == std::string_view::npos) break;
        from = nl + 1;
        at.line += 1;
        at.column = 1;
    }
    return lines;
}

bool parse_text_notation(std::string_view notation, std::vector<uint8_t>& out, ErrorList& errors,
                         SourcePosition origin, std::vector<SourcePosition>* where, TextFolding* fold) {
    const std::vector<NotationLine> lines = notation_lines(notation, origin);
    return parse_text_lines(lines.data(), lines.size(), out, where, errors, fold);
}

bool parse_message_text(std::string_view notation, std::vector<uint8_t>& out, ErrorList& errors,
                        SourcePosition origin) {
    const std::vector<NotationLine> lines = notation_lines(notation, origin);
    std::vector<SourcePosition> where;
    const size_t first = out.size();
    if (!parse_text_lines(lines.data(), lines.size(), out, &where, errors)) return false;
    const std::vector<uint8_t> text(out.begin() + static_cast<ptrdiff_t>(first), out.end());
    return check_text_end(text, where, errors);
}

//-----------------------------------------------------------------------------
// [SECTION] The end of a text
//-----------------------------------------------------------------------------
// The editor's box scan walks a message one byte at a time, a sound code with
// its two bytes, and stops at a 0xBF it stands on or sees right after the
// byte it stands on. The text plus its final 0xBF must lead that walk to
// exactly that final byte.

bool text_ends_well(const std::vector<uint8_t>& text) {
    return scan_message_end(text.data(), 0, text.size(), true) == text.size();
}

bool check_text_end(const std::vector<uint8_t>& text, const std::vector<SourcePosition>& where, ErrorList& errors) {
    const size_t n = text.size();
    auto at = [&](size_t k) { return k < where.size() ? where[k] : SourcePosition{}; };
    const size_t end = scan_message_end(text.data(), 0, n, true);
    if (end == n) return true;
    if (end < n) {
        errors.add(at(end), "a byte BF here would end the message early (its end is implied after its last line)");
    } else {
        // Only a sound code two bytes before the end jumps over it: one right
        // before it stops at it.
        errors.add(at(n - 2), "this sound code lacks its second id byte: it would take the message's end (0xBF) "
                              "in as its id");
    }
    return false;
}
