// tables.h - the fixed tables of the text renderer and the panels: the nine
// text colours, icon number to icon-strip cell, the sound effects, and the
// proportional widths of the font. Plain data, no SDL.
#pragma once

#include <cstdint>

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
