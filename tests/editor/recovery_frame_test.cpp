// recovery_frame_test.cpp - crash recovery through whole passes of the frame
// loop (dummy video driver): a run ended without its quit pass comes back at
// the next start-up with the notice where the save-state label stands, the
// first change gives the label its place back, and the quit writes what the
// killed run had committed and removes the recovery file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/app.h"
#include "message_fixture.h"
#include "render/render_fixture.h"
#include "store/durable.h"
#include "store/journal.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

// The save-state label's place, and the colours drawn there.
constexpr int LabelLeft = 111, LabelTop = 290, LabelRight = 200, LabelBottom = 308;
constexpr int SaveLabelX = 150, SaveLabelY = 296;

enum class Shown { Nothing, Saved, NotSaved, Green, Cyan, Red, Mixed };

const char* shown_name(Shown s) {
    switch (s) {
    case Shown::Nothing: return "nothing";
    case Shown::Saved: return "yellow Saved";
    case Shown::NotSaved: return "magenta Not Saved";
    case Shown::Green: return "a green notice";
    case Shown::Cyan: return "a cyan notice";
    case Shown::Red: return "a red line";
    case Shown::Mixed: return "mixed colours";
    }
    return "?";
}

// What the label's place shows, by the colours of its text pixels.
Shown label_place() {
    int yellow = 0, magenta = 0, green = 0, cyan = 0, red = 0;
    for (int y = LabelTop; y <= LabelBottom; ++y)
        for (int x = LabelLeft; x <= LabelRight; ++x) {
            const rt::Rgb c = rt::pixel(app.screen, x, y);
            if (c.r > 200 && c.g > 200 && c.b < 60) ++yellow;
            else if (c.r > 200 && c.g < 60 && c.b > 200) ++magenta;
            else if (c.g > 200 && c.r < 60 && c.b < 60) ++green;
            else if (c.g > 200 && c.b > 200 && c.r < 60) ++cyan;
            else if (c.r > 200 && c.g < 60 && c.b < 60) ++red;
        }
    const int kinds = (yellow > 0) + (magenta > 0) + (green > 0) + (cyan > 0) + (red > 0);
    if (kinds == 0) return Shown::Nothing;
    if (kinds > 1) return Shown::Mixed;
    if (red) return Shown::Red;
    return yellow ? Shown::Saved : magenta ? Shown::NotSaved : green ? Shown::Green : Shown::Cyan;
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

void push_save_label_press() {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = SaveLabelX;
    e.button.y = SaveLabelY;
    push(e);
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RecoveryPasses : public ::testing::Test {
protected:
    fs::path old_dir, dir;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        old_dir = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-recovery-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    void start() {
        ASSERT_TRUE(startup());
        run_pass();
        run_pass();
        ASSERT_TRUE(app.running);
    }
    // Typing "Z" at the cursor and a press on "Not Saved", in passes of their own.
    void commit_z() {
        push_key(SDLK_z, 'Z');
        run_pass();
        push_save_label_press();
        run_pass();
        ASSERT_EQ(ed.dirty, DirtyClean);
    }
};

TEST_F(RecoveryPasses, KilledRunComesBackWithTheNoticeInTheLabelsPlace) {
    const fixture::Files f = fixture::build(fixture::messages());
    write_file(dir / TableFileName, f.table);
    write_file(dir / DataFileName, f.data);

    start();
    EXPECT_EQ(label_place(), Shown::Saved) << shown_name(label_place());
    commit_z();
    // The run ends here without its quit pass, as a killed one does.
    shutdown();
    EXPECT_EQ(read_file(dir / DataFileName), f.data);
    ASSERT_TRUE(fs::exists(dir / JournalFileName));

    start();
    EXPECT_EQ(label_place(), Shown::Green) << shown_name(label_place());
    // Navigation is no change: the notice stays.
    push_key(SDLK_RIGHT, 0);
    run_pass();
    EXPECT_EQ(label_place(), Shown::Green) << shown_name(label_place());
    // The first edit gives the label its place back, also once committed.
    push_key(SDLK_z, 'Z');
    run_pass();
    EXPECT_EQ(label_place(), Shown::NotSaved) << shown_name(label_place());
    push_save_label_press();
    run_pass();
    EXPECT_EQ(label_place(), Shown::Saved) << shown_name(label_place());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    run_pass();
    shutdown();
    // Both commits: the recovered "Z", and the one typed behind it after
    // the Right key.
    fixture::Files want = fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    want = fixture::commit_model(want, 0, MessageHeaderSize, 11, fixture::bytes("ZZAlpha one\x10"));
    EXPECT_EQ(read_file(dir / DataFileName), want.data);
    EXPECT_EQ(read_file(dir / TableFileName), want.table);
    EXPECT_FALSE(fs::exists(dir / JournalFileName));
}

// A recovery file made from other files shows the cyan notice, and so
// does a journal that cannot be written (here the folder is read-only to the
// run); editing goes on either way.
TEST_F(RecoveryPasses, ProblemsShowTheCyanNotice) {
    const fixture::Files f = fixture::build(fixture::messages());
    write_file(dir / TableFileName, f.table);
    write_file(dir / DataFileName, f.data);
    write_file(dir / JournalFileName, encode_journal_header(JournalBase{1, 2, 3, 4}));

    start();
    EXPECT_EQ(label_place(), Shown::Cyan) << shown_name(label_place());
    EXPECT_EQ(journal_notice(), JournalNotice::SetAside);
    commit_z();
    EXPECT_EQ(label_place(), Shown::Saved) << shown_name(label_place());
    shutdown();

    // A folder in the temporary file's place: the first record cannot be
    // written, and crash recovery stays off for the run.
    fs::remove(dir / JournalFileName);
    fs::create_directory(dir / JournalTempFileName);
    start();
    commit_z();
    EXPECT_EQ(journal_notice(), JournalNotice::Off);
    EXPECT_EQ(label_place(), Shown::Cyan) << shown_name(label_place());
    push_key(SDLK_z, 'Z');
    run_pass();
    EXPECT_EQ(label_place(), Shown::NotSaved) << shown_name(label_place());
    shutdown();
}

// A recovered run whose save at quit fails: the red line outranks the
// recovery notice, the recovery file outlives the failed save and the run
// that gives up after it, and the next start recovers the same work again.
TEST_F(RecoveryPasses, FailedSaveKeepsTheRecoveryFileForTheNextStart) {
    const fixture::Files f = fixture::build(fixture::messages());
    write_file(dir / TableFileName, f.table);
    write_file(dir / DataFileName, f.data);
    start();
    commit_z();
    shutdown();

    // A folder in the save record's name: no save can write it, whoever
    // runs the test.
    const fs::path blocker = dir / SaveRecordFileName;
    fs::create_directories(blocker / "inside");
    start();
    ASSERT_EQ(label_place(), Shown::Green) << shown_name(label_place());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    run_pass();
    ASSERT_TRUE(app.running) << "a failed save keeps the window";
    EXPECT_EQ(label_place(), Shown::Red) << shown_name(label_place());
    push(quit);
    run_pass();
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.exit_code, 1);
    shutdown();
    app.exit_code = 0;
    app.save_failed = false;
    EXPECT_EQ(read_file(dir / DataFileName), f.data);
    ASSERT_TRUE(fs::exists(dir / JournalFileName));

    fs::remove_all(blocker);
    start();
    EXPECT_EQ(label_place(), Shown::Green) << shown_name(label_place());
    push(quit);
    run_pass();
    shutdown();
    const fixture::Files want =
        fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    EXPECT_EQ(read_file(dir / DataFileName), want.data);
    EXPECT_FALSE(fs::exists(dir / JournalFileName));
}

// Files another program wrote while the window was open are not replaced
// unseen: the first close shows the red line and writes nothing; the second
// keeps the files on disk under new names, as a pair, and saves the
// window's set. Both sets are on disk afterwards.
TEST_F(RecoveryPasses, FilesChangedOnDiskAreKeptBeforeTheSecondCloseSaves) {
    const fixture::Files f = fixture::build(fixture::messages());
    write_file(dir / TableFileName, f.table);
    write_file(dir / DataFileName, f.data);
    start();
    commit_z();
    // Another program's set: one more byte of text in the first message.
    const fixture::Files theirs =
        fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("QAlpha one\x10"));
    ASSERT_NE(theirs.data, f.data);
    write_file(dir / TableFileName, theirs.table);
    write_file(dir / DataFileName, theirs.data);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    run_pass();
    ASSERT_TRUE(app.running) << "closed over files changed on disk";
    EXPECT_EQ(label_place(), Shown::Red) << shown_name(label_place());
    EXPECT_EQ(app.save_error, SaveError::ChangedOnDisk);
    EXPECT_EQ(read_file(dir / DataFileName), theirs.data);
    EXPECT_EQ(read_file(dir / TableFileName), theirs.table);

    push(quit);
    run_pass();
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.exit_code, 0);
    shutdown();
    app.save_failed = false;
    app.save_error = SaveError::None;
    const fixture::Files ours =
        fixture::commit_model(f, 0, MessageHeaderSize, 10, fixture::bytes("ZAlpha one\x10"));
    EXPECT_EQ(read_file(dir / DataFileName), ours.data);
    EXPECT_EQ(read_file(dir / TableFileName), ours.table);
    // Theirs, under one stem for both files.
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(std::string(TableFileName) + ".disk-", 0) == 0) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u);
    const std::string stem = kept[0].substr(std::string(TableFileName).size());
    EXPECT_EQ(read_file(dir / kept[0]), theirs.table);
    EXPECT_EQ(read_file(dir / (std::string(DataFileName) + stem)), theirs.data);
    EXPECT_FALSE(fs::exists(dir / JournalFileName));
}

}  // namespace

// Two windows on one folder: the second finds it held, says so in cyan for
// the whole run, and writes nothing there, neither a recovery file while it
// runs nor the files at its quit; the first window's work stays its own.
// A child process plays the first window, holding the folder.
TEST_F(RecoveryPasses, SecondWindowOnAHeldFolderIsReadOnly) {
    const fixture::Files f = fixture::build(fixture::messages());
    write_file(dir / TableFileName, f.table);
    write_file(dir / DataFileName, f.data);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t first = fork();
    if (first == 0) {
        close(go[1]);
        if (hold_folder(dir.string()) != FolderHold::Held) _exit(1);
        char byte;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);  // the pipe closed: the first window ends
    }
    close(go[0]);
    // Until the child holds the folder, this process could still take it.
    for (int tries = 0; tries < 500 && !folder_held_elsewhere(dir.string()); ++tries) usleep(2000);
    ASSERT_TRUE(folder_held_elsewhere(dir.string()));

    start();
    EXPECT_TRUE(app.read_only);
    EXPECT_EQ(label_place(), Shown::Cyan) << shown_name(label_place());
    commit_z();
    run_pass();
    EXPECT_FALSE(fs::exists(dir / JournalFileName)) << "the read-only window journals";
    EXPECT_EQ(label_place(), Shown::Cyan) << "the notice must stay: " << shown_name(label_place());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    run_pass();
    EXPECT_FALSE(app.running);
    shutdown();
    EXPECT_EQ(read_file(dir / TableFileName), f.table);
    EXPECT_EQ(read_file(dir / DataFileName), f.data);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u) << "the read-only window left something in the folder";

    close(go[1]);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
