// bench_save.cpp - the save at quit of the full sample set: the editor on
// the gen_sample set, one message changed and committed (typed and the
// label clicked, in passes of their own), then the pass in which the
// window's close arrives. That pass runs the quit's save as the window runs
// it: the check for files changed on disk, both files written and synced
// through the save record and renamed, the recovery file removed. Read it
// beside bench_inktool.cpp's anchors on a set of the same size: cp of the
// two files, and cp then a sync of both and the folder.
//
// Each iteration runs in a forked child on a fresh copy of the set (copied
// by the parent, not timed), so every save writes the same change to the
// same files and the editor's state starts cold. The child times the quit
// pass alone with the monotonic clock and sends the figure back through a
// pipe; a pass without a save costs well under a millisecond (BM_Pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/app.h"
#include "store/journal.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

constexpr int SampleEntries = 4590;
// Where a click commits the box: the save-state label.
constexpr int SaveLabelX = 150, SaveLabelY = 296;

struct SaveBench {
    fs::path root;      // pristine/ holds the set as gen_sample made it
    fs::path work;      // the folder the editor saves into
    bool ready = false;
};
SaveBench bench;

bool prepare() {
    if (bench.ready) return true;
    std::string tmpl = (fs::temp_directory_path() / "inkwright-save-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    bench.root = tmpl;
    bench.work = bench.root / "work";
    const fs::path pristine = bench.root / "pristine";
    fs::create_directories(pristine);
    fs::create_directories(bench.work);
    const std::string command = std::string("\"") + GEN_SAMPLE_PATH + "\" --quiet --entries " +
                                std::to_string(SampleEntries) + " --out \"" + pristine.string() + "\"";
    if (std::system(command.c_str()) != 0) return false;
    std::atexit([] { std::error_code ec; fs::remove_all(bench.root, ec); });
    bench.ready = true;
    return true;
}

// The folder as gen_sample made it, and nothing else in it.
bool reset_work_folder() {
    std::error_code ec;
    fs::remove_all(bench.work, ec);
    fs::create_directories(bench.work, ec);
    for (const char* name : {TableFileName, DataFileName}) {
        fs::copy_file(bench.root / "pristine" / name, bench.work / name, ec);
        if (ec) return false;
    }
    return true;
}

bool push(SDL_Event e) { return SDL_PushEvent(&e) == 0; }

// In the child: start-up, a committed "Q" at the start of the first box,
// then the quit pass, timed. -1 when any step did not do what it should.
double save_at_quit_in_child() {
    if (::chdir(bench.work.c_str()) != 0 || !startup()) return -1;
    run_pass();
    run_pass();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_q;
    key.key.keysym.unicode = 'Q';
    if (!push(key)) return -1;
    run_pass();
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    click.button.x = SaveLabelX;
    click.button.y = SaveLabelY;
    if (!push(click)) return -1;
    run_pass();
    // The commit is in the recovery file; the files on disk are untouched.
    if (ed.dirty != DirtyClean || !fs::exists(JournalFileName)) return -1;

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (!push(quit)) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    run_pass();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Saved: the window ends, and the recovery file went with the save.
    if (app.running || app.exit_code != 0 || fs::exists(JournalFileName)) return -1;
    return seconds;
}

double run_child() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(fds[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const double seconds = save_at_quit_in_child();
        (void)!::write(fds[1], &seconds, sizeof seconds);
        ::_exit(0);
    }
    ::close(fds[1]);
    double seconds = -1;
    if (::read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return seconds;
}

// Checks after each save (not timed) that it wrote the change: the data is
// one byte longer than gen_sample's, give or take the padding of the box's
// message to a multiple of 4.
bool saved_the_change() {
    std::error_code ec;
    const auto before = fs::file_size(bench.root / "pristine" / DataFileName, ec);
    const auto after = fs::file_size(bench.work / DataFileName, ec);
    return !ec && after > before && after <= before + 4;
}

void BM_SaveAtQuitFullSet(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    for (auto _ : state) {
        state.PauseTiming();
        const bool reset = reset_work_folder();
        state.ResumeTiming();
        if (!reset) return state.SkipWithError("cannot copy the sample set");
        const double seconds = run_child();
        if (seconds < 0) return state.SkipWithError("the quit in the child did not save");
        state.PauseTiming();
        const bool wrote = saved_the_change();
        state.ResumeTiming();
        if (!wrote) return state.SkipWithError("the save did not write the change");
        state.SetIterationTime(seconds);
    }
    std::error_code ec;
    state.counters["data_bytes"] = static_cast<double>(fs::file_size(bench.work / DataFileName, ec));
}
BENCHMARK(BM_SaveAtQuitFullSet)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
