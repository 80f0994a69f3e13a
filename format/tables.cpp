// tables.cpp - ColourTable, IconMap, SoundTable, the glyph widths, the box
// types and the names of the box types and positions.
//
// These are the game's own fixed data: which icon-strip cell shows which icon
// number, which sound effects a message box can name, and how wide the font
// draws each character. They are plain constants so that the store's tests
// and the fuzzers can use them without SDL.
#include "tables.h"

// Indexed by the value of a colour code, 0x00 to 0x08.
const uint32_t ColourTable[ColourCount] = {
    0xFFFFFF,  // 0 white (the default; tinting with it changes nothing)
    0xFF0000,  // 1 red
    0x00FF00,  // 2 green
    0x0000FF,  // 3 blue
    0xFFFF00,  // 4 yellow
    0x00FFFF,  // 5 cyan
    0xFF00FF,  // 6 magenta
    0xBABABA,  // 7 silver grey
    0xFF7F00,  // 8 orange
};

// Icon number (the header's icon byte) to icon-strip cell; NoIconCell for
// numbers that show nothing. Several numbers share a cell; cell 128 ("No
// Icon") is only shown by the Box Options panel and appears nowhere here.
const uint8_t IconMap[256] = {
    /* 00 */ 255, 119, 120, 121, 122, 123, 121, 124,  90,  91,  74,  74,  75,  76, 125, 126,
    /* 10 */  74, 127,  74,  74,   6,   6,   6,   6,   6,   8,   7,  86,  87,  88,   1,   1,
    /* 20 */   1,   1,  83,  84,  85,   2,   3,   4,   9,   9,   9, 255, 255, 255, 255, 255,
    /* 30 */ 255, 255,  81,  82,  12,  10,  13,  77,  78,  79,  80,  16,   5,  11,  17,  39,
    /* 40 */  12,  15,  14,  13,  92, 255, 255, 255, 255, 255, 255, 255,   0, 255, 255, 255,
    /* 50 */  97, 255,  89, 255, 255,  93,  94,  95,  96,  19,  18,  19,  20,  21,  22,  23,
    /* 60 */  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35, 255, 255,  36,  37,
    /* 70 */  38, 255, 255, 255, 255, 255, 255, 255,  50,  51,  52,  53,  54,  55,  56,  57,
    /* 80 */  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,
    /* 90 */ 255,  37,  24,  34,  38,  36,  40,  41,  42,  43,  44, 255, 255, 255, 255, 255,
    /* A0 */  45,  46, 255, 255, 255, 255, 255, 255, 255, 255,  47,  48, 255, 255, 255, 255,
    /* B0 */ 255, 255, 255,  49,  49,  49,  49,  49,  49,  49, 255, 255, 255, 255, 255, 255,
    /* C0 */ 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    /* D0 */ 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  98,  99, 100, 101,
    /* E0 */ 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
    /* F0 */ 118, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// The sound effects a sound code can name. The leading blanks centre each
// name between the Box Options arrows, so they are part of the name.
const SoundTableData SoundTable = {
    SoundCount,
    {
        " \"No better than usual\" Dog Bark",  // 0
        "     Brief Sprout Imp Squeak",  // 1
        "     Alert Sprout Imp Squeak",  // 2
        "            Dog Growl",  // 3
        "            Dog Whine",  // 4
        "      Wisp's Tinging Sound",  // 5
        "     Wisp's Depressed Sound",  // 6
        "     Sprout Imp Exhale Sound",  // 7
        "  Merchant Sprig Severing Sound",  // 8
        "     Merchant Sprig Squeak 1",  // 9
        "     Merchant Sprig Squeak 2",  // 10
        "       Woods Imp's Giggle 1",  // 11
        "       Woods Imp's Giggle 2",  // 12
        "         Woods Imp's Grunt",  // 13
        "         Sprout Imp Squeak",  // 14
        "       Lottery Winning Sound",  // 15
        "    Wisp's Scared Tinging Sound",  // 16
        "         Wisp's Happy Sound",  // 17
        "        Tom's \"Heh\" Sound",  // 18
        "        Urchin \"Ah!\" Sound",  // 19
        "    Inna's Grandmother Laughing",  // 20
        "Inna's Grandmother's Curious Sound",  // 21
        "       Madame Amber's Hrumph",  // 22
        "         Hazel's Cooing 1",  // 23
        "       Female Happy Giggle",  // 24
        "        Hazel's Cooing 2",  // 25
        "       Lost Sprite Squeak",  // 26
        "Starwatcher Guy's Extended Laughter",  // 27
        "  Starwatcher Guy's Curious Groan",  // 28
        "          Brant's Hiss",  // 29
        "          Aldo's Groan",  // 30
        "    Item Shop Guy's Greeting",  // 31
        "    Item Shop Guy's Laughing",  // 32
        "     Twin Jugglers' Laugh 1",  // 33
        "     Twin Jugglers' Laugh 2",  // 34
        "     Mayor's Thinking Sound",  // 35
        "        Sweetie's Laugh",  // 36
        "      Worker's Bleh Sound",  // 37
        "      Worker's Groan Sound",  // 38
        "        Marcus's Ahh Sound",  // 39
        "     Postman's \"Yah\" Sound",  // 40
        "       Sweetie's Giggle 1",  // 41
        "       Sweetie's Giggle 2",  // 42
        "    Tinker's Surprised Sound",  // 43
        "         Tinker's Laugh",  // 44
        "      Tinker's Happy Sound",  // 45
        "     Tinker's Hoopla-Zoopah!",  // 46
        "   Jolly Doll Salesman's Giggle",  // 47
        "Jolly Doll Salesman's Quick Laugh",  // 48
        "   Jolly Doll Salesman's Laugh",  // 49
        "     Harlan's \"Bah!\" Sound",  // 50
        "             No Sound",  // 51
    },
    {
        0x28D8, 0x3880, 0x3881, 0x290B, 0x2913, 0x2925, 0x2935, 0x3882,
        0x388B, 0x398B, 0x39A7, 0x3A75, 0x3A79, 0x3A7B, 0x3AD2, 0x4853,
        0x6845, 0x6850, 0x6903, 0x6905, 0x690A, 0x690C, 0x690D, 0x692A,
        0x692B, 0x692C, 0x6938, 0x6947, 0x6949, 0x694F, 0x6950, 0x6951,
        0x6952, 0x6956, 0x6957, 0x6958, 0x695F, 0x6969, 0x696A, 0x696E,
        0x696F, 0x6970, 0x6971, 0x6979, 0x697A, 0x697B, 0x697C, 0x697D,
        0x697E, 0x697F, 0x6980,
    },
};

uint32_t sound_index_of(uint32_t id) {
    for (uint32_t i = 0; i < SoundTable.count; i++)
        if (SoundTable.ids[i] == id) return i;
    return SoundCount;
}

// Advance of each drawable byte 0x20..0xBB with the proportional font.
const uint8_t CharWidth[LastGlyphByte - FirstGlyphByte + 1] = {
    /* 0x20 */  7,  6,  4,  8,  8, 13, 11,  2,  5,  5,  5,  8,  3,  5,  3,  7,
    /* 0x30 */  9,  5,  8,  8,  9,  8,  8,  8,  8,  8,  4,  4,  7,  8,  7,  9,
    /* 0x40 */ 12, 11,  8, 11, 11,  7,  7, 11,  9,  3,  7,  9,  7, 12, 10, 11,
    /* 0x50 */  7, 12,  9,  8,  7,  8, 10, 14,  9,  9,  9,  4,  9,  5,  7,  8,
    /* 0x60 */  4,  7,  7,  7,  7,  7,  5,  8,  7,  3,  7,  7,  3, 11,  7,  8,
    /* 0x70 */  7,  8,  5,  7,  6,  7,  7, 11,  7,  7,  7,  6,  4,  6,  8,  6,
    /* 0x80 */ 12, 12, 12, 12, 11,  8,  8,  8,  8,  5,  5,  5,  5, 11, 11, 11,
    /* 0x90 */ 11, 11,  9,  9,  9,  9,  9,  8,  8,  8,  8,  8,  8,  8,  8,  8,
    /* 0xA0 */  4,  4,  4,  4,  8,  8,  8,  8,  8,  8,  8,  8,  8,  7, 10,  6,
    /* 0xB0 */ 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

uint8_t glyph_width(uint8_t byte) {
    if (byte < FirstGlyphByte || byte > LastGlyphByte) return 0;
    return CharWidth[byte - FirstGlyphByte];
}

// Box types 9 and 15 share the red tile; 6 (white) and 13 (paper) are the
// light boxes.
const BoxTypeInfo BoxTypes[BoxTypeCount] = {
    /* 0 */ {0, TypeWord::Black, false},
    /* 1 */ {400, TypeWord::Sign, false},
    /* 2 */ {800, TypeWord::FaintBlue, false},
    /* 3 */ {1200, TypeWord::Staff, false},
    /* 4 */ {NoBoxTile, TypeWord::None, false},
    /* 5 */ {NoBoxTile, TypeWord::None, false},
    /* 6 */ {2000, TypeWord::Varies, true},
    /* 7 */ {NoBoxTile, TypeWord::None, false},
    /* 8 */ {2800, TypeWord::Blue, false},
    /* 9 */ {1600, TypeWord::Red, false},
    /* A */ {NoBoxTile, TypeWord::None, false},
    /* B */ {NoBoxTile, TypeWord::None, false},
    /* C */ {NoBoxTile, TypeWord::None, false},
    /* D */ {2400, TypeWord::Paper, true},
    /* E */ {NoBoxTile, TypeWord::None, false},
    /* F */ {1600, TypeWord::Red, false},
};

const BoxTypeInfo& box_type_info(uint8_t box_type) {
    static const BoxTypeInfo NoBoxType = {NoBoxTile, TypeWord::None, false};
    return box_type < BoxTypeCount ? BoxTypes[box_type] : NoBoxType;
}

const char* box_type_name(uint8_t header_byte0) {
    for (const BoxTypeName& n : BoxTypeNames)
        if (n.type == header_byte0) return n.name;
    return nullptr;
}

const char* box_position_name(uint8_t position) {
    for (const BoxPositionName& n : BoxPositionNames)
        if (n.position == position) return n.name;
    return nullptr;
}
