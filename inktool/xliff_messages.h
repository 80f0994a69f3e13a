// xliff_messages.h - the message set as an XLIFF 1.2 file for translation
// platforms: the document xliff-export writes (one trans-unit per PO entry,
// with the room of its lines in pixels for a platform's size check), and
// the reader xliff-import uses, which hands the units over as the entries
// po-import checks and applies (po_messages.h), so both imports keep one
// set of checks. The file is parsed with expat; nothing here writes files.
//
// Index
//   [SECTION] Export
//   [SECTION] Reading
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "po_messages.h"
#include "store/script.h"

//-----------------------------------------------------------------------------
// [SECTION] Export
//-----------------------------------------------------------------------------
// Every unit: id and resname the entry's context (the message id, with
// " [N]" where records share it), source the text in the script notation,
// target the translation where there is one (state "translated"),
// maxwidth the room of a line in pixels by the fit rule and size-unit
// "pixel", and weblate-flags for the platforms that read them: max-size of
// that width and the four lines a box shows, the font's family and its
// pixel size, and the message's own tags as placeholders and replacements
// (xliff_flags). A note gives the
// header (as po-export's comment) and the names of inktool preview's images;
// a second, <note from="inkwright-base">, the message's base (eight hex
// digits, as po-export's "#. base:" comment), for xliff-import to see what
// changed in the folder since.

// The family name of the font `inktool font` writes, and the pixel size at
// which its advance widths are the fit rule's widths (one font pixel a
// screen pixel: a glyph cell is 16 pixels, the font's em).
extern const char XliffFontFamily[];   // "Inkwright"
constexpr int XliffFontPixels = 16;

// The distinct tags of a text in the notation, in order of first use: "{red}",
// "{box}"... ("{{" and "}}" are braces, no tag).
std::vector<std::string> notation_tags(std::string_view notation);

// What the font draws for a tag, as a platform's size check is to measure
// it: the characters of its glyphs (inktool font's: a controller picture in
// the Private Use Area), nothing for a code that draws nothing (a colour, a
// sound, a box end: the notation breaks the line after a box end itself).
std::string drawn_text_of_tag(std::string_view tag);

// The weblate-flags value of a unit: max-size of the room in pixels and the
// four lines of a box, the font, and the message's tags as placeholders
// (a lost or extra tag is flagged) and as replacements by what they draw
// (so the size check measures a line as the fit rule does).
std::string xliff_flags(uint32_t room, const std::vector<std::string>& tags);

// The whole document for `entries` of `set` (the set whose headers give the
// room and the note; the records the entries name).
std::string make_xliff(const MessageSet& set, const std::vector<PoEntry>& entries, const std::string& version);

//-----------------------------------------------------------------------------
// [SECTION] Reading
//-----------------------------------------------------------------------------
// A unit read becomes a PoInput: context its id, source and translation its
// texts, `fuzzy` set for a target that is not marked translated (states
// "translated", "final", "signed-off", or approved="yes"), `line` the line
// of its trans-unit and translation_lines where the target's text stands,
// has_base and base from its base note (a file without them imports as
// before, unjudged).
// The document must be XLIFF 1.2 (the root <xliff version="1.2">); a
// DOCTYPE, a unit without id or with the id of one before it, markup inside
// a source, target or base note, a base note twice in a unit or that is not
// eight hex digits, and any fault of the XML itself are errors, with the
// line they are on. Memory: the entries hold at most the file's text.

struct XliffRead {
    std::vector<PoInput> entries;
    std::vector<PoDiagnostic> errors;   // empty: read whole
};

// The document's bytes; never throws, stops at the first XML fault.
XliffRead read_xliff(std::string_view document);
