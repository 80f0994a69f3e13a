// tables_test.cpp - spot checks of the fixed tables against the game's data.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render/tables.h"

namespace {

// Checks the renderer's fixed tables against expected values: the icon map from icon byte to
// picture cell, the sound table's names and ids and its lookup, the proportional glyph widths, and
// the colour table. Each test reads one table through its header and compares exact values, or a
// property such as distinct ids. leading_blanks counts a name's leading spaces with
// find_first_not_of; a name of only blanks would give npos.
size_t leading_blanks(const char* s) {
    const std::string name = s;
    return name.find_first_not_of(' ');
}

// IconMap is indexed by every byte 0..255; different bytes may share one cell, as 0x59 and 0x5B
// both give 19.
TEST(IconMap, SpotChecks) {
    EXPECT_EQ(IconMap[0x00], NoIconCell);   // icon byte 0 shows no picture
    EXPECT_EQ(IconMap[0x01], 119);
    EXPECT_EQ(IconMap[0x03], 121);
    EXPECT_EQ(IconMap[0x06], 121);          // shares its cell with 0x03
    EXPECT_EQ(IconMap[0x1E], 1);
    EXPECT_EQ(IconMap[0x4C], 0);
    EXPECT_EQ(IconMap[0x59], 19);
    EXPECT_EQ(IconMap[0x5B], 19);
    EXPECT_EQ(IconMap[0xB3], 49);
    EXPECT_EQ(IconMap[0xB9], 49);
    EXPECT_EQ(IconMap[0xBA], NoIconCell);
    EXPECT_EQ(IconMap[0xDC], 98);
    EXPECT_EQ(IconMap[0xF0], 118);
    EXPECT_EQ(IconMap[0xF1], NoIconCell);
    EXPECT_EQ(IconMap[0xFE], NoIconCell);
    EXPECT_EQ(IconMap[0xFF], NoIconCell);
}

TEST(IconMap, UsesEveryPictureCellAndNeverNoIcon) {
    std::set<int> cells;
    for (int icon = 0; icon < 256; icon++)
        if (IconMap[icon] != NoIconCell) cells.insert(IconMap[icon]);
    // 128 distinct cells whose smallest is 0 and largest is 127 means every cell from 0 to 127 is
    // reached by some icon byte.
    EXPECT_EQ(cells.size(), 128u);
    EXPECT_EQ(*cells.begin(), 0);
    EXPECT_EQ(*cells.rbegin(), 127);       // cell 128 ("No Icon") is the panel's
}

TEST(SoundTable, NamesKeepTheirLeadingBlanks) {
    // Names are read at indices 0 through SoundCount inclusive, and the case at index 51 is "No
    // Sound".
    ASSERT_EQ(SoundTable.count, 51u);
    struct Case { uint32_t index; size_t blanks; const char* text; };
    const Case cases[] = {
        {0, 1, "\"No better than usual\" Dog Bark"},
        {3, 12, "Dog Growl"},
        {18, 8, "Jim's \"Heh\" Sound"},
        {21, 0, "Anju's Grandmother's Curious Sound"},
        {27, 0, "Observatory Guy's Extended Laughter"},
        {46, 5, "Tingle's Kooloo-Limpah!"},
        {50, 5, "Gorman's \"Bah!\" Sound"},
        {51, 13, "No Sound"},
    };
    // Each name is split at its blanks: for index 3, twelve spaces and then exactly "Dog Growl".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const char* name = SoundTable.names[c.index];
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(leading_blanks(name), c.blanks);
        EXPECT_EQ(std::string(name + c.blanks), c.text);
    }
    for (uint32_t i = 0; i <= SoundCount; i++) EXPECT_NE(SoundTable.names[i], nullptr) << i;
}

TEST(SoundTable, IdsAreDistinctAndInOrderOfTheGame) {
    EXPECT_EQ(SoundTable.ids[0], 0x28D8u);
    EXPECT_EQ(SoundTable.ids[8], 0x388Bu);
    EXPECT_EQ(SoundTable.ids[18], 0x6903u);
    EXPECT_EQ(SoundTable.ids[50], 0x6980u);
    std::set<uint32_t> ids(SoundTable.ids, SoundTable.ids + SoundCount);
    // The set has as many entries as the array only when no id repeats.
    EXPECT_EQ(ids.size(), SoundCount);
}

TEST(SoundTable, LookUp) {
    struct Case { uint32_t id; uint32_t index; };
    // Unknown ids give SoundCount, and so do 0 and 0x16903, whose low 16 bits match entry 18.
    const Case cases[] = {
        {0x6903, 18}, {0x28D8, 0}, {0x6980, 50}, {0x3881, 2},
        {0x1234, SoundCount}, {0x0000, SoundCount}, {0x16903, SoundCount},
    };
    for (const Case& c : cases) EXPECT_EQ(sound_index_of(c.id), c.index) << std::hex << c.id;
}

TEST(GlyphWidth, Examples) {
    struct Case { uint8_t byte; uint8_t width; };
    const Case cases[] = {
        {' ', 7}, {'i', 3}, {'l', 3}, {'m', 11}, {'W', 14}, {'A', 11}, {'B', 8},
        {'E', 7}, {'F', 7}, {'J', 7}, {'L', 7}, {'P', 7}, {'T', 7},
        {'\'', 2}, {'%', 13}, {'[', 4}, {0x5C, 9}, {0x7F, 6}, {0xAD, 7}, {0xAE, 10}, {0xAF, 6},
        // bytes without a glyph have no proportional width
        {0x1F, 0}, {0x16, 0}, {0xBC, 0}, {0xD3, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_width(c.byte), c.width) << std::hex << int(c.byte);
    // Every byte from 0xB0 to 0xBB is 13 wide.
    for (int b = 0xB0; b <= 0xBB; b++) EXPECT_EQ(glyph_width(static_cast<uint8_t>(b)), 13) << b;
}

TEST(ColourTable, NineColours) {
    const uint32_t expected[ColourCount] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                            0x00FFFF, 0xFF00FF, 0xBABABA, 0xFF7F00};
    // The colours are compared in table order, as 0xRRGGBB values.
    for (int i = 0; i < ColourCount; i++) EXPECT_EQ(ColourTable[i], expected[i]) << i;
}

}  // namespace
