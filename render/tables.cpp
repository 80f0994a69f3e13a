// tables.cpp - ColourTable, IconMap, SoundTable and the glyph widths.
// (first version: to be filled in)
#include "tables.h"

const uint32_t ColourTable[ColourCount] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                           0x00FFFF, 0xFF00FF, 0xBABABA, 0xFF7F00};
const uint8_t IconMap[256] = {};
const SoundTableData SoundTable = {SoundCount, {}, {}};
const uint8_t CharWidth[LastGlyphByte - FirstGlyphByte + 1] = {};

uint32_t sound_index_of(uint32_t) { return SoundCount; }
uint8_t glyph_width(uint8_t) { return 0; }
