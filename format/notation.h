// notation.h - the names of the text notation that inktool's scripts and PO
// files write message texts in: the tag of every byte that has a name (the
// colours, the box ends, the controller buttons ...), the Unicode character
// of every font byte outside plain ASCII, the typographic characters that
// fold to plain ones, and the sound effects by name. Pure data and lookups:
// the reader and the writer of the notation live with the script (store/).
//
// Invariants: every tag names one byte and every byte has at most one tag
// that the writer uses (an alias is only read); names compare ignoring the
// case of ASCII letters; no lookup reads past the tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Whether two names are the same but for the case of ASCII letters, as the
// notation compares every name it reads.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The tag of a single byte, written in braces: {red}, {box}, {C-up}.
struct ByteTag {
    uint8_t byte;
    std::string_view name;
};
// The tags the writer uses, one per byte.
std::span<const ByteTag> byte_tags();
// Tags that are read but never written.
std::span<const ByteTag> byte_tag_aliases();
// The tag written for `byte`, or an empty view when it has none.
std::string_view byte_tag_name(uint8_t byte);
// The byte a tag (or an alias) names, ignoring case; false when none does.
bool byte_of_tag(std::string_view name, uint8_t& byte);

// A font byte and the Unicode character that shows the same letter or sign.
struct FontCharacter {
    uint8_t byte;
    uint32_t code_point;
};
std::span<const FontCharacter> font_characters();
// The byte with which the font draws a character outside plain ASCII (é,
// ñ, ¿, ¥ for 0x5C ...); 0 when the font has none. The script notation and
// the editor's typed keys both read characters through it.
uint8_t font_byte_of(uint32_t code_point);
// The character a font byte outside plain ASCII is written as; 0 for none.
uint32_t font_code_point(uint8_t byte);

// The controller and face pictures have no character of their own: a font
// made of the font image (inktool font) puts them in Unicode's Private Use
// Area, at this base plus their byte (U+E0B0 for the A button, U+E016 the
// face). tools/make_font.py reads the base from here.
constexpr uint32_t PictureCodePointBase = 0xE000;
// The character that such a font draws a byte's glyph with: printable ASCII
// for its own bytes (but 0x5C), the font's letters and signs, the pictures in
// the Private Use Area; 0 for a byte that draws no glyph.
uint32_t drawn_code_point(uint8_t byte);

// The characters that word processors and PO editors put in for plain ones,
// which the font lacks: ’ ‘ “ ” … – — and the no-break space. The plain
// characters a typographic one folds to; nullptr for any other.
const char* folded_character(uint32_t code_point);

// A sound of the sound table as the notation names it: without the blanks
// that centre it in the Box Options panel.
std::string_view sound_notation_name(uint32_t index);
// The index of the sound with that name (case does not matter, blanks
// around it neither), or SoundCount.
uint32_t sound_index_of_name(std::string_view name);
