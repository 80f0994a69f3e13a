// notation_test.cpp - the names of the text notation: every name reads back
// as the byte it is written for, that byte is written as the same name, and
// the bytes the names stand for are the format's own codes.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "format/message_format.h"
#include "format/notation.h"
#include "format/tables.h"

namespace {

// Every name the writer uses reads back as its byte, in any case, and that
// byte is written as the same name: no byte has two written names and no
// name two bytes.
TEST(Notation, EveryTagRoundTripsThroughItsByte) {
    std::set<int> bytes;
    for (const ByteTag& t : byte_tags()) {
        SCOPED_TRACE(std::string(t.name));
        EXPECT_TRUE(bytes.insert(t.byte).second) << "two tags for one byte";
        uint8_t b = 0;
        ASSERT_TRUE(byte_of_tag(t.name, b));
        EXPECT_EQ(b, t.byte);
        EXPECT_EQ(byte_tag_name(t.byte), t.name);
        std::string upper(t.name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(byte_of_tag(upper, b));
        EXPECT_EQ(b, t.byte);
    }
    // An alias reads as its byte, which is written by its own name.
    for (const ByteTag& t : byte_tag_aliases()) {
        uint8_t b = 0;
        ASSERT_TRUE(byte_of_tag(t.name, b)) << t.name;
        EXPECT_EQ(b, t.byte);
        EXPECT_NE(byte_tag_name(t.byte), t.name);
        EXPECT_FALSE(byte_tag_name(t.byte).empty());
    }
    uint8_t b = 0x77;
    for (const char* unknown : {"", "bo", "box:11", "reds", "x41", "sound:Dog Growl"}) {
        EXPECT_FALSE(byte_of_tag(unknown, b)) << unknown;
        EXPECT_EQ(b, 0x77) << "a failed lookup leaves the byte alone";
    }
    // Plain text and the sound code have no tag of their own.
    for (uint8_t plain : {uint8_t{'A'}, uint8_t{' '}, NewLine, SoundCode, EndOfMessage})
        EXPECT_TRUE(byte_tag_name(plain).empty()) << int(plain);
}

// The tags of the codes the format names stand for exactly those codes.
TEST(Notation, TagsNameTheFormatsCodes) {
    struct Case {
        const char* name;
        uint8_t byte;
    };
    const Case cases[] = {
        {"default", ColourCodeDefault}, {"red", ColourCodeDefault + 1}, {"orange", ColourCodeLast},
        {"stop", DrawStopCode},         {"face", FaceGlyph},            {"box", AddedBoxEnd},
        {"box:12", AddedBoxEnd},        {"box:10", BoxEndCodes[0]},     {"box:13", BoxEndCodes[2]},
        {"box:15", BoxEndCodes[3]},     {"box:19", BoxEndCodes[4]},
    };
    for (const Case& c : cases) {
        uint8_t b = 0;
        ASSERT_TRUE(byte_of_tag(c.name, b)) << c.name;
        EXPECT_EQ(b, c.byte) << c.name;
    }
    // One tag for each colour code and each box-end code, none for others.
    int colours = 0, box_ends = 0;
    for (const ByteTag& t : byte_tags()) {
        colours += t.byte >= ColourCodeDefault && t.byte <= ColourCodeLast;
        box_ends += is_box_end_code(t.byte);
    }
    EXPECT_EQ(colours, ColourCodeLast - ColourCodeDefault + 1);
    EXPECT_EQ(box_ends, static_cast<int>(std::size(BoxEndCodes)));
}

// Each font character reads as its byte and back; no character shares a
// byte, none is plain ASCII or has a tag, and a backslash has no byte.
TEST(Notation, FontCharactersRoundTrip) {
    std::set<uint32_t> code_points;
    for (const FontCharacter& f : font_characters()) {
        EXPECT_TRUE(code_points.insert(f.code_point).second) << f.code_point;
        EXPECT_EQ(font_byte_of(f.code_point), f.byte) << f.code_point;
        EXPECT_EQ(font_code_point(f.byte), f.code_point) << int(f.byte);
        EXPECT_GE(f.code_point, 0x80u);
        EXPECT_TRUE(byte_tag_name(f.byte).empty()) << int(f.byte);
    }
    EXPECT_EQ(font_byte_of(0x00A5), 0x5C);  // the yen sign is the backslash's byte
    EXPECT_EQ(font_byte_of('\\'), 0);
    EXPECT_EQ(font_byte_of(0x00E9), 0x9D);  // é
    EXPECT_EQ(font_code_point('A'), 0u);
    EXPECT_EQ(font_code_point(SoundCode), 0u);
}

TEST(Notation, FoldedCharactersAreInTheFont) {
    for (uint32_t cp : {0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x2013u, 0x2014u, 0x00A0u}) {
        const char* plain = folded_character(cp);
        ASSERT_NE(plain, nullptr) << cp;
        for (const char* c = plain; *c; ++c) EXPECT_TRUE(*c >= 0x20 && *c <= 0x7E && *c != '\\') << cp;
    }
    EXPECT_STREQ(folded_character(0x2026), "...");
    EXPECT_EQ(folded_character(0x00E9), nullptr);  // in the font itself
    EXPECT_EQ(folded_character('\''), nullptr);
}

// Each sound's name reads back as that sound, in any case and with blanks
// around it; a name that is not the whole name finds nothing.
TEST(Notation, SoundNamesRoundTrip) {
    for (uint32_t k = 0; k < SoundTable.count; ++k) {
        const std::string name(sound_notation_name(k));
        ASSERT_FALSE(name.empty());
        EXPECT_NE(name.front(), ' ') << k;
        EXPECT_EQ(sound_index_of_name(name), k) << name;
        std::string lower = "  " + name + "\t";
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(sound_index_of_name(lower), k) << name;
    }
    EXPECT_EQ(sound_notation_name(SoundCount), "No Sound");
    EXPECT_EQ(sound_index_of_name("No Sound"), SoundCount);  // no id to write
    EXPECT_EQ(sound_index_of_name("Dog"), SoundCount);
    EXPECT_EQ(sound_index_of_name(""), SoundCount);
    EXPECT_TRUE(sound_notation_name(SoundCount + 1).empty());
}

// The names of the header values read back as their values, and the
// positions they name are the format's own.
TEST(Notation, BoxTypeAndPositionNamesRoundTrip) {
    std::set<int> types;
    for (const BoxTypeName& n : BoxTypeNames) {
        EXPECT_TRUE(types.insert(n.type).second) << n.name;
        EXPECT_LT(n.type, BoxTypeCount) << n.name;
        EXPECT_STREQ(box_type_name(n.type), n.name);
    }
    // The types without a name share their picture with a named type.
    for (int t = 0; t < BoxTypeCount; ++t) {
        if (types.count(t)) continue;
        EXPECT_EQ(box_type_name(static_cast<uint8_t>(t)), nullptr) << t;
        bool shared = false;
        for (const BoxTypeName& n : BoxTypeNames) shared |= BoxTypes[n.type].tile_offset == BoxTypes[t].tile_offset;
        EXPECT_TRUE(shared) << t;
    }
    for (int v : {7, 10, 11, 12, 14, 15, 0x35, 0x80}) EXPECT_EQ(box_type_name(static_cast<uint8_t>(v)), nullptr) << v;

    struct Case {
        uint8_t position;
        const char* name;
    };
    const Case positions[] = {{BoxPositionBottom, "Bottom"}, {BoxPositionCenter, "Center"}, {BoxPositionTop, "Top"}};
    for (const Case& c : positions) EXPECT_STREQ(box_position_name(c.position), c.name);
    for (const BoxPositionName& n : BoxPositionNames) EXPECT_STREQ(box_position_name(n.position), n.name);
    EXPECT_EQ(box_position_name(0x05), nullptr);
}

}  // namespace
