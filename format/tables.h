// tables.h - the fixed tables of the text renderer and the panels: the nine
// text colours, icon number to icon-strip cell, the sound effects, the
// proportional widths of the font, the box types and the names of the box
// types and positions. Plain data, no SDL.
#pragma once

#include <cstdint>

#include "message_format.h"

constexpr int ColourCount = 9;
extern const uint32_t ColourTable[ColourCount];   // 0xRRGGBB

constexpr uint8_t NoIconCell = 255;               // IconMap value: no picture
constexpr int IconStripCells = 129;               // cell 128 reads "No Icon"
constexpr int IconCellSize = 40;
extern const uint8_t IconMap[256];

constexpr uint32_t SoundCount = 51;               // index 51 means No Sound
struct SoundTableData {
    uint32_t count;
    const char* names[SoundCount + 1];            // leading blanks included
    uint32_t ids[SoundCount];
};
extern const SoundTableData SoundTable;
// Index of the first sound whose id matches, or SoundCount.
uint32_t sound_index_of(uint32_t id);

// Advance width in pixels of a byte 0x20..0xBB (0 outside that range).
constexpr uint8_t FirstGlyphByte = 0x20;
constexpr uint8_t LastGlyphByte = 0xBB;
extern const uint8_t CharWidth[LastGlyphByte - FirstGlyphByte + 1];
uint8_t glyph_width(uint8_t byte);

// The sixteen box types (the low four bits of the header's first byte): the
// tile drawn behind the box, the word of the Box Options list that reads as
// the type, and whether the box is light, so that its text starts (and
// returns to) black. Types without a tile show no box.
enum class TypeWord : uint8_t { Black, Sign, Blue, Red, Staff, Paper, FaintBlue, Varies, None };
constexpr int BoxTypeCount = 16;
constexpr int16_t NoBoxTile = 3200;               // past the tiles: nothing drawn
struct BoxTypeInfo {
    int16_t tile_offset;                          // x in the box backgrounds image
    TypeWord word;
    bool light_box;
};
extern const BoxTypeInfo BoxTypes[BoxTypeCount];
// A value that is no box type (above 15) has no tile, reads "None" and keeps
// white text.
const BoxTypeInfo& box_type_info(uint8_t box_type);

// The words of the Box Options panel's Message Type list, in the list's
// order, and the box type each chooses. The same names stand for the types
// in scripts and PO files. Types 7, 10, 11, 12, 14 and 15 share a picture
// with a named type and so have no name of their own.
struct BoxTypeName {
    uint8_t type;
    const char* name;
};
constexpr int BoxTypeNameCount = 10;
// Six words on the list's first line, four on its second.
inline constexpr BoxTypeName BoxTypeNames[BoxTypeNameCount] = {
    {0, "Black"}, {1, "Sign"},   {8, "Blue"}, {9, "Red"},  {3, "Staff"}, {13, "Paper"},
    {2, "Faint Blue"}, {6, "Varies"}, {4, "None"}, {5, "None (black text)"},
};
// The name of a box type (the header's whole first byte), or nullptr.
const char* box_type_name(uint8_t header_byte0);

// The words of the Message Location list, in its order, and the header's
// position byte each chooses.
struct BoxPositionName {
    uint8_t position;
    const char* name;
};
constexpr int BoxPositionNameCount = 3;
inline constexpr BoxPositionName BoxPositionNames[BoxPositionNameCount] = {
    {BoxPositionBottom, "Bottom"},
    {BoxPositionCenter, "Center"},
    {BoxPositionTop, "Top"},
};
// The name of a position byte, or nullptr.
const char* box_position_name(uint8_t position);
