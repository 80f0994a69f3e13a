// preview_test.cpp - inktool preview as users run it: every PNG against the
// window's own drawing of the same box, the sheet's warnings, the choice of
// messages (--only, --changed-since), bad input, and the sheet in a browser.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "editor/app.h"
#include "romtool/romtool_support.h"
#include "store/script_fixture.h"

namespace {

using romtool_test::RunOptions;
using romtool_test::RunResult;
using romtool_test::ScratchDir;
using script_fixture::Bytes;
using script_fixture::Files;
namespace fs = std::filesystem;
using namespace std::string_literals;

RunResult inktool(const std::vector<std::string>& args, const fs::path& cwd = fs::current_path(),
                  long long file_size_limit = -1) {
    RunOptions o;
    o.argv = {INKTOOL_PATH};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = cwd;
    o.file_size_limit = file_size_limit;
    return romtool_test::run_program(o);
}

void write_set(const fs::path& dir, const Files& f) {
    fs::create_directories(dir);
    romtool_test::write_file(dir / TableFileName, f.table);
    romtool_test::write_file(dir / DataFileName, f.data);
}

std::string read_text(const fs::path& p) { return romtool_test::text_of(romtool_test::read_file(p)); }

Bytes text_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A message with its header's box type (byte 0) and icon (byte 2).
script_fixture::Message boxed(uint16_t id, uint8_t type, uint8_t icon, const std::string& text) {
    script_fixture::Message m = script_fixture::message(id, text_of(text));
    m.header[0] = type;
    m.header[2] = icon;
    return m;
}

// Every box type, with and without icons (a light type's sits further
// left), every colour, special characters, a sound code, a hidden code, a
// stop code, several boxes, a line too wide and more lines than the box
// shows.
std::vector<script_fixture::Message> drawing_cases() {
    std::vector<script_fixture::Message> list;
    const char* words[] = {"Brindle market opens at dawn.", "The ferry waits\x11" "by the mill.",
                           "Lamps along\x11" "the long quay."};
    for (uint8_t type = 0; type < 16; ++type) {
        const uint8_t icon = type % 3 == 0 ? 0xFE : static_cast<uint8_t>(type * 5);
        list.push_back(boxed(static_cast<uint16_t>(0x0100 + type), type, icon, words[type % 3]));
    }
    list.push_back(boxed(0x0200, 0, 0xFE,
                         "\x01" "red \x02" "green \x03" "blue \x04" "yellow\x11" "\x05" "cyan \x06" "magenta \x07"
                         "grey \x08" "orange\x00 plain"s));
    list.push_back(boxed(0x0201, 6, 0x02, "Light \x01" "red\x00 back to black"s));
    list.push_back(boxed(0x0202, 0, 0xFE, "Face \x16 signs \xB0\xB5\xBB and \x9F\xA0"));
    list.push_back(boxed(0x0203, 0, 0xFE, "Bell \x1E\x29\x01 rings\x1B\x00\x05 on\x0C hidden"s));
    list.push_back(boxed(0x0204, 0, 0xFE, "First box\x12" "Second box\x10" "Third box"));
    list.push_back(boxed(0x0205, 0, 0x01,
                         "WWWWWWWWWWWWWWWWWWWWWWWWWW too wide\x11two\x11three\x11" "four\x11" "five\x11six"));
    return list;
}

// The id of a record, its boxes, and whether the sheet should warn of it.
struct Shown {
    uint16_t id;
    uint32_t boxes;
};

// SDL's PNG reader: RGB of pixel (x, y).
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb pixel(SDL_Surface* s, int x, int y) {
    Uint32 raw = 0;
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    std::memcpy(&raw, p, s->format->BytesPerPixel);
    Rgb c{};
    SDL_GetRGB(raw, s->format, &c.r, &c.g, &c.b);
    return c;
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The number of pixels where the PNG (drawn `scale` times as large) differs
// from the window's box area; the first difference goes to `first`.
size_t differing_pixels(SDL_Surface* png, int scale, std::string& first) {
    const SDL_Rect a = BoxAreaRect;
    size_t count = 0;
    for (int y = 0; y < a.h * scale; ++y)
        for (int x = 0; x < a.w * scale; ++x) {
            const Rgb want = pixel(app.screen, a.x + x / scale, a.y + y / scale);
            const Rgb got = pixel(png, x, y);
            if (got == want) continue;
            if (count++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + ": preview " + std::to_string(got.r) +
                        "," + std::to_string(got.g) + "," + std::to_string(got.b) + ", window " +
                        std::to_string(want.r) + "," + std::to_string(want.g) + "," + std::to_string(want.b);
        }
    return count;
}

class Preview : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path set_dir = scratch.path / "set";
    fs::path out = scratch.path / "out";
};

// The window, started on the set, shows box `box` of record `record`: the
// pass loads it, then the box area is drawn as the pass draws it, with the
// cursor where the drawing never reaches.
void show_in_window(uint32_t record, uint32_t box) {
    ed.entry_offset = record * TableRecordSize;
    ed.box_index = static_cast<uint8_t>(box);
    ed.reload = true;
    run_pass();
    ASSERT_EQ(ed.entry_offset, record * TableRecordSize);
    draw_main_background();
    draw_box_background();
    ed.cursor = EditBufferSize + 1;
    draw_edit_buffer();
}

TEST_F(Preview, EveryBoxIsTheWindowsDrawingPixelForPixel) {
    const std::vector<script_fixture::Message> list = drawing_cases();
    write_set(set_dir, script_fixture::build(list));
    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");   // no progress line: stderr is not a terminal
    const RunResult scaled = inktool({"preview", "--dir", set_dir.string(), "-o", (scratch.path / "x3").string(),
                                      "--only", "0205,0201", "--scale", "3"});
    ASSERT_EQ(scaled.exit_code, 0) << scaled.err;

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path old_dir = fs::current_path();
    fs::current_path(set_dir);
    ASSERT_TRUE(startup(MinScale));
    run_pass();
    size_t compared = 0;
    for (uint32_t k = 0; k < list.size(); ++k) {
        const uint16_t id = list[k].id;
        char name[16];
        std::snprintf(name, sizeof name, "%04X", id);
        for (uint32_t b = 0;; ++b) {
            const fs::path png_path = out / (std::string(name) + "-" + std::to_string(b + 1) + ".png");
            if (b > 0 && !fs::exists(png_path)) break;
            SCOPED_TRACE(png_path.filename().string());
            show_in_window(k, b);
            Surface png(IMG_Load(png_path.c_str()));
            ASSERT_TRUE(png) << IMG_GetError();
            ASSERT_EQ(png->w, BoxAreaRect.w);
            ASSERT_EQ(png->h, BoxAreaRect.h);
            std::string first;
            EXPECT_EQ(differing_pixels(png.get(), 1, first), 0u) << first;
            const fs::path big = scratch.path / "x3" / png_path.filename();
            if (fs::exists(big)) {
                Surface png3(IMG_Load(big.c_str()));
                ASSERT_TRUE(png3) << IMG_GetError();
                ASSERT_EQ(png3->w, 3 * BoxAreaRect.w);
                EXPECT_EQ(differing_pixels(png3.get(), 3, first), 0u) << first;
                compared += 1;
            }
            compared += 1;
            // The overflowing message shows its marks: a red bar in the box's
            // left margin, level with the wide first line (the first line of
            // six sits at y 178).
            if (id == 0x0205) {
                const Rgb mark = pixel(png.get(), 45 - BoxAreaRect.x, 178 + 5 - BoxAreaRect.y);
                EXPECT_EQ(mark, (Rgb{0xFF, 0, 0}));
            }
        }
    }
    shutdown();
    fs::current_path(old_dir);
    // Every box of every message, the three boxes of 0204 included, and the
    // two scaled ones.
    EXPECT_EQ(compared, list.size() + 2 + 2);

    // Two messages of one box type with other words give other pictures:
    // the comparison above is not between two empty boxes.
    EXPECT_NE(romtool_test::read_file(out / "0100-1.png"), romtool_test::read_file(out / "0103-1.png"));
}

TEST_F(Preview, SheetListsEveryMessageWithItsTextAndWarnings) {
    const std::vector<script_fixture::Message> list = drawing_cases();
    write_set(set_dir, script_fixture::build(list));
    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string html = read_text(out / "index.html");
    for (const script_fixture::Message& m : list) {
        char anchor[32];
        std::snprintf(anchor, sizeof anchor, "id=\"%04X\"", m.id);
        EXPECT_NE(html.find(anchor), std::string::npos) << anchor;
    }
    // In table order, each box's text in export's notation beside its image.
    EXPECT_LT(html.find("id=\"0100\""), html.find("id=\"010F\""));
    EXPECT_NE(html.find("<pre>Brindle market opens at dawn.</pre><img src=\"0100-1.png\""), std::string::npos);
    EXPECT_NE(html.find("0204-3.png"), std::string::npos);
    EXPECT_NE(html.find("Bell {sound:"), std::string::npos);
    // The one message past its box: its first line's width against the room
    // the overflow mark allows with an icon (352 - 81 - 40), and its lines.
    const std::regex wide("box 1, line 1: ([0-9]+) px wide, the box has room for 231");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(html, m, wide)) << html.substr(0, 2000);
    EXPECT_GT(std::stoi(m[1]), 231);
    EXPECT_NE(html.find("box 1: 6 lines, the box shows 4"), std::string::npos);
    EXPECT_EQ(std::regex_search(html, std::regex("class=\"message warned\" id=\"0205\"")), true);
    EXPECT_EQ(html.find("class=\"message warned\" id=\"0100\""), std::string::npos);
    EXPECT_NE(html.find("<span id=\"count-warnings\">2</span>"), std::string::npos);
    EXPECT_NE(r.out.find("preview: 22 messages, 24 boxes, 2 warnings"), std::string::npos) << r.out;
}

// A line exactly as wide as the room fits; one pixel more does not.
TEST_F(Preview, LineFitsUpToTheOverflowMarksLimit) {
    // Without an icon the room is 352 - 81 pixels: nineteen W and a
    // parenthesis fill it exactly; an apostrophe more runs past.
    const int room = box_line_room(0, 0xFE);
    ASSERT_EQ(room, 271);
    const std::string line = std::string(19, 'W') + "(";
    const uint8_t narrow = '\'';
    ASSERT_EQ(19 * glyph_width('W') + glyph_width('('), room);
    write_set(set_dir, script_fixture::build({boxed(0x0001, 0, 0xFE, line), boxed(0x0002, 0, 0xFE, line + char(narrow))}));
    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string html = read_text(out / "index.html");
    EXPECT_EQ(html.find("class=\"message warned\" id=\"0001\""), std::string::npos);
    EXPECT_NE(html.find("class=\"message warned\" id=\"0002\""), std::string::npos);
    EXPECT_NE(html.find(std::to_string(room + glyph_width(narrow)) + " px wide, the box has room for " +
                        std::to_string(room)),
              std::string::npos);
}

TEST_F(Preview, ChangedSinceDrawsExactlyTheEditedMessages) {
    std::vector<script_fixture::Message> list;
    for (uint16_t id = 0; id < 12; ++id)
        list.push_back(boxed(id, 0, 0xFE, "Message " + std::to_string(id) + "\x12" "second box"));
    const fs::path before = scratch.path / "before";
    write_set(before, script_fixture::build(list));
    list[2].text = text_of("Message two, reworded\x12" "second box");
    list[5].header[0] = 6;                                  // only its box type
    list[9].text = text_of("Message \x01nine\x00\x12" "second\x12" "third"s);   // a colour and a box more
    write_set(set_dir, script_fixture::build(list));

    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string(), "--changed-since",
                                 before.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // The source's boxes stand beside the changed ones: 0009 had two.
    EXPECT_EQ(files, (std::vector<std::string>{".inktool-preview", "0002-1.png", "0002-2.png", "0005-1.png", "0005-2.png", "0009-1.png",
                                               "0009-2.png", "0009-3.png", "index.html", "source-0002-1.png",
                                               "source-0002-2.png", "source-0005-1.png", "source-0005-2.png",
                                               "source-0009-1.png", "source-0009-2.png"}));
    const std::string html = read_text(out / "index.html");
    EXPECT_EQ(std::regex_search(html, std::regex("<section")), true);
    size_t sections = 0;
    for (size_t at = html.find("<section"); at != std::string::npos; at = html.find("<section", at + 1)) ++sections;
    EXPECT_EQ(sections, 3u);
    // The tag counts of the source set: 0009 gained a box end and two colour tags.
    EXPECT_NE(html.find("2 box-end tags, 1 in the source"), std::string::npos);
    EXPECT_NE(html.find("2 colour tags, 0 in the source"), std::string::npos);
    EXPECT_NE(html.find("class=\"message warned\" id=\"0009\""), std::string::npos);
    EXPECT_EQ(html.find("class=\"message warned\" id=\"0002\""), std::string::npos);
}

// Bad input: a clear line, the exit code, and nothing in OUTDIR that reads
// as a finished preview.
TEST_F(Preview, BadInputLeavesNoSheet) {
    write_set(set_dir, script_fixture::build({boxed(0x0003, 0, 0xFE, "One\x12Two"), boxed(0x0004, 0, 0xFE, "Three")}));
    const fs::path empty = scratch.path / "empty";
    fs::create_directories(empty);
    const fs::path a_file = scratch.path / "a-file";
    romtool_test::write_file(a_file, text_of("not a folder"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
        fs::path target;
    };
    const Case cases[] = {
        {"folder without the files", {"--dir", empty.string(), "-o", out.string()}, 3, "cannot read", out},
        {"OUTDIR is a file", {"--dir", set_dir.string(), "-o", a_file.string()}, 3, "cannot make the folder", a_file},
        {"OUTDIR under a file", {"--dir", set_dir.string(), "-o", (a_file / "out").string()}, 3,
         "cannot make the folder", a_file / "out"},
        {"unknown id", {"--dir", set_dir.string(), "-o", out.string(), "--only", "0003,0BAD"}, 1,
         "no message with id 0BAD", out},
        {"id that is no number", {"--dir", set_dir.string(), "-o", out.string(), "--only", "xyz"}, 64,
         "'xyz' is not a message id", out},
        {"scale out of range", {"--dir", set_dir.string(), "-o", out.string(), "--scale", "5"}, 64,
         "--scale takes a whole number from 1 to 4", out},
        {"no OUTDIR", {"--dir", set_dir.string()}, 64, "preview needs -o OUTDIR", out},
        {"changed-since folder without the files", {"--dir", set_dir.string(), "-o", out.string(), "--changed-since",
                                                     empty.string()}, 3, "cannot read", out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = inktool(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("inktool: "), 0u) << r.err;
        EXPECT_FALSE(fs::exists(c.target / "index.html"));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(out));
}

// A run that cannot write its images stops at the first, leaves no partial
// file, and takes away the sheet of an earlier run, which no longer matches.
TEST_F(Preview, FailedWriteRemovesTheOldSheet) {
    write_set(set_dir, script_fixture::build({boxed(0x0003, 0, 0xFE, "One\x12Two"), boxed(0x0004, 0, 0xFE, "Three")}));
    ASSERT_EQ(inktool({"preview", "--dir", set_dir.string(), "-o", out.string()}).exit_code, 0);
    ASSERT_TRUE(fs::exists(out / "index.html"));
    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string()}, fs::current_path(), 2000);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("inktool: cannot write"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out / "index.html"));
    // The pictures of the first run, and the marker that says they are ours.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_TRUE(e.path().extension() == ".png" || e.path().filename() == ".inktool-preview") << e.path();

    // As a user without write permission on OUTDIR.
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    const fs::path locked = scratch.path / "locked";
    fs::create_directories(locked);
    chmod(locked.c_str(), 0555);
    RunOptions o;
    o.argv = romtool_test::unprivileged({INKTOOL_PATH, "preview", "--dir", set_dir.string(), "-o", locked.string()});
    o.cwd = scratch.path;
    chmod(set_dir.c_str(), 0755);
    const RunResult denied = romtool_test::run_program(o);
    EXPECT_EQ(denied.exit_code, 3) << denied.err;
    EXPECT_NE(denied.err.find("inktool: cannot write"), std::string::npos) << denied.err;
    EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace

//-----------------------------------------------------------------------------
// The sheet in a browser
//-----------------------------------------------------------------------------
// Debian's chromium, headless, opens the sheet from the file system: a
// screenshot, then the document after its script ran, plain and with each
// filter preset in the address.

namespace {

std::string find_chromium() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

RunResult chromium(const fs::path& profile, const std::vector<std::string>& args) {
    fs::create_directories(profile);   // a new, empty profile each time
    RunOptions o;
    o.argv = {find_chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + profile.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = profile;
    o.deadline_ms = 120000;
    return romtool_test::run_program(o);
}

size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(Preview, SheetWorksInABrowserFromTheFileSystem) {
    if (find_chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    const std::vector<script_fixture::Message> list = drawing_cases();
    write_set(set_dir, script_fixture::build(list));
    ASSERT_EQ(inktool({"preview", "--dir", set_dir.string(), "-o", out.string()}).exit_code, 0);
    const std::string page = "file://" + (out / "index.html").string();

    const fs::path shot = fs::path(INKWRIGHT_BINARY_DIR) / "proofreading-sheet.png";
    fs::remove(shot);
    const RunResult s = chromium(scratch.path / "profile-shot",
                                 {"--window-size=900,1000", "--hide-scrollbars", "--screenshot=" + shot.string(), page});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    const Bytes png = romtool_test::read_file(shot);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));

    struct Case {
        const char* query;
        size_t shown;
    };
    // Five messages hold "ferry" (the filter ignores case); one has warnings.
    const Case cases[] = {{"", list.size()}, {"?q=FERRY", 5}, {"?warnings=1", 1}, {"?q=ferry&warnings=1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const RunResult d = chromium(scratch.path / (std::string("profile") + std::to_string(&c - cases)),
                                     {"--dump-dom", page + c.query});
        ASSERT_EQ(d.exit_code, 0) << d.err;
        const std::string& dom = d.out;
        // Every message row is there, in or out of view; the warned one is marked.
        EXPECT_EQ(count_of(dom, "<section class=\"message"), list.size());
        EXPECT_EQ(count_of(dom, "<section class=\"message warned\" id=\"0205\""), 1u);
        EXPECT_EQ(count_of(dom, "<section class=\"message warned\""), 1u);
        EXPECT_EQ(count_of(dom, "\" hidden=\"\">"), list.size() - c.shown);
        EXPECT_NE(dom.find(std::to_string(c.shown) + " of " + std::to_string(list.size()) + " shown"), std::string::npos);
    }
}

// The same files whatever the number of processes that draw them: each PNG
// depends on its pixels only, and the sheet is written by inktool itself.
TEST_F(Preview, EveryCountOfWorkersWritesTheSameFiles) {
    const std::vector<script_fixture::Message> list = drawing_cases();
    write_set(set_dir, script_fixture::build(list));
    std::map<std::string, std::string> first;
    for (const char* workers : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(workers);
        const fs::path dir = scratch.path / (std::string("w") + workers);
        const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", dir.string(), "--workers", workers});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir))
            files[e.path().filename().string()] = read_text(e.path());
        ASSERT_GT(files.size(), list.size());
        if (first.empty()) first = files;
        else EXPECT_TRUE(files == first) << "the files differ from those of one process";
    }
    const RunResult bad = inktool({"preview", "--dir", set_dir.string(), "-o", out.string(), "--workers", "9"});
    EXPECT_EQ(bad.exit_code, 64);
    EXPECT_NE(bad.err.find("--workers takes a whole number from 1 to 8"), std::string::npos) << bad.err;
}

// Records that all point into one message: the message is drawn once, and
// the records into it draw nothing of their own.
TEST_F(Preview, RecordsIntoOneMessageDrawItOnce) {
    script_fixture::Files f = script_fixture::build({boxed(0x0000, 0, 0xFE, std::string(4000, 'a'))});
    constexpr uint32_t Records = 900;
    f.table.assign(Records * TableRecordSize, 0);
    for (uint32_t k = 0; k < Records; ++k) {
        f.table[k * 8] = static_cast<uint8_t>(k >> 8);
        f.table[k * 8 + 1] = static_cast<uint8_t>(k);
        script_fixture::put_offset(f.table, k, k * 4);
    }
    write_set(set_dir, f);
    const RunResult r = inktool({"preview", "--dir", set_dir.string(), "-o", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("preview: 1 messages, 1 boxes"), std::string::npos) << r.out;
    size_t images = 0;
    for (const auto& e : fs::directory_iterator(out)) images += e.path().extension() == ".png";
    EXPECT_EQ(images, 1u);
}
