// script_text_test.cpp - one message's text in the script notation: what
// every kind of byte renders to, that every byte string parses back to
// itself, what the parser accepts beyond what the renderer writes, the
// errors with their line and column, and the end-of-text check.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "format/tables.h"
#include "store/script.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes parse_ok(const std::string& notation) {
    Bytes out;
    ErrorList errors;
    const bool ok = parse_text_notation(notation, out, errors);
    EXPECT_TRUE(ok) << "'" << notation << "': " << (errors.empty() ? "" : errors.errors[0].message);
    return out;
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) std::snprintf(buf, sizeof buf, "%02X ", x), s += buf;
    return s;
}

//-----------------------------------------------------------------------------
// Rendering: one fixed notation per byte string
//-----------------------------------------------------------------------------

struct RenderCase {
    const char* what;
    std::string bytes;
    std::string notation;
};

TEST(ScriptNotation, RendersEveryKindOfByte) {
    const RenderCase cases[] = {
        {"plain ASCII", "Hello, world! 1+1=2 ~`^_", "Hello, world! 1+1=2 ~`^_"},
        {"colours", std::string("\x01" "a\x02" "b\x03" "c\x04" "d\x05" "e\x06" "f\x07" "g\x08" "h", 16) + std::string(1, '\0'),
         "{red}a{green}b{blue}c{yellow}d{cyan}e{magenta}f{silver}g{orange}h{default}"},
        {"newline", "AB\x11" "CD", "AB\nCD"},
        {"newline at the end", "A\x11", "A\n"},
        {"only a newline", "\x11", "\n"},
        {"box end starts a new line", "A\x10" "B", "A{box:10}\nB"},
        {"Add Box's code is plain {box}", "A\x12" "B", "A{box}\nB"},
        {"every box end", "a\x13" "b\x15" "c\x19" "d", "a{box:13}\nb{box:15}\nc{box:19}\nd"},
        {"a run of box ends is one break", "A\x10\x12" "B", "A{box:10}{box}\nB"},
        {"box end as the last byte: no break", "A\x10", "A{box:10}"},
        {"box end then newline: an empty line", "A\x10\x11" "B", "A{box:10}\n\nB"},
        {"newline then box end", "A\x11\x10" "B", "A\n{box:10}\nB"},
        {"draw stop", "A\x0C" "B", "A{stop}B"},
        {"face", "\x16", "{face}"},
        {"known sound by name, blanks dropped", "\x1E\x39\x8B" "A", "{sound:Merchant Sprig Squeak 1}A"},
        {"sound name with quotes", "\x1E\x28\xD8", "{sound:\"No better than usual\" Dog Bark}"},
        {"unknown sound by id", "\x1E\x12\x34", "{sound:1234}"},
        {"sound id bytes that are codes", "\x1E\x10\xBF", "{sound:10BF}"},
        {"sound code without room for its id", "A\x1E", "A{x1E}"},
        {"sound code with one byte after it", "\x1E" "A", "{x1E}A"},
        {"hidden codes with their bytes", std::string("\x1B\x00\x41\x1C\x11\x7E\x1D\xFF\xFF\x1F\x01\x02", 12),
         "{1B:0041}{1C:117E}{1D:FFFF}{1F:0102}"},
        {"hidden code whose byte is a box end", "\x1B\x10" "A", "{x1B}{box:10}\nA"},
        {"hidden code whose byte is a sound code", "\x1C\x1E\x41\x42", "{x1C}{sound:4142}"},
        {"hidden code at the end", "\x1D\x41", "{x1D}A"},
        {"braces doubled", "{a}", "{{a}}"},
        {"trailing blank of a line spelled out", "A \x11" "B ", "A{x20}\nB{x20}"},
        {"inner and leading blanks stay", "  A  B", "  A  B"},
        {"yen for 0x5C", "\x5C", "\xC2\xA5"},
        {"accented letters",
         "\x7F\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96",
         "ºÀÁÂÄÇÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜß"},
        {"small accented letters and signs",
         "\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF",
         "àáâäçèéêëìíîïñòóôöùúûü¡¿ª"},
        {"controller pictures", "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB",
         "{A}{B}{C}{L}{R}{Z}{C-up}{C-down}{C-left}{C-right}▼{stick}"},
        {"bytes without meaning", "\x09\x0A\x0B\x0D\x0E\x0F\x14\x17\x18\x1A\xBC\xBD\xBE\xC0\xD3\xFE\xFF\xBF",
         "{x09}{x0A}{x0B}{x0D}{x0E}{x0F}{x14}{x17}{x18}{x1A}{xBC}{xBD}{xBE}{xC0}{xD3}{xFE}{xFF}{xBF}"},
        {"empty text", "", ""},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_notation(bytes(c.bytes)), c.notation);
        EXPECT_EQ(hex(parse_ok(c.notation)), hex(bytes(c.bytes)));
    }
}

// Each sound of the table is written by its name and read back to its id;
// its id in hex is read as the same sound.
TEST(ScriptNotation, EverySoundOfTheTableByName) {
    for (uint32_t k = 0; k < SoundTable.count; ++k) {
        const Bytes code = {SoundCode, static_cast<uint8_t>(SoundTable.ids[k] >> 8), static_cast<uint8_t>(SoundTable.ids[k])};
        const std::string n = text_notation(code);
        SCOPED_TRACE(n);
        EXPECT_EQ(n.find("{sound:"), 0u);
        EXPECT_EQ(n.find("{sound: "), std::string::npos) << "leading blanks are not part of the tag";
        EXPECT_NE(n.find(std::string(SoundTable.names[k]).substr(std::string(SoundTable.names[k]).find_first_not_of(' '))),
                  std::string::npos);
        EXPECT_EQ(parse_ok(n), code);
        // ...and by its id, in either case of hex digits.
        char by_id[16];
        std::snprintf(by_id, sizeof by_id, "{sound:%04X}", static_cast<unsigned>(SoundTable.ids[k]));
        EXPECT_EQ(parse_ok(by_id), code) << by_id;
        std::snprintf(by_id, sizeof by_id, "{sound:%04x}", static_cast<unsigned>(SoundTable.ids[k]));
        EXPECT_EQ(parse_ok(by_id), code) << by_id;
    }
}

//-----------------------------------------------------------------------------
// Every byte string renders to a notation that parses back to it
//-----------------------------------------------------------------------------

void expect_round_trip(const Bytes& b) {
    const std::string n = text_notation(b);
    Bytes back;
    ErrorList errors;
    ASSERT_TRUE(parse_text_notation(n, back, errors)) << hex(b) << " -> '" << n << "': " << errors.errors[0].message;
    ASSERT_EQ(hex(back), hex(b)) << "via '" << n << "'";
}

TEST(ScriptNotation, EveryByteAloneAndAmongOthersRoundTrips) {
    for (int v = 0; v < 256; ++v) {
        const uint8_t b = static_cast<uint8_t>(v);
        SCOPED_TRACE(v);
        for (const Bytes& text : {Bytes{b}, Bytes{'A', b, 'B'}, Bytes{b, b, b}, Bytes{b, NewLine}, Bytes{NewLine, b},
                                  Bytes{b, 0x10, b}, Bytes{' ', b, ' '}, Bytes{SoundCode, b}, Bytes{0x1B, b, b, 'x'}})
            expect_round_trip(text);
    }
}

TEST(ScriptNotation, RandomByteStringsRoundTrip) {
    // Mostly the bytes that have a structure of their own, so runs of box
    // ends, codes at the end and codes inside codes all come up often.
    static const uint8_t structural[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x13, 0x15, 0x19, 0x1B, 0x1E, 0x1F,
                                         0x20, 0x7B, 0x7D, 0x5C, 0xBF, 0xFF, 0x0C, 0x16, 0xBA};
    std::mt19937 rng(15);
    for (int n = 0; n < 5000; ++n) {
        Bytes b(rng() % 24);
        for (uint8_t& x : b) x = rng() % 3 ? structural[rng() % sizeof structural] : static_cast<uint8_t>(rng());
        expect_round_trip(b);
    }
}

//-----------------------------------------------------------------------------
// What the parser takes beyond the renderer's one way
//-----------------------------------------------------------------------------

TEST(ScriptNotation, ParserAcceptsOtherSpellingsOfTheSameBytes) {
    const std::pair<const char*, std::string> cases[] = {
        {"{RED}a{Default}", std::string("\x01" "a", 2) + std::string(1, '\0')},
        {"{x41}{X42}{x7b}", "AB{"},
        {"{box:12}", "\x12"},
        {"{BOX:10}\nA", "\x10" "A"},
        {"A{box}B", "A\x12" "B"},  // a box end inside a line carries no break
        {"{sound:dog growl}", "\x1E\x29\x0B"},
        {"{sound: Dog Growl }", "\x1E\x29\x0B"},
        {"{sound:290b}", "\x1E\x29\x0B"},
        {"{c-UP}{Stick}{FACE}", "\xB6\xBB\x16"},
        {"{1b:0041}", std::string("\x1B\x00\x41", 3)},
        {"A{x10}\nB", "A\x10" "B"},  // a box end by number also carries no line break
        {"A \nB", "A \x11" "B"},       // a trailing blank that an editor kept
    };
    for (const auto& [notation, expected] : cases) {
        SCOPED_TRACE(notation);
        EXPECT_EQ(hex(parse_ok(notation)), hex(bytes(expected)));
    }
}

//-----------------------------------------------------------------------------
// Errors, with their line and column
//-----------------------------------------------------------------------------

struct ErrorCase {
    const char* notation;
    uint32_t line, column;
    const char* message;  // a part of the message
};

TEST(ScriptNotation, ErrorsNameTheirPlace) {
    const ErrorCase cases[] = {
        {"{bogus}", 1, 1, "unknown tag {bogus}"},
        {"ab{red", 1, 3, "a '{' without its '}'"},
        {"a}b", 1, 2, "a '}' without its '{'"},
        {"x\\y", 1, 2, "'\\' is not in the game's font"},
        {"a\tb", 1, 2, "control character U+0009"},
        {"\xE2\x82\xAC", 1, 1, "character '\xE2\x82\xAC' (U+20AC) is not in the game's font"},
        {"\xE2\x80\x99s", 1, 1, "(U+2019) is not in the game's font"},
        {"é{foo}", 1, 2, "unknown tag {foo}"},
        {"¥¥¥{nope}", 1, 4, "unknown tag {nope}"},
        {"{sound:Nobody Laughs}", 1, 1, "unknown sound 'Nobody Laughs'"},
        {"{sound:12345}", 1, 1, "unknown sound '12345'"},
        {"{1B:10FF}", 1, 1, "may not be a box end, 0xBF or 0x1E"},
        {"{1B:BF00}", 1, 1, "may not be a box end, 0xBF or 0x1E"},
        {"{1B:12}", 1, 1, "needs its two bytes as four hex digits"},
        {"{1A:0000}", 1, 1, "unknown tag {1A:0000}"},
        {"{xZZ}", 1, 1, "unknown tag {xZZ}"},
        {"{x100}", 1, 1, "unknown tag {x100}"},
        {"A\xC3(", 1, 2, "invalid UTF-8"},
        {"\xED\xA0\x80", 1, 1, "invalid UTF-8"},  // a surrogate
        {"\xC0\x80", 1, 1, "invalid UTF-8"},      // overlong
        {"fine\nstill fine\n  {nope}", 3, 3, "unknown tag {nope}"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.notation);
        Bytes out;
        ErrorList errors;
        EXPECT_FALSE(parse_text_notation(c.notation, out, errors));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.errors[0].at.line, c.line);
        EXPECT_EQ(errors.errors[0].at.column, c.column);
        EXPECT_NE(errors.errors[0].message.find(c.message), std::string::npos) << errors.errors[0].message;
    }
}

TEST(ScriptNotation, EveryErrorOfALineIsReportedUpToTheLimit) {
    Bytes out;
    ErrorList errors;
    EXPECT_FALSE(parse_text_notation("{q} ok {w}\n}", out, errors, {7, 3}));
    ASSERT_EQ(errors.errors.size(), 3u);
    EXPECT_EQ(errors.errors[0].at.line, 7u);
    EXPECT_EQ(errors.errors[0].at.column, 3u);
    EXPECT_EQ(errors.errors[1].at.column, 10u);
    EXPECT_EQ(errors.errors[2].at.line, 8u);
    EXPECT_EQ(errors.errors[2].at.column, 1u);

    std::string many;
    for (int i = 0; i < 80; ++i) many += "{?}";
    ErrorList limited;
    EXPECT_FALSE(parse_text_notation(many, out, limited));
    EXPECT_EQ(limited.errors.size(), MaxScriptErrors);
    EXPECT_TRUE(limited.overflowed);
}

//-----------------------------------------------------------------------------
// The end of a text
//-----------------------------------------------------------------------------

TEST(ScriptNotation, TextMustEndWhereTheEditorLooksForTheEnd) {
    const std::pair<const char*, uint32_t> cases[] = {
        // notation, column of the error (0: no error)
        {"", 0},
        {"Plain text", 0},
        {"{x1E}", 0},          // 0x1E then the end: the scan stops at the end
        {"A{x1E}", 0},
        {"{sound:4142}", 0},
        {"{sound:41BF}", 0},   // a 0xBF taken as the id's second byte is no end
        {"{x10}{xBF}", 6},     // the end right after a box end, before the text's end
        {"A{xBF}B", 2},
        {"{sound:BF41}", 1},   // the scan stops at a 0xBF right after the code
        {"{x1E}A", 1},         // the code would take A and the end as its id
        {"AB{x1E}C", 3},
    };
    for (const auto& [notation, column] : cases) {
        SCOPED_TRACE(notation);
        std::vector<NotationLine> line = {{notation, {4, 1}}};
        Bytes text;
        std::vector<SourcePosition> where;
        ErrorList errors;
        ASSERT_TRUE(parse_text_lines(line.data(), 1, text, &where, errors));
        ASSERT_EQ(where.size(), text.size());
        EXPECT_EQ(check_text_end(text, where, errors), column == 0);
        if (column != 0) {
            ASSERT_EQ(errors.errors.size(), 1u);
            EXPECT_EQ(errors.errors[0].at.line, 4u);
            EXPECT_EQ(errors.errors[0].at.column, column);
        }
    }
}

// One message's text alone, as other formats that carry texts take it.
TEST(ScriptNotation, MessageTextFromItsNotation) {
    Bytes out;
    ErrorList errors;
    EXPECT_TRUE(parse_message_text("Hi {red}you{default}\nthere{box}\nBye", out, errors));
    EXPECT_EQ(out, bytes(std::string("Hi \x01you") + std::string(1, '\0') + "\x11there\x12" "Bye"));

    out.clear();
    EXPECT_FALSE(parse_message_text("line one\nline {x1E}!", out, errors, {30, 5}));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].at.line, 31u);
    EXPECT_EQ(errors.errors[0].at.column, 6u);
}

TEST(ScriptNotation, HeaderValueNames) {
    EXPECT_STREQ(box_type_name(0), "Black");
    EXPECT_STREQ(box_type_name(2), "Faint Blue");
    EXPECT_STREQ(box_type_name(5), "None (black text)");
    EXPECT_STREQ(box_type_name(13), "Paper");
    // Types that share a picture with a named one, and bytes with high bits,
    // have no name: they are written in hex so that nothing is lost.
    for (uint8_t v : {7, 10, 11, 12, 14, 15, 0x35, 0x80}) EXPECT_EQ(box_type_name(v), nullptr) << int(v);
    EXPECT_STREQ(box_position_name(0x00), "Bottom");
    EXPECT_STREQ(box_position_name(0x23), "Center");
    EXPECT_STREQ(box_position_name(0x11), "Top");
    EXPECT_EQ(box_position_name(0x05), nullptr);
}

}  // namespace
