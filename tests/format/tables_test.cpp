// tables_test.cpp - spot checks of the fixed tables against the game's data.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "format/tables.h"

namespace {

// Returns the index of the first character that is not a blank, which is the count of leading
// blanks: for twelve blanks before "Dog Growl" that is 12. A name of blanks only, or an empty one,
// gives std::string::npos.
size_t leading_blanks(const char* s) {
    const std::string name = s;
    return name.find_first_not_of(' ');
}

// Each line pins one icon byte to its picture cell. Several bytes share a cell (0x03 and 0x06,
// 0x59 and 0x5B, 0xB3 and 0xB9), and bytes with no picture, such as 0x00, 0xBA, 0xF1, 0xFE and
// 0xFF, give NoIconCell.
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

// Collects the distinct cells of all 256 icon bytes, leaving out NoIconCell. 128 distinct values
// whose least is 0 and greatest is 127 can only be every cell from 0 to 127, so no picture cell
// goes unused and none lies outside that range.
TEST(IconMap, UsesEveryPictureCellAndNeverNoIcon) {
    std::set<int> cells;
    for (int icon = 0; icon < 256; icon++)
        if (IconMap[icon] != NoIconCell) cells.insert(IconMap[icon]);
    EXPECT_EQ(cells.size(), 128u);
    EXPECT_EQ(*cells.begin(), 0);
    EXPECT_EQ(*cells.rbegin(), 127);       // cell 128 ("No Icon") is the panel's
}

TEST(SoundTable, NamesKeepTheirLeadingBlanks) {
    // The table holds count names and one slot more: the loops below also read the slot at index
    // 51, which is No Sound's.
    ASSERT_EQ(SoundTable.count, 51u);
    struct Case { uint32_t index; size_t blanks; const char* text; };
    const Case cases[] = {
        {0, 1, "\"No better than usual\" Dog Bark"},
        {3, 12, "Dog Growl"},
        {18, 8, "Tom's \"Heh\" Sound"},
        {21, 0, "Inna's Grandmother's Curious Sound"},
        {27, 0, "Starwatcher Guy's Extended Laughter"},
        {46, 5, "Tinker's Hoopla-Zoopah!"},
        {50, 5, "Harlan's \"Bah!\" Sound"},
        {51, 13, "No Sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const char* name = SoundTable.names[c.index];
        ASSERT_NE(name, nullptr);
        // The blanks are counted first and the rest is compared from the first non-blank, so a
        // name with 11 or 13 blanks before "Dog Growl" fails.
        EXPECT_EQ(leading_blanks(name), c.blanks);
        EXPECT_EQ(std::string(name + c.blanks), c.text);
    }
    // The bound is inclusive, so the slot at SoundCount, No Sound's, must be filled too.
    for (uint32_t i = 0; i <= SoundCount; i++) EXPECT_NE(SoundTable.names[i], nullptr) << i;
}

// One row of sound_names.md: | index | id | leading blanks | "text" |, the
// id a dash for No Sound. The text lies between the first and the last
// double quote of its cell, so its own quotes stay.
struct SoundRow {
    uint32_t index = 0;
    long id = -1;           // -1: the row has no id
    // How many blanks the table's name carries before its text.
    size_t blanks = 0;
    std::string text;
};

// Splits a Markdown table row into its cells, each without its leading blanks. A cell ends at " |
// ", and the last one ends at the row's final " |". Example: "| 7 | 0x1234 | 2 | \"Ab\" |" gives
// "7", "0x1234", "2" and "\"Ab\"".
std::vector<std::string> table_cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t at = 1;  // past the leading '|'
    while (at < line.size()) {
        const size_t bar = line.find(" | ", at);
        const size_t end = bar == std::string::npos ? line.rfind(" |") : bar;
        // When no closing " |" follows the current cell's start, the row ends; this also stops on
        // a row that lacks its final bar.
        if (end == std::string::npos || end < at) break;
        std::string cell = line.substr(at, end - at);
        cell.erase(0, cell.find_first_not_of(' '));
        cells.push_back(cell);
        if (bar == std::string::npos) break;
        // bar + 2 lands on the blank after the '|', which the trimming above strips from the next
        // cell.
        at = bar + 2;
    }
    return cells;
}

// Reads the data rows of the sound list. A line counts as a row only when it starts with '|' and
// its third character is a digit, which skips the header and the |---| separator. A file that
// cannot be opened yields no rows, and the test's size check then fails.
std::vector<SoundRow> read_sound_rows(const char* path) {
    std::ifstream in(path);
    std::vector<SoundRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
        const std::vector<std::string> cells = table_cells(line);
        // The row is reported and dropped, so the row count check in the test fails as well.
        if (cells.size() != 4) {
            ADD_FAILURE() << "row without four cells: " << line;
            continue;
        }
        SoundRow row;
        row.index = static_cast<uint32_t>(std::stoul(cells[0]));
        // The id is read as hex only when its cell starts with "0x"; std::stol in base 16 accepts
        // that prefix. The dash of No Sound leaves the id at -1.
        if (cells[1].rfind("0x", 0) == 0) row.id = std::stol(cells[1], nullptr, 16);
        row.blanks = std::stoul(cells[2]);
        const std::string& quoted = cells[3];
        // A cell of just "" is allowed and gives empty text. Only the outermost pair of quotes is
        // stripped.
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
            ADD_FAILURE() << "name not in double quotes: " << line;
            continue;
        }
        row.text = quoted.substr(1, quoted.size() - 2);
        rows.push_back(row);
    }
    return rows;
}

// The whole table, row by row, against the list of the game's sounds kept
// beside this test: a name that drifts by one blank would sit off centre
// between the panel's arrows, and a wrong id would show another sound.
TEST(SoundTable, EqualsTheListOfSounds) {
    const std::vector<SoundRow> rows = read_sound_rows(INKWRIGHT_SOURCE_DIR "/tests/format/sound_names.md");
    // One row for each sound, plus one for No Sound.
    ASSERT_EQ(rows.size(), SoundCount + 1);
    for (uint32_t i = 0; i < rows.size(); i++) {
        const SoundRow& row = rows[i];
        SCOPED_TRACE(row.text);
        // A row out of place stops the test, since every later comparison would pair the wrong
        // entries.
        ASSERT_EQ(row.index, i);
        EXPECT_EQ(std::string(SoundTable.names[i]), std::string(row.blanks, ' ') + row.text);
        // Only the first SoundCount slots have ids; the No Sound row must show a dash instead.
        if (i < SoundCount) {
            EXPECT_EQ(static_cast<long>(SoundTable.ids[i]), row.id);
        } else {
            EXPECT_EQ(row.id, -1) << "No Sound has no id";
        }
    }
}

TEST(SoundTable, IdsAreDistinctAndInOrderOfTheGame) {
    EXPECT_EQ(SoundTable.ids[0], 0x28D8u);
    EXPECT_EQ(SoundTable.ids[8], 0x388Bu);
    EXPECT_EQ(SoundTable.ids[18], 0x6903u);
    EXPECT_EQ(SoundTable.ids[50], 0x6980u);
    // The set drops duplicates, so its size equals SoundCount only if the ids of all SoundCount
    // sounds differ. No Sound's slot is not included.
    std::set<uint32_t> ids(SoundTable.ids, SoundTable.ids + SoundCount);
    EXPECT_EQ(ids.size(), SoundCount);
}

// Unknown ids, zero among them, give SoundCount, the index of No Sound. 0x16903 shares its low 16
// bits with 0x6903, yet it must not find index 18.
TEST(SoundTable, LookUp) {
    struct Case { uint32_t id; uint32_t index; };
    const Case cases[] = {
        {0x6903, 18}, {0x28D8, 0}, {0x6980, 50}, {0x3881, 2},
        {0x1234, SoundCount}, {0x0000, SoundCount}, {0x16903, SoundCount},
    };
    // std::hex prints a failing id in hex.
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
    // int() makes a failing byte print as a hex number rather than as a character.
    for (const Case& c : cases) EXPECT_EQ(glyph_width(c.byte), c.width) << std::hex << int(c.byte);
    // Every byte from 0xB0 through 0xBB is 13 wide, including the ones listed above.
    for (int b = 0xB0; b <= 0xBB; b++) EXPECT_EQ(glyph_width(static_cast<uint8_t>(b)), 13) << b;
}

TEST(ColourTable, NineColours) {
    const uint32_t expected[ColourCount] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                            0x00FFFF, 0xFF00FF, 0xBABABA, 0xFF7F00};
    // The entries are compared in order, and a failure names its index.
    for (int i = 0; i < ColourCount; i++) EXPECT_EQ(ColourTable[i], expected[i]) << i;
}

}  // namespace
