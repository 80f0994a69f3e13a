// notation.cpp - the tags, the font's characters, the folded characters and
// the sound names of the text notation.
#include "notation.h"

#include <array>

#include "message_format.h"
#include "tables.h"

// Box ends are named by their code, except the one Add Box writes, which is
// the plain {box}. The controller pictures carry the button's name.
static const ByteTag ByteTags[] = {
    {ColourCodeDefault, "default"}, {ColourCodeDefault + 1, "red"}, {ColourCodeDefault + 2, "green"},
    {ColourCodeDefault + 3, "blue"}, {ColourCodeDefault + 4, "yellow"}, {ColourCodeDefault + 5, "cyan"},
    {ColourCodeDefault + 6, "magenta"}, {ColourCodeDefault + 7, "silver"}, {ColourCodeLast, "orange"},
    {DrawStopCode, "stop"},
    {BoxEndCodes[0], "box:10"}, {AddedBoxEnd, "box"}, {BoxEndCodes[2], "box:13"}, {BoxEndCodes[3], "box:15"},
    {BoxEndCodes[4], "box:19"},
    {FaceGlyph, "face"},
    {0xB0, "A"},       {0xB1, "B"},      {0xB2, "C"},       {0xB3, "L"},       {0xB4, "R"},
    {0xB5, "Z"},       {0xB6, "C-up"},   {0xB7, "C-down"},  {0xB8, "C-left"},  {0xB9, "C-right"},
    {0xBB, "stick"},
};
static_assert(ColourCodeDefault + 8 == ColourCodeLast, "one tag per colour code");
static_assert(BoxEndCodes[1] == AddedBoxEnd, "{box} is the Add Box code");
// Accepted when reading, never written: the Add Box code by its number too.
static const ByteTag ByteTagAliases[] = {{AddedBoxEnd, "box:12"}};

// Byte 0x5C is drawn as a yen sign, so a backslash has no byte at all.
static const FontCharacter FontCharacters[] = {
    {0x5C, 0x00A5},  // ¥
    {0x7F, 0x00BA},  // º
    {0x80, 0x00C0}, {0x81, 0x00C1}, {0x82, 0x00C2}, {0x83, 0x00C4}, {0x84, 0x00C7}, {0x85, 0x00C8},
    {0x86, 0x00C9}, {0x87, 0x00CA}, {0x88, 0x00CB}, {0x89, 0x00CC}, {0x8A, 0x00CD}, {0x8B, 0x00CE},
    {0x8C, 0x00CF}, {0x8D, 0x00D1}, {0x8E, 0x00D2}, {0x8F, 0x00D3}, {0x90, 0x00D4}, {0x91, 0x00D6},
    {0x92, 0x00D9}, {0x93, 0x00DA}, {0x94, 0x00DB}, {0x95, 0x00DC}, {0x96, 0x00DF}, {0x97, 0x00E0},
    {0x98, 0x00E1}, {0x99, 0x00E2}, {0x9A, 0x00E4}, {0x9B, 0x00E7}, {0x9C, 0x00E8}, {0x9D, 0x00E9},
    {0x9E, 0x00EA}, {0x9F, 0x00EB}, {0xA0, 0x00EC}, {0xA1, 0x00ED}, {0xA2, 0x00EE}, {0xA3, 0x00EF},
    {0xA4, 0x00F1}, {0xA5, 0x00F2}, {0xA6, 0x00F3}, {0xA7, 0x00F4}, {0xA8, 0x00F6}, {0xA9, 0x00F9},
    {0xAA, 0x00FA}, {0xAB, 0x00FB}, {0xAC, 0x00FC}, {0xAD, 0x00A1}, {0xAE, 0x00BF}, {0xAF, 0x00AA},
    {0xBA, 0x25BC},  // ▼, the green triangle
};

// A typographic character and the plain ones the font has for it.
struct Folding {
    uint32_t code_point;
    const char* plain;
};
static const Folding Foldings[] = {
    {0x2018, "'"}, {0x2019, "'"}, {0x201C, "\""}, {0x201D, "\""},
    {0x2026, "..."}, {0x2013, "-"}, {0x2014, "-"}, {0x00A0, " "},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::span<const ByteTag> byte_tags() { return ByteTags; }
std::span<const ByteTag> byte_tag_aliases() { return ByteTagAliases; }
std::span<const FontCharacter> font_characters() { return FontCharacters; }

// Byte to tag name and to code point, built once from the lists above: the
// writer asks for every byte it writes.
struct ByteNames {
    std::array<std::string_view, 256> tag{};
    std::array<uint32_t, 256> code_point{};
};
static const ByteNames& byte_names() {
    static const ByteNames names = [] {
        ByteNames n;
        for (const ByteTag& b : ByteTags) n.tag[b.byte] = b.name;
        for (const FontCharacter& c : FontCharacters) n.code_point[c.byte] = c.code_point;
        return n;
    }();
    return names;
}

std::string_view byte_tag_name(uint8_t byte) { return byte_names().tag[byte]; }

bool byte_of_tag(std::string_view name, uint8_t& byte) {
    for (const ByteTag& b : ByteTags)
        if (equal_ignoring_case(name, b.name)) return byte = b.byte, true;
    for (const ByteTag& b : ByteTagAliases)
        if (equal_ignoring_case(name, b.name)) return byte = b.byte, true;
    return false;
}

uint8_t font_byte_of(uint32_t code_point) {
    for (const FontCharacter& f : FontCharacters)
        if (f.code_point == code_point) return f.byte;
    return 0;
}

uint32_t font_code_point(uint8_t byte) { return byte_names().code_point[byte]; }

uint32_t drawn_code_point(uint8_t byte) {
    if (const uint32_t cp = font_code_point(byte); cp != 0) return cp;
    if (byte >= 0x20 && byte < 0x7F) return byte;
    if (byte == FaceGlyph || glyph_width(byte) != 0) return PictureCodePointBase + byte;
    return 0;
}

const char* folded_character(uint32_t code_point) {
    for (const Folding& f : Foldings)
        if (f.code_point == code_point) return f.plain;
    return nullptr;
}

static std::string_view without_blanks(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

std::string_view sound_notation_name(uint32_t index) {
    if (index > SoundCount) return {};
    std::string_view name = SoundTable.names[index];
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return name;
}

uint32_t sound_index_of_name(std::string_view name) {
    name = without_blanks(name);
    for (uint32_t k = 0; k < SoundTable.count; ++k)
        if (equal_ignoring_case(sound_notation_name(k), name)) return k;
    return SoundCount;
}
