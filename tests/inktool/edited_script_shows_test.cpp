// edited_script_shows_test.cpp - a script edited as a user would (a word
// replaced, a colour tag around it, a box added with a box-end tag) goes
// through `inktool import`; `inktool check` finds the files clean, and the
// editor, loading them, shows the change: the new word in its colour in the
// first box, and the new box after it.
#include <gtest/gtest.h>

#include <string>

#include "render/render_fixture.h"
#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using namespace rt;
using romtool_test::RunResult;
using script_fixture::Bytes;
namespace fs = std::filesystem;

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd) {
    romtool_test::RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    return romtool_test::run_program(o);
}

std::string replace_once(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class EditedScript : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        old_cwd_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        free_message_buffers();
        store = MessageStore{};
        reset_edit_state();
    }
    fs::path old_cwd_;
};

TEST_F(EditedScript, ImportsToFilesTheEditorShowsWithTheChange) {
    romtool_test::ScratchDir dir;
    const script_fixture::Files f = script_fixture::build({script_fixture::message(0x0100, text("Hello Pell, good day.")),
                                                           script_fixture::message(0x0101, text("Second message")),
                                                           script_fixture::message(0xFFFF, text("End"))});
    romtool_test::write_file(dir.path / TableFileName, f.table);
    romtool_test::write_file(dir.path / DataFileName, f.data);
    ASSERT_EQ(inktool({"export", "-o", "game.txt"}, dir.path).exit_code, 0);

    std::string script = romtool_test::text_of(romtool_test::read_file(dir.path / "game.txt"));
    script = replace_once(script, "| Hello Pell, good day.\n", "| Hello {red}Wren{default}, good day.{box}\n| A new box!\n");
    romtool_test::write_file(dir.path / "game.txt", text(script));
    const RunResult imported = inktool({"import", "game.txt"}, dir.path);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_NE(imported.out.find("1 of 3 messages changed"), std::string::npos) << imported.out;
    const RunResult checked = inktool({"check"}, dir.path);
    EXPECT_EQ(checked.exit_code, 0) << checked.out;

    // The editor's own start-up load, on the folder's files.
    fs::current_path(dir.path);
    load_message_files();
    ASSERT_TRUE(store.save_enabled) << "the editor fell back to its default message";
    reset_edit_state();
    refresh_current_entry();
    reload_step(true);
    ed.loaded_box = ed.box_index;
    EXPECT_EQ(ed.message_id, 0x0100);
    EXPECT_EQ(ed.last_box, 1u) << "the box-end tag made a second box";
    const Bytes first_box(ed.EditBuffer, ed.EditBuffer + edit_length());
    EXPECT_EQ(first_box, text(std::string("Hello \x01Wren") + std::string(1, '\0') + ", good day.\x12"));

    // Drawn: "Hello " white, then W in red, then the comma white again.
    // (No cursor line over the first glyph, which would hide its cell.)
    clear();
    ed.cursor = rt::UndrawnCursor;
    draw_box();
    int x = 81;
    for (char c : std::string("Hello ")) x += glyph_width(static_cast<uint8_t>(c));
    EXPECT_EQ(cell(81, 210), 'H' - 0x20);
    EXPECT_TRUE(Near(glyph_colour(81, 210), rgb(0xFFFFFF)));
    EXPECT_EQ(cell(x, 210), 'W' - 0x20);
    EXPECT_TRUE(Near(glyph_colour(x, 210), rgb(ColourTable[1])));
    for (char c : std::string("Wren")) x += glyph_width(static_cast<uint8_t>(c));
    EXPECT_EQ(cell(x, 210), ',' - 0x20);
    EXPECT_TRUE(Near(glyph_colour(x, 210), rgb(0xFFFFFF)));

    // The next box holds the new text.
    go_next_box();
    reload_step(false);
    ed.loaded_box = ed.box_index;
    EXPECT_EQ(Bytes(ed.EditBuffer, ed.EditBuffer + edit_length()), text("A new box!\xBF"));
    clear();
    ed.cursor = rt::UndrawnCursor;
    draw_box();
    EXPECT_EQ(cell(81, 210), 'A' - 0x20);

    // The other messages are as they were.
    go_next_message();
    refresh_current_entry();  // as every pass of the frame loop does
    reload_step(false);
    EXPECT_EQ(Bytes(ed.EditBuffer, ed.EditBuffer + edit_length()), text("Second message\xBF"));
}

}  // namespace
