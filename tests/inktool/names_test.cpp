// names_test.cpp - inktool names lists every name of the notation with its
// bytes, and an unknown name in a script points to that list with the
// three nearest names.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "format/message_format.h"
#include "format/notation.h"
#include "format/tables.h"
#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
namespace fs = std::filesystem;

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    return romtool_test::run_program(o);
}

// A row of the list: two blanks, the name, blanks, the bytes.
bool has_row(const std::string& out, const std::string& name, const std::string& bytes) {
    // The name's regex metacharacters, such as the braces of {box}, are escaped so they match
    // literally; the row must start the output or follow a newline, and the bytes must end at a
    // newline or blank, so "05" cannot match a row whose bytes begin "050".
    const std::regex row("(^|\n)  " + std::regex_replace(name, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                         " +" + bytes + "(\n| )");
    return std::regex_search(out, row);
}

std::string hex(uint32_t v) {
    char buf[4];
    // Only the low byte is printed, as two hex digits plus the terminator in the four-char buffer;
    // for a sound id of 0x290B, hex(id >> 8) gives "29" and hex(id) gives "0B".
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

std::string utf8(uint32_t cp) {
    std::string s;
    // Encodes one, two or three UTF-8 bytes by range; for example é, U+00E9, gives 0xC0|3 = C3,
    // then 0x80|0x29 = A9.
    if (cp < 0x80) return s += static_cast<char>(cp), s;
    if (cp < 0x800) return s += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))}, s;
    s += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
    return s;
}

TEST(InktoolNames, EveryTagSoundAndCharacterWithItsBytes) {
    ScratchDir dir;
    const RunResult all = inktool({"names"}, dir.path);
    ASSERT_EQ(all.exit_code, 0) << all.err;
    // Each tag's row shows its name in braces and its single byte, so the whole list is checked
    // against the same tables the notation uses.
    for (const ByteTag& t : byte_tags()) EXPECT_TRUE(has_row(all.out, "{" + std::string(t.name) + "}", hex(t.byte))) << t.name;
    for (uint32_t k = 0; k < SoundTable.count; ++k) {
        const std::string name = "{sound:" + std::string(sound_notation_name(k)) + "}";
        // A sound row is the 1E code byte followed by the id's high byte and then its low byte.
        EXPECT_TRUE(has_row(all.out, name, "1E " + hex(SoundTable.ids[k] >> 8) + " " + hex(SoundTable.ids[k]))) << name;
    }
    for (const FontCharacter& c : font_characters()) EXPECT_TRUE(has_row(all.out, utf8(c.code_point), hex(c.byte))) << hex(c.byte);
    // A few rows spelled out, as a user reads them.
    const struct {
        const char* name;
        const char* bytes;
    } rows[] = {{"{cyan}", "05"}, {"{box}", "12"}, {"{box:10}", "10"}, {"{C-up}", "B6"}, {"{sound:Dog Growl}", "1E 29 0B"},
                {"é", "9D"},      {"¥", "5C"},     {"{{", "7B"},        {"A", "41"},      {"{xNN}", "NN:"}};
    for (const auto& r : rows) EXPECT_TRUE(has_row(all.out, r.name, r.bytes)) << r.name;

    // One kind alone.
    const RunResult sounds = inktool({"names", "sounds"}, dir.path);
    ASSERT_EQ(sounds.exit_code, 0);
    // rfind with position 0 tests for a prefix, so the output must begin with the sounds heading.
    EXPECT_EQ(sounds.out.rfind("sounds:\n", 0), 0u) << sounds.out;
    EXPECT_EQ(sounds.out.find("{cyan}"), std::string::npos);
    EXPECT_TRUE(has_row(sounds.out, "{sound:Dog Growl}", "1E 29 0B"));
    const RunResult characters = inktool({"names", "characters"}, dir.path);
    EXPECT_EQ(characters.out.find("{sound:"), std::string::npos);
    EXPECT_TRUE(has_row(characters.out, "ñ", "A4"));
    EXPECT_EQ(inktool({"names", "tags"}, dir.path).out.find("characters:"), std::string::npos);

    // Both an unknown kind and more than one kind fail with exit 64 and the usage line.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"names", "colours"},
                                                  std::vector<std::string>{"names", "tags", "sounds"}}) {
        const RunResult r = inktool(wrong, dir.path);
        EXPECT_EQ(r.exit_code, 64);
        EXPECT_NE(r.err.find("usage: inktool names [tags|sounds|characters]"), std::string::npos) << r.err;
    }
}

TEST(InktoolNames, AnUnknownNamePointsToTheListAndItsNearest) {
    ScratchDir dir;
    // The script to import is what export writes for this fixture, so only the edited line can be
    // at fault.
    const auto f = script_fixture::build({script_fixture::message(0x10, {'H', 'i'}), script_fixture::message(0xFFFF, {'E'})});
    fs::create_directories(dir.path);
    romtool_test::write_file(dir.path / TableFileName, f.table);
    romtool_test::write_file(dir.path / DataFileName, f.data);
    std::string script = script_fixture::export_script(f);
    // The four replaced characters include the "| " prefix, which the replacement writes back, so
    // only the text changes.
    script.replace(script.find("| Hi"), 4, "| {verde}Hi{sound:Goose Honk}");
    romtool_test::write_file(dir.path / "s.txt", std::vector<uint8_t>(script.begin(), script.end()));
    const RunResult r = inktool({"import", "s.txt"}, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    // The tag's nearest names are given exactly; the sound's are matched only by shape, as three
    // {sound:...} names, since which sounds come nearest depends on the sound table.
    EXPECT_NE(r.err.find("unknown tag {verde} (nearest: {red}, {green}, {blue}; inktool names tags lists them)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("unknown sound 'Goose Honk' \\(nearest: \\{sound:[^}]+\\}, "
                                                    "\\{sound:[^}]+\\}, \\{sound:[^}]+\\}; inktool names sounds "
                                                    "lists them")))
        << r.err;
}

}  // namespace
