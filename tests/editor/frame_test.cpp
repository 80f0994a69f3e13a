// frame_test.cpp - whole passes of the frame loop under the dummy video
// driver, with events pushed into SDL's queue, in a folder of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/app.h"
#include "message_fixture.h"
#include "panels/panels.h"
#include "store/durable.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> folder_listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError(); }

void push_key(SDLKey sym, uint16_t unicode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    push(e);
}

void push_button(Uint8 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    push(e);
}
void push_press(int x, int y) { push_button(SDL_MOUSEBUTTONDOWN, x, y); }
void push_release(int x, int y) { push_button(SDL_MOUSEBUTTONUP, x, y); }

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}

// Places on the main window that the passes below click.
constexpr int SaveLabelX = 150, SaveLabelY = 296;
constexpr int AddBoxX = 40, AddBoxY = 300;
constexpr int DeleteBoxX = 50, DeleteBoxY = 320;
constexpr int NextMessageX = 380, NextMessageY = 218;
constexpr int LowerArrowX = 200, LowerArrowY = 258;
constexpr int BoxButtonX = 356, BoxButtonY = 38;
constexpr int CollapseX = 262, CollapseY = 54;
constexpr int SearchButtonX = 300, SearchButtonY = 36;
constexpr int SearchFieldX = 500, SearchFieldY = 48;
// The "p" of "Alpha one" (A 81-92, l 92-95, p 95-102) on its one line at y 210.
constexpr int TextX = 98, TextY = 216;
constexpr uint32_t IndexOfP = 2;

class Passes : public ::testing::Test {
protected:
    fs::path old_dir;
    fs::path dir;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        old_dir = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-frame-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    fixture::Files write_fixture() {
        fixture::Files f = fixture::build(fixture::messages());
        write_file(dir / "mm_table", f.table);
        write_file(dir / "mm_message_data_static", f.data);
        return f;
    }
    std::vector<uint8_t> table_on_disk() { return read_file(dir / "mm_table"); }
    std::vector<uint8_t> data_on_disk() { return read_file(dir / "mm_message_data_static"); }

    // Start-up and the first pass, which loads box 0 of the first message.
    void start() {
        ASSERT_TRUE(startup());
        run_pass();
        ASSERT_TRUE(app.running);
    }
    void quit() {
        push_quit();
        run_pass();
        EXPECT_FALSE(app.running);
        shutdown();
    }
};

// A run that had to create the default files removes them again: the folder
// ends as it began.
TEST_F(Passes, EmptyFolderIsLeftAsItWas) {
    ASSERT_TRUE(startup());
    EXPECT_EQ(app.window_width, MainWidth);
    ASSERT_NE(app.screen, nullptr);
    EXPECT_EQ(app.screen->w, MainWidth);
    EXPECT_EQ(app.screen->h, WindowHeight);
    for (int i = 0; i < 3; ++i) {
        run_pass();
        ASSERT_TRUE(app.running);
    }
    EXPECT_EQ(ed.message_id, 0x1000);
    quit();
    EXPECT_TRUE(folder_listing(dir).empty());
}

// The click on "Not Saved" and the window's close arrive in the same pass:
// the reload step commits before the files are written.
TEST_F(Passes, QuitInTheSamePassAsNotSavedCommitsFirst) {
    fixture::Files f = write_fixture();
    start();
    push_key(SDLK_z, 'Z');
    run_pass();
    EXPECT_EQ(ed.dirty, DirtyEdited);
    push_press(SaveLabelX, SaveLabelY);
    quit();

    fixture::Files want =
        fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    EXPECT_EQ(data_on_disk(), want.data);
    EXPECT_EQ(table_on_disk(), want.table);
}

TEST_F(Passes, QuitDropsAnUncommittedEdit) {
    fixture::Files f = write_fixture();
    start();
    push_key(SDLK_z, 'Z');
    run_pass();
    quit();
    EXPECT_EQ(data_on_disk(), f.data);
    EXPECT_EQ(table_on_disk(), f.table);
}

//-----------------------------------------------------------------------------
// A save that fails at quit
//-----------------------------------------------------------------------------
// Here a folder stands where the data's temporary file would go, so every
// save fails and the old files stay as they were.

// A folder in the save record's name: no save can write beside it.
void block_the_save(const fs::path& dir) { fs::create_directory(dir / SaveRecordFileName); }
void unblock_the_save(const fs::path& dir) { fs::remove(dir / SaveRecordFileName); }

// Red pixels (colour 1 of the text colours) where the save-state label stands,
// up to the credit name.
int red_in_label_place() {
    SDL_Surface* s = app.screen;
    if (!s || SDL_LockSurface(s) != 0) return -1;
    int red = 0;
    for (int y = 290; y <= 308; ++y) {
        for (int x = 111; x < 280; ++x) {
            const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
            Uint32 value = 0;
            std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(value, s->format, &r, &g, &b);
            if (r > 150 && g < 80 && b < 80) ++red;
        }
    }
    SDL_UnlockSurface(s);
    return red;
}

// A commit of "Z" at the start of the first box, then a close whose save
// fails: the run goes on and shows why.
void commit_then_fail_to_save(const fs::path& dir) {
    push_key(SDLK_z, 'Z');
    run_pass();
    push_press(SaveLabelX, SaveLabelY);
    run_pass();
    ASSERT_EQ(ed.dirty, DirtyClean);
    block_the_save(dir);
    push_quit();
    run_pass();
    ASSERT_TRUE(app.running) << "a failed save ended the run";
    ASSERT_TRUE(save_failure_pending());
}

// A close right after a failed save that cannot save either: the run ends,
// with exit code 1 and the line on standard error.
void close_and_expect_the_run_to_end_unsaved() {
    ::testing::internal::CaptureStderr();
    push_quit();
    run_pass();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.exit_code, 1);
    EXPECT_NE(err.find("Inkwright: could not save mm_message_data_static and mm_table"), std::string::npos) << err;
}

TEST_F(Passes, AFailedSaveKeepsTheRunAndASecondCloseEndsItUnsaved) {
    fixture::Files f = write_fixture();
    start();
    ::testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(commit_then_fail_to_save(dir));
    EXPECT_EQ(app.save_error, SaveError::NotAFile);
    EXPECT_GT(red_in_label_place(), 20) << "no red line where the label stands";
    EXPECT_EQ(data_on_disk(), f.data);
    EXPECT_EQ(table_on_disk(), f.table);
    // The committed change is still there, and the run goes on as usual.
    run_pass();
    EXPECT_TRUE(app.running);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), 12), std::string("ZAlpha one\x10\xFF"));
    EXPECT_GT(red_in_label_place(), 20);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a failure the run survives is shown, not printed";

    close_and_expect_the_run_to_end_unsaved();
    shutdown();
    EXPECT_EQ(data_on_disk(), f.data);
    EXPECT_EQ(table_on_disk(), f.table);
}

// A close with an edit not yet committed drops it as always; when its save
// fails, the red line shows all the same, and stays while the user goes on
// typing into that edit.
TEST_F(Passes, TheRedLineShowsAfterACloseWithAnUncommittedEdit) {
    fixture::Files f = write_fixture();
    start();
    push_key(SDLK_z, 'Z');
    run_pass();
    block_the_save(dir);
    push_quit();
    run_pass();
    ASSERT_TRUE(app.running);
    EXPECT_EQ(ed.dirty, DirtyEdited);
    EXPECT_GT(red_in_label_place(), 20);
    push_key(SDLK_z, 'Z');
    run_pass();
    EXPECT_GT(red_in_label_place(), 20);
    close_and_expect_the_run_to_end_unsaved();
    shutdown();
    EXPECT_EQ(data_on_disk(), f.data);
}

// The user makes room and closes again: that close saves the committed
// change and the run ends as usual.
TEST_F(Passes, TheCloseAfterAFailedSaveTriesAgain) {
    fixture::Files f = write_fixture();
    start();
    ASSERT_NO_FATAL_FAILURE(commit_then_fail_to_save(dir));
    unblock_the_save(dir);
    ::testing::internal::CaptureStderr();
    push_quit();
    run_pass();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.exit_code, 0);
    shutdown();
    fixture::Files want = fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    EXPECT_EQ(data_on_disk(), want.data);
    EXPECT_EQ(table_on_disk(), want.table);
}

// While another program writes the folder (it holds the pair's lock alone),
// a close waits for it, then keeps the run with "Not saved: in use
// elsewhere" and the files as they were; once that program is done, the
// next close saves.
TEST_F(Passes, ACloseWhileAnotherProgramWritesTheFolderWaitsThenSaysSo) {
    fixture::Files f = write_fixture();
    start();
    push_key(SDLK_z, 'Z');
    run_pass();
    push_press(SaveLabelX, SaveLabelY);
    run_pass();
    ASSERT_EQ(ed.dirty, DirtyClean);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        HeldLock held;
        const char c = take_lock(pair_lock_path(""), LockMode::Exclusive, 0, held).outcome == LockOutcome::Held ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    push_quit();
    run_pass();
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(app.running) << "the run ended unsaved";
    EXPECT_EQ(app.save_error, SaveError::InUse);
    EXPECT_EQ(data_on_disk(), f.data);
    EXPECT_EQ(table_on_disk(), f.table);

    quit();
    EXPECT_EQ(app.exit_code, 0);
    fixture::Files want = fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    EXPECT_EQ(data_on_disk(), want.data);
    EXPECT_EQ(table_on_disk(), want.table);
}

// A change to the data after the failure means the work goes on: the label
// comes back, and the next close that cannot save keeps the run again
// (a second one then ends it). Typing that is not committed and moving
// around change nothing that would be saved; typing shows "Not Saved" in the
// red line's place, so the commit it needs stays in view.
TEST_F(Passes, AChangeAfterAFailedSaveMakesTheNextCloseAFirstOne) {
    struct Case {
        const char* what;
        void (*act)();
        bool changes_the_data;
        bool red_line_stays;
    };
    const Case cases[] = {
        {"a commit", [] { push_key(SDLK_y, 'Y'); run_pass(); push_press(SaveLabelX, SaveLabelY); }, true, false},
        {"Add Box", [] { push_press(AddBoxX, AddBoxY); }, true, false},
        {"Delete Box", [] { push_press(DeleteBoxX, DeleteBoxY); }, true, false},
        {"a box style", [] { set_box_style(4); }, true, false},
        {"typing without a commit", [] { push_key(SDLK_y, 'Y'); }, false, false},
        {"the next message", [] { push_press(NextMessageX, NextMessageY); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unblock_the_save(dir);
        write_fixture();
        start();
        ASSERT_NO_FATAL_FAILURE(commit_then_fail_to_save(dir));
        c.act();
        run_pass();
        run_pass();
        ASSERT_TRUE(app.running);
        EXPECT_EQ(save_failure_pending(), !c.changes_the_data);
        EXPECT_EQ(save_failure_shown(), c.red_line_stays);
        EXPECT_EQ(red_in_label_place() > 20, c.red_line_stays);

        if (c.changes_the_data) {
            push_quit();
            run_pass();
            EXPECT_TRUE(app.running) << "the close after a change gave up without showing why";
            EXPECT_TRUE(save_failure_shown());
            EXPECT_GT(red_in_label_place(), 20);
        }
        close_and_expect_the_run_to_end_unsaved();
        shutdown();
    }
}

// Before the first reload the edit buffer is an empty text: a key and Add
// Box in the first pass leave no trace.
TEST_F(Passes, EventsOfTheFirstPassAreHarmless) {
    fixture::Files f = write_fixture();
    ASSERT_TRUE(startup());
    EXPECT_EQ(ed.EditBuffer[0], EndOfBuffer);
    push_key(SDLK_q, 'Q');
    push_press(40, 300);   // Add Box
    run_pass();
    EXPECT_EQ(ed.dirty, DirtyClean);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), 11),
              std::string("Alpha one\x10\xFF"));
    quit();
    EXPECT_EQ(data_on_disk(), f.data);
    EXPECT_EQ(table_on_disk(), f.table);
}

// The events move to the next message; the same pass shows its id and loads
// its first box, and loaded_box follows box_index at the end of the pass.
TEST_F(Passes, NavigationIsLoadedInTheSamePass) {
    write_fixture();
    start();
    push_press(LowerArrowX, LowerArrowY);
    run_pass();
    EXPECT_EQ(ed.loaded_box, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), 10),
              std::string("Beta two\x12\xFF"));
    push_press(NextMessageX, NextMessageY);
    run_pass();
    EXPECT_EQ(ed.message_id, 0x0101);
    EXPECT_EQ(ed.loaded_box, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ed.EditBuffer), 16),
              std::string("Second message\xBF\xFF"));
    quit();
}

// A click whose press and release are handled in the same pass is over before
// the edit buffer is drawn; a press that lasts into the drawing starts a
// selection on the character under the pointer.
TEST_F(Passes, OnlyAPressThatLastsAPassMovesTheCursor) {
    write_fixture();
    start();
    run_pass();   // the box text is drawn from the second pass on
    ASSERT_EQ(ed.cursor, 0u);

    push_press(TextX, TextY);
    push_release(TextX, TextY);
    run_pass();
    EXPECT_EQ(ed.cursor, 0u);
    EXPECT_EQ(app.mouse.mouse_mode, MouseIdle);

    push_press(TextX, TextY);
    run_pass();
    EXPECT_EQ(app.mouse.mouse_mode, MouseDragging);
    EXPECT_EQ(ed.cursor, IndexOfP);
    push_release(TextX, TextY);
    run_pass();
    EXPECT_EQ(app.mouse.mouse_mode, MouseReleased);
    EXPECT_EQ(ed.cursor, IndexOfP);
    quit();
}

TEST_F(Passes, EscapeWhileTypingInTheSearchFieldEndsTheRun) {
    fixture::Files f = write_fixture();
    start();
    push_press(SearchButtonX, SearchButtonY);
    run_pass();
    EXPECT_EQ(app.panel, SearchPanel);
    run_pass();
    ASSERT_EQ(app.window_width, WideWidth);
    push_press(SearchFieldX, SearchFieldY);
    run_pass();
    ASSERT_EQ(app.mouse.mouse_mode, MouseSearchTyping);

    push_key(SDLK_ESCAPE, 0x1B);
    push_key(SDLK_a, 'a');
    run_pass();
    EXPECT_FALSE(app.running);
    EXPECT_EQ(ed.dirty, DirtyClean);
    shutdown();
    EXPECT_EQ(data_on_disk(), f.data) << "the run still saves on its way out";
}

// A panel widens the window on the pass after the click; Collapse narrows it
// the same way.
TEST_F(Passes, PanelsSwitchTheWindowWidthOnTheNextPass) {
    write_fixture();
    start();
    push_press(BoxButtonX, BoxButtonY);
    run_pass();
    EXPECT_EQ(app.panel, BoxOptionsPanel);
    EXPECT_EQ(app.window_width, MainWidth);
    run_pass();
    EXPECT_EQ(app.window_width, WideWidth);
    EXPECT_EQ(SDL_GetVideoSurface()->w, WideWidth);
    EXPECT_EQ(app.screen, SDL_GetVideoSurface());

    push_press(CollapseX, CollapseY);
    run_pass();
    EXPECT_EQ(app.panel, NoPanel);
    run_pass();
    EXPECT_EQ(app.window_width, MainWidth);
    EXPECT_EQ(SDL_GetVideoSurface()->w, MainWidth);
    EXPECT_EQ(app.screen, SDL_GetVideoSurface());
    quit();
}

//---- A scaled window ------------------------------------------------------------

// The window's pixel at (x, y) against the picture's at (x / s, y / s), both
// read in the same layout.
int differing_pixels(int scale) {
    SDL_Surface* w = app.window;
    SDL_Surface* p = app.screen;
    int differing = 0;
    for (int y = 0; y < w->h; ++y)
        for (int x = 0; x < w->w; ++x) {
            Uint32 a = 0, b = 0;
            std::memcpy(&a, static_cast<uint8_t*>(w->pixels) + y * w->pitch + x * 4, 4);
            std::memcpy(&b, static_cast<uint8_t*>(p->pixels) + (y / scale) * p->pitch + (x / scale) * 4, 4);
            differing += a != b;
        }
    return differing;
}

// The program draws at 1x into a picture of its own and shows it enlarged:
// the window is the picture with every pixel a scale x scale square, at both
// widths.
TEST_F(Passes, AScaledWindowShowsThePictureEnlarged) {
    write_fixture();
    ASSERT_TRUE(startup(2));
    run_pass();
    run_pass();
    ASSERT_EQ(app.scale, 2);
    ASSERT_NE(app.window, app.screen);
    EXPECT_EQ(app.window, SDL_GetVideoSurface());
    EXPECT_EQ(app.window->w, 2 * MainWidth);
    EXPECT_EQ(app.window->h, 2 * WindowHeight);
    EXPECT_EQ(app.screen->w, MainWidth);
    EXPECT_EQ(app.screen->h, WindowHeight);
    ASSERT_EQ(app.window->format->BytesPerPixel, 4);
    EXPECT_EQ(differing_pixels(2), 0);

    push_press(2 * BoxButtonX, 2 * BoxButtonY);
    run_pass();
    run_pass();
    ASSERT_EQ(app.panel, BoxOptionsPanel);
    EXPECT_EQ(app.window->w, 2 * WideWidth);
    EXPECT_EQ(app.screen->w, WideWidth);
    EXPECT_EQ(differing_pixels(2), 0);
    quit();
}

// Window pixels are divided down to the picture's before any hit test, so
// one session of presses, a drag onto the text, typing and a commit gives
// the same files at every scale.
TEST_F(Passes, EveryScaleMakesTheSameEdit) {
    std::vector<uint8_t> data_at_1x, table_at_1x;
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        fixture::Files f = write_fixture();
        ASSERT_TRUE(startup(scale));
        ASSERT_EQ(app.scale, scale);
        run_pass();
        auto at = [scale](int v) { return v * scale + scale - 1; };   // the square's far corner
        push_press(at(LowerArrowX), at(LowerArrowY));                 // box 1, "Beta two"
        push_release(at(LowerArrowX), at(LowerArrowY));
        run_pass();
        run_pass();
        push_press(at(TextX), at(TextY));                             // on the "t" of "Beta"
        run_pass();
        push_release(at(TextX), at(TextY));
        run_pass();
        EXPECT_EQ(ed.cursor, IndexOfP);
        push_key(SDLK_x, 'x');
        run_pass();
        push_press(at(SaveLabelX), at(SaveLabelY));
        run_pass();
        EXPECT_EQ(ed.dirty, DirtyClean);
        quit();
        const fixture::Files want =
            fixture::commit_model(f, 0, MessageHeaderSize + 10, 9, fixture::bytes("Bexta two\x12"));
        EXPECT_EQ(data_on_disk(), want.data);
        EXPECT_EQ(table_on_disk(), want.table);
        if (scale == 1) {
            data_at_1x = data_on_disk();
            table_at_1x = table_on_disk();
        }
        EXPECT_EQ(data_on_disk(), data_at_1x);
        EXPECT_EQ(table_on_disk(), table_at_1x);
        fs::remove(dir / "mm_table");
        fs::remove(dir / "mm_message_data_static");
    }
}

}  // namespace

namespace {

// Without a usable video driver the program says so on one line and ends
// with a failure, leaving no default files behind.
TEST_F(Passes, NoVideoMeansOneLineAndAFailure) {
    const std::string command = "SDL_VIDEODRIVER=no-such-driver '" + std::string(INKWRIGHT_PATH) +
                                "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_NE(output.find("Inkwright"), std::string::npos) << output;
    EXPECT_TRUE(folder_listing(dir).empty());
}

}  // namespace

namespace {

// Without a display and without a driver the user chose, the program says so
// on one line and ends with a failure, rather than letting SDL fall back to a
// driver that draws into the terminal. An empty SDL_VIDEODRIVER chooses
// nothing. (The timeout only ends a run that failed to stop by itself.)
TEST_F(Passes, NoDisplayMeansOneLineAndAFailure) {
    // A display number with no server behind it: no socket, and its TCP
    // port would be past 65535.
    const std::string refusing = ":60001";
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X60001"));
    struct Case {
        const char* name;
        std::string environment;
    };
    const Case cases[] = {
        {"no DISPLAY", "env -u SDL_AUDIODRIVER -u DISPLAY -u SDL_VIDEODRIVER"},
        {"a display that refuses", "env -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER DISPLAY=" + refusing},
        {"an empty SDL_VIDEODRIVER", "env -u SDL_AUDIODRIVER -u DISPLAY SDL_VIDEODRIVER="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
        const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
        const std::string command = c.environment + " timeout -s KILL 10 '" +
                                    std::string(INKWRIGHT_PATH) + "' >'" + out.string() + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        const std::vector<uint8_t> said = read_file(err), printed = read_file(out);
        fs::remove(out);
        fs::remove(err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_NE(WEXITSTATUS(status), 137) << "still running when it was killed";
        EXPECT_EQ(std::string(said.begin(), said.end()),
                  "Inkwright: no display (set DISPLAY or use SDL_VIDEODRIVER)\n");
        EXPECT_TRUE(printed.empty()) << printed.size() << " bytes on standard output";
        EXPECT_TRUE(folder_listing(dir).empty());
        for (const std::string& name : folder_listing(dir)) fs::remove_all(dir / name);
    }
}

}  // namespace

namespace {

void push_key_with(SDLKey sym, uint16_t unicode, SDLMod mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    e.key.keysym.mod = mod;
    push(e);
}
void push_ctrl(SDLKey sym) { push_key_with(sym, static_cast<uint16_t>(sym - SDLK_a + 1), KMOD_LCTRL); }
void push_click(int x, int y) {
    push_press(x, y);
    push_release(x, y);
}

std::string edit_text() {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(ed.EditBuffer, EndOfBuffer, EditBufferSize));
    return std::string(reinterpret_cast<const char*>(ed.EditBuffer), end ? end - ed.EditBuffer : 0);
}

// Typing, then a move to another box or message, which drops what was typed:
// the first Ctrl+Z comes back to the box with the typing, not saved; the
// next one takes the typing away. Redo makes both again in their order.
TEST_F(Passes, UndoBringsBackTypingThatAMoveDropped) {
    constexpr int UpperArrowX = 200, UpperArrowY = 178, PreviousMessageX = 26, PreviousMessageY = 218;
    struct Case {
        const char* name;
        uint8_t box;                        // of the first message, where "xy" is typed
        std::vector<void (*)()> move;       // events of the pass that moves
        uint32_t entry_after, box_after;
        const char* text_after;
    };
    const Case cases[] = {
        {"Page Down", 0, {[] { push_key(SDLK_PAGEDOWN, 0); }}, 8, 0, "Second message\xBF"},
        {"Page Up", 0, {[] { push_key(SDLK_PAGEUP, 0); }}, 24, 0, "End\xBF"},
        {"the next-message arrow", 0, {[] { push_click(NextMessageX, NextMessageY); }}, 8, 0,
         "Second message\xBF"},
        {"the previous-message arrow from box 1", 1, {[] { push_click(PreviousMessageX, PreviousMessageY); }}, 24,
         0, "End\xBF"},
        {"the lower box arrow", 0, {[] { push_click(LowerArrowX, LowerArrowY); }}, 0, 1, "Beta two\x12"},
        {"the upper box arrow", 1, {[] { push_click(UpperArrowX, UpperArrowY); }}, 0, 0, "Alpha one\x10"},
        {"Ctrl+G 102 Return", 0,
         {[] { push_ctrl(SDLK_g); }, [] { push_key(SDLK_1, '1'); }, [] { push_key(SDLK_0, '0'); },
          [] { push_key(SDLK_2, '2'); }, [] { push_key(SDLK_RETURN, '\r'); }},
         16, 0, "Third\x11" "line two\xBF"},
    };
    const std::vector<std::string> boxes = {"Alpha one\x10", "Beta two\x12"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::Files f = write_fixture();
        start();
        if (c.box == 1) {
            push_click(LowerArrowX, LowerArrowY);
            run_pass();
        }
        ed.cursor = 0;
        push_key(SDLK_x, 'x');
        push_key(SDLK_y, 'y');
        run_pass();
        const std::string typed = "xy" + boxes[c.box];
        ASSERT_EQ(edit_text(), typed);
        ASSERT_EQ(ed.dirty, DirtyEdited);

        for (void (*event)() : c.move) event();
        run_pass();
        EXPECT_EQ(ed.entry_offset, c.entry_after);
        EXPECT_EQ(ed.loaded_box, c.box_after);
        EXPECT_EQ(edit_text(), c.text_after);
        EXPECT_EQ(static_cast<int>(ed.dirty), static_cast<int>(DirtyClean));

        struct Step {
            SDLKey key;
            SDLMod mod;
            uint32_t entry, box;
            std::string text;
            DirtyState dirty;
        };
        const Step steps[] = {
            {SDLK_z, KMOD_LCTRL, 0, c.box, typed, DirtyEdited},
            {SDLK_z, KMOD_LCTRL, 0, c.box, boxes[c.box], DirtyClean},
            {SDLK_z, KMOD_LCTRL, 0, c.box, boxes[c.box], DirtyClean},   // nothing more to undo
            {SDLK_y, KMOD_LCTRL, 0, c.box, typed, DirtyEdited},
            {SDLK_z, static_cast<SDLMod>(KMOD_LCTRL | KMOD_LSHIFT), c.entry_after, c.box_after, c.text_after,
             DirtyClean},
            {SDLK_y, KMOD_LCTRL, c.entry_after, c.box_after, c.text_after, DirtyClean},   // nothing more
            {SDLK_z, KMOD_LCTRL, 0, c.box, typed, DirtyEdited},
        };
        for (size_t k = 0; k < std::size(steps); ++k) {
            SCOPED_TRACE("key " + std::to_string(k + 1) + " after the move");
            const Step& s = steps[k];
            push_key_with(s.key, static_cast<uint16_t>(s.key - SDLK_a + 1), s.mod);
            run_pass();
            EXPECT_EQ(ed.entry_offset, s.entry);
            EXPECT_EQ(ed.loaded_box, s.box);
            EXPECT_EQ(edit_text(), s.text);
            EXPECT_EQ(static_cast<int>(ed.dirty), static_cast<int>(s.dirty));
        }
        // Nothing of it was committed: the files stay as they were.
        quit();
        EXPECT_EQ(table_on_disk(), f.table);
        EXPECT_EQ(data_on_disk(), f.data);
    }
}

}  // namespace
