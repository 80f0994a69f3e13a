// xliff_messages.cpp - the XLIFF 1.2 document of a message set, and its
// reading with expat into the entries po-import applies.
//
// Index
//   [SECTION] Writing XML
//   [SECTION] Export
//   [SECTION] Reading: the parser's callbacks
//   [SECTION] Reading
#include "xliff_messages.h"

#include <expat.h>

#include <algorithm>
#include <unordered_map>

#include "format/game.h"
#include "format/notation.h"
#include "format/text_layout.h"
#include "preview_names.h"
#include "store/text_fit.h"

const char XliffFontFamily[] = "Inkwright";

// The namespace of XLIFF 1.2; elements of another namespace are foreign.
static constexpr std::string_view XliffNamespace = "urn:oasis:names:tc:xliff:document:1.2";
static constexpr std::string_view XliffVersion = "1.2";
// The `from` of the note that carries a unit's base. XLIFF 1.2 leaves a
// note's `from` to the tool that writes it, and translate-toolkit (under
// Weblate, Pootle and others) keeps a unit's notes through a round trip,
// removing only those of the origin it writes itself ("translator").
static constexpr std::string_view XliffBaseNoteFrom = "inkwright-base";
// The lines of a box, the second number of the max-size flag.
static_assert(BoxLinesShown == 4, "the flags name the four lines a box shows");

//-----------------------------------------------------------------------------
// [SECTION] Writing XML
//-----------------------------------------------------------------------------
// Text and attribute values escaped so that a reader gets back the very
// characters: in an attribute also quotes, and the line breaks and tabs an
// XML reader would otherwise turn into blanks; a carriage return anywhere,
// which it would otherwise drop.

static void append_escaped(std::string& out, std::string_view s, bool attribute) {
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default: out += c;
        }
    }
}

static std::string escaped(std::string_view s, bool attribute) {
    std::string out;
    append_escaped(out, s, attribute);
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Export
//-----------------------------------------------------------------------------

std::vector<std::string> notation_tags(std::string_view s) {
    std::vector<std::string> tags;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '{' && s[i] != '}') continue;
        if (i + 1 < s.size() && s[i + 1] == s[i]) {   // "{{" or "}}": a brace
            ++i;
            continue;
        }
        if (s[i] == '}') continue;
        const size_t end = s.find('}', i + 1);
        if (end == std::string_view::npos) break;
        std::string tag(s.substr(i, end - i + 1));
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
        i = end;
    }
    return tags;
}

// A flag's argument in double quotes, with backslash escapes, as the
// platforms' flag syntax reads quoted values (tags hold ':' and blanks).
static std::string quoted_flag_value(std::string_view v) {
    std::string q = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string drawn_text_of_tag(std::string_view tag) {
    std::vector<uint8_t> bytes;
    ErrorList errors;
    if (!parse_text_notation(tag, bytes, errors)) return {};
    std::string drawn;
    for (TextWalker units{bytes.data(), 0, bytes.size(), Units::Drawing}; units.more(); units.next()) {
        const uint8_t b = units.byte();
        if (pen_advance(b) > 0) append_utf8(drawn, drawn_code_point(b));
    }
    return drawn;
}

std::string xliff_flags(uint32_t room, const std::vector<std::string>& tags) {
    std::string f = "max-size:" + std::to_string(room) + ":" + std::to_string(BoxLinesShown);
    f += ", font-family:" + std::string(XliffFontFamily);
    f += ", font-size:" + std::to_string(XliffFontPixels);
    if (!tags.empty()) {
        f += ", placeholders";
        for (const std::string& t : tags) f += ":" + quoted_flag_value(t);
        f += ", replacements";
        for (const std::string& t : tags) f += ":" + quoted_flag_value(t) + ":" + quoted_flag_value(drawn_text_of_tag(t));
    }
    return f;
}

// The header as po-export's comment gives it, then the preview's images.
static std::string unit_note(const PoEntry& e, const std::string& preview_name, uint32_t boxes) {
    std::string note = e.comments;
    while (!note.empty() && note.back() == '\n') note.pop_back();
    if (!preview_name.empty()) {
        note += "; preview:";
        for (uint32_t b = 0; b < boxes; ++b) note += " " + preview_image(preview_name, b);
    }
    return note;
}

static const char DocumentNote[] =
    "Message texts of Inkwright's message files, for translation. The id is the message id "
    "(with \" [N]\" for record N where records share an id). The texts use the notation of "
    "inktool's scripts: a line break is a new line in the box, {tags} stand for colours, box "
    "ends, sounds and other codes, and {{ and }} for braces. Keep the tags. maxwidth is the room "
    "of a line in pixels of the Inkwright font at 16 pixels (inktool font writes it).";

std::string make_xliff(const MessageSet& set, const std::vector<PoEntry>& entries, const std::string& version) {
    const std::vector<std::string> previews = preview_names(set);
    std::string x;
    x.reserve(entries.size() * 512);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<xliff version=\"1.2\" xmlns=\"" + std::string(XliffNamespace) + "\">\n";
    x += "  <file original=\"" + std::string(DataFileName) +
         "\" datatype=\"plaintext\" source-language=\"en\">\n";
    x += "    <header>\n";
    x += "      <tool tool-id=\"inktool\" tool-name=\"inktool\" tool-version=\"" + escaped(version, true) + "\"/>\n";
    x += "      <note>" + escaped(DocumentNote, false) + "</note>\n";
    x += "    </header>\n";
    x += "    <body>\n";
    for (const PoEntry& e : entries) {
        const ScriptRecord& r = set.records[e.record];
        const std::string id = escaped(e.context, true);
        x += "      <trans-unit id=\"" + id + "\" resname=\"" + id + "\" maxwidth=\"" +
             std::to_string(line_room(r.header)) + "\" size-unit=\"pixel\" weblate-flags=\"" +
             escaped(xliff_flags(line_room(r.header), notation_tags(e.source)), true) + "\" xml:space=\"preserve\">\n";
        x += "        <source>";
        append_escaped(x, e.source, false);
        x += "</source>\n";
        if (!e.translation.empty()) {
            x += "        <target state=\"translated\">";
            append_escaped(x, e.translation, false);
            x += "</target>\n";
        }
        const uint32_t boxes = static_cast<uint32_t>(split_boxes(r.text).size());
        x += "        <note>" + escaped(unit_note(e, previews[e.record], boxes), false) + "</note>\n";
        x += "        <note from=\"" + std::string(XliffBaseNoteFrom) + "\">" + base_text(e.base) + "</note>\n";
        x += "      </trans-unit>\n";
    }
    x += "    </body>\n  </file>\n</xliff>\n";
    return x;
}

//-----------------------------------------------------------------------------
// [SECTION] Reading: the parser's callbacks
//-----------------------------------------------------------------------------
// expat reports names as "NAMESPACE NAME" (the separator a blank, which no
// URI or name holds). The reader keeps the depth of every element, the
// open trans-unit and whether its source or target text is being read.
// Every fault stops the parser: the first one is reported, with its line.

namespace {

constexpr char NamespaceSeparator = ' ';
// The bytes handed to expat at a time (its length argument is an int).
constexpr size_t ParseChunk = size_t{1} << 20;

enum class TextOf : uint8_t { None, Source, Target, Base };

struct Reader {
    XML_Parser parser = nullptr;
    XliffRead& out;
    bool root_seen = false;
    bool stopped = false;          // a fault of ours stopped the parser
    uint32_t depth = 0;            // elements open
    uint32_t unit_depth = 0;       // depth of the open trans-unit; 0 none
    TextOf text = TextOf::None;
    PoInput unit;
    bool has_target = false;
    bool ready = false;            // the target is marked translated
    std::string base;              // the text of the unit's base note
    std::unordered_map<std::string, uint32_t> ids;   // unit id -> its line

    Reader(XML_Parser p, XliffRead& o) : parser(p), out(o) {}

    uint32_t line() const { return static_cast<uint32_t>(XML_GetCurrentLineNumber(parser)); }

    void fail(std::string what) {
        if (stopped) return;
        out.errors.push_back({PoError, line(), std::move(what)});
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

// The local name of an element of XLIFF's namespace (or of none); empty
// for a foreign one.
std::string_view xliff_name(const XML_Char* full) {
    const std::string_view name = full;
    const size_t sep = name.rfind(NamespaceSeparator);
    if (sep == std::string_view::npos) return name;
    return name.substr(0, sep) == XliffNamespace ? name.substr(sep + 1) : std::string_view{};
}

// An attribute without a namespace, or nullptr.
const XML_Char* attribute(const XML_Char** atts, std::string_view name) {
    for (size_t k = 0; atts[k]; k += 2)
        if (name == atts[k]) return atts[k + 1];
    return nullptr;
}

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool translated_state(const XML_Char* state) {
    if (!state) return false;
    const std::string_view s = state;
    return s == "translated" || s == "final" || s == "signed-off";
}

void XMLCALL on_start(void* user, const XML_Char* full_name, const XML_Char** atts) {
    Reader& r = *static_cast<Reader*>(user);
    if (r.stopped) return;
    r.depth += 1;
    const std::string_view name = xliff_name(full_name);
    if (r.depth == 1) {
        r.root_seen = true;
        if (name != "xliff") return r.fail("not an XLIFF document: the root element is <" + std::string(full_name) + ">");
        const XML_Char* version = attribute(atts, "version");
        if (!version || version != XliffVersion)
            return r.fail("XLIFF version " + (version ? "\"" + quoted_input(version) + "\"" : "(none)") +
                          "; inktool reads XLIFF 1.2");
        return;
    }
    if (r.text != TextOf::None)
        return r.fail("markup <" + std::string(name.empty() ? full_name : name) + "> in a " +
                      (r.text == TextOf::Source ? "source" : r.text == TextOf::Target ? "target" : "base note") +
                      "; the texts hold plain text, with {tags} for codes");
    if (name == "trans-unit") {
        if (r.unit_depth != 0) return r.fail("a trans-unit inside another");
        const XML_Char* id = attribute(atts, "id");
        if (!id || !*id) return r.fail("a trans-unit without an id");
        r.unit_depth = r.depth;
        r.unit = PoInput{};
        r.unit.has_context = true;
        r.unit.context = id;
        r.unit.line = r.line();
        r.has_target = false;
        r.base.clear();
        const XML_Char* approved = attribute(atts, "approved");
        r.ready = approved && std::string_view(approved) == "yes";
        return;
    }
    if (r.unit_depth == 0 || r.depth != r.unit_depth + 1) return;   // alt-trans and others keep their texts
    if (name == "source") {
        r.text = TextOf::Source;
    } else if (name == "target") {
        if (r.has_target) return r.fail("a second target in trans-unit \"" + quoted_input(r.unit.context) + "\"");
        r.text = TextOf::Target;
        r.has_target = true;
        r.ready = r.ready || translated_state(attribute(atts, "state"));
    } else if (name == "note") {
        const XML_Char* from = attribute(atts, "from");
        if (!from || from != XliffBaseNoteFrom) return;
        if (r.unit.has_base)
            return r.fail("a second base note in trans-unit \"" + quoted_input(r.unit.context) + "\"");
        r.text = TextOf::Base;
    }
}

void XMLCALL on_end(void* user, const XML_Char*) {
    Reader& r = *static_cast<Reader*>(user);
    if (r.stopped) return;
    if (r.text != TextOf::None && r.depth == r.unit_depth + 1) {
        // A base that is not one is refused rather than passed over: the
        // unit would otherwise be imported with no eye on the folder's
        // changes since the export.
        if (r.text == TextOf::Base) {
            r.text = TextOf::None;
            std::string_view digits = r.base;   // blanks a re-indenting tool may add around it
            while (!digits.empty() && is_xml_blank(digits.front())) digits.remove_prefix(1);
            while (!digits.empty() && is_xml_blank(digits.back())) digits.remove_suffix(1);
            if (!parse_base(digits, r.unit.base))
                return r.fail("the base note of trans-unit \"" + quoted_input(r.unit.context) + "\" is \"" +
                              quoted_input(r.base) + "\", not eight hex digits as xliff-export writes it");
            r.unit.has_base = true;
        }
        r.text = TextOf::None;
    }
    if (r.depth == r.unit_depth) {
        r.unit_depth = 0;
        const auto [at, first] = r.ids.try_emplace(r.unit.context, r.unit.line);
        if (!first)
            return r.fail("a second trans-unit with the id \"" + quoted_input(r.unit.context) + "\" (the first is at line " +
                          std::to_string(at->second) + ")");
        // A target that is there but not marked translated is skipped, as
        // po-import skips a fuzzy entry.
        r.unit.fuzzy = r.has_target && !r.ready;
        r.out.entries.push_back(std::move(r.unit));
    }
    r.depth -= 1;
}

void XMLCALL on_text(void* user, const XML_Char* s, int length) {
    Reader& r = *static_cast<Reader*>(user);
    if (r.stopped || r.text == TextOf::None || length <= 0) return;
    const std::string_view text(s, static_cast<size_t>(length));
    if (r.text == TextOf::Source) {
        r.unit.source += text;
        return;
    }
    if (r.text == TextOf::Base) {
        r.base += text;
        return;
    }
    const uint32_t line = r.line();
    if (r.unit.translation_lines.empty() || r.unit.translation_lines.back().line != line)
        r.unit.translation_lines.push_back({line, r.unit.translation.size()});
    r.unit.translation += text;
}

// XLIFF needs no document type; refusing it refuses every entity the file
// could declare (and so every expansion of one beyond the file's size).
void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Reader*>(user)->fail("a DOCTYPE; an XLIFF file has none");
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------

XliffRead read_xliff(std::string_view document) {
    XliffRead result;
    XML_Parser parser = XML_ParserCreateNS(nullptr, NamespaceSeparator);
    if (!parser) {
        result.errors.push_back({PoError, 0, "out of memory for the XML parser"});
        return result;
    }
    Reader r(parser, result);
    XML_SetUserData(parser, &r);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype);

    size_t at = 0;
    bool ok = true;
    do {
        const size_t n = std::min(ParseChunk, document.size() - at);
        const bool last = at + n == document.size();
        ok = XML_Parse(parser, document.data() + at, static_cast<int>(n), last) == XML_STATUS_OK;
        at += n;
    } while (ok && at < document.size());
    if (!ok && !r.stopped)
        result.errors.push_back({PoError, static_cast<uint32_t>(XML_GetCurrentLineNumber(parser)),
                                 std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser))});
    else if (ok && !r.root_seen)
        result.errors.push_back({PoError, 0, "not an XLIFF document: no element"});
    XML_ParserFree(parser);
    if (!result.errors.empty()) result.entries.clear();
    return result;
}
