// names.cpp - inktool names: every name of the text notation with the bytes
// it stands for, read from the same tables the script reader and writer use
// (format/notation.h, format/tables.h), so the list cannot drift from what
// import accepts.
//
// Index
//   [SECTION] Usage
//   [SECTION] The lists
//   [SECTION] names
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "format/message_format.h"
#include "format/notation.h"
#include "format/tables.h"
#include "inktool.h"

//-----------------------------------------------------------------------------
// [SECTION] Usage
//-----------------------------------------------------------------------------

static const char NamesUsage[] =
    "usage: inktool names [tags|sounds|characters]\n"
    "Lists the names of the text notation with the bytes each stands for: the\n"
    "tags ({red}, {box}, {C-up} ...), the sound names ({sound:NAME}) and the\n"
    "characters of the game's font. Without an argument, all three.\n";

//-----------------------------------------------------------------------------
// [SECTION] The lists
//-----------------------------------------------------------------------------

// Names are padded to this many characters, so the bytes stand in one
// column (a longer name gets one blank); counted in characters, not bytes,
// as the names hold UTF-8.
constexpr size_t NameColumn = 44;

static void print_row(const std::string& name, const std::string& bytes) {
    size_t characters = 0;
    for (char c : name) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    const size_t blanks = characters < NameColumn ? NameColumn - characters : 1;
    std::printf("  %s%s%s\n", name.c_str(), std::string(blanks, ' ').c_str(), bytes.c_str());
}

static std::string hex_byte(uint32_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
    return buf;
}

static void print_tags() {
    std::printf("tags:\n");
    for (const ByteTag& t : byte_tags()) print_row("{" + std::string(t.name) + "}", hex_byte(t.byte));
    for (const ByteTag& t : byte_tag_aliases())
        print_row("{" + std::string(t.name) + "}", hex_byte(t.byte) + " (read; written as {" +
                                                       std::string(byte_tag_name(t.byte)) + "})");
    print_row("{sound:NAME}", hex_byte(SoundCode) + " and the sound's 16-bit id (inktool names sounds)");
    print_row("{sound:XXXX}", hex_byte(SoundCode) + " XX XX: a sound by its id in hex");
    for (uint8_t code : {uint8_t{0x1B}, uint8_t{0x1C}, uint8_t{0x1D}, uint8_t{0x1F}})
        print_row("{" + hex_byte(code) + ":XXXX}", hex_byte(code) + " XX XX: a hidden code and its two bytes");
    print_row("{xNN}", "NN: any byte");
    print_row("a line break", hex_byte(NewLine) + " (after a box end: no byte)");
}

static void print_sounds() {
    std::printf("sounds:\n");
    for (uint32_t k = 0; k < SoundTable.count; ++k) {
        const uint32_t id = SoundTable.ids[k];
        print_row("{sound:" + std::string(sound_notation_name(k)) + "}",
                  hex_byte(SoundCode) + " " + hex_byte(id >> 8) + " " + hex_byte(id));
    }
}

static std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Every character the font draws, in byte order: plain ASCII as itself
// (the braces doubled, as the notation writes them), the rest as the
// Unicode character that shows the same sign.
static void print_characters() {
    std::printf("characters:\n");
    constexpr uint32_t FirstPlain = 0x20, LastPlain = 0x7E;
    const auto shown = [](uint32_t cp) {
        if (cp == ' ') return std::string("a blank ({x20} at a line's end)");
        if (cp == '{' || cp == '}') return std::string(2, static_cast<char>(cp));
        return utf8(cp);
    };
    for (uint32_t b = FirstPlain; b <= 0xFF; ++b) {
        uint32_t cp = font_code_point(static_cast<uint8_t>(b));
        if (cp == 0 && b >= FirstPlain && b <= LastPlain && b != '\\') cp = b;
        if (cp != 0) print_row(shown(cp), hex_byte(b));
    }
}

//-----------------------------------------------------------------------------
// [SECTION] names
//-----------------------------------------------------------------------------

int command_names(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, 0, NamesUsage, argc > 0 && argv[0][0] != '-' ? 1 : 0,
                                       "names takes at most one of tags, sounds, characters", a);
    if (done != GoOn) return done;
    const std::string which = a.operands.empty() ? "" : a.operands[0];
    if (!which.empty() && which != "tags" && which != "sounds" && which != "characters")
        return usage_error("names lists tags, sounds or characters, not '" + which + "'", NamesUsage);
    if (which.empty() || which == "tags") print_tags();
    if (which.empty() || which == "sounds") print_sounds();
    if (which.empty() || which == "characters") print_characters();
    return ExitOk;
}
