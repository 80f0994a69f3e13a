// bench_startup.cpp - start-up to the first flip: loading the full sample
// set, SDL and the window (dummy driver), decoding the images, and the first
// pass, which loads the first box and flips.
//
// Each iteration runs in a forked child, so every start-up is a cold one for
// the editor's own state and does not disturb the editor that the pass
// benchmarks keep running in this process. The child measures itself with
// the monotonic clock and sends the figure back through a pipe.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "editor/app.h"

namespace {

namespace fs = std::filesystem;

constexpr int SampleEntries = 4590;

fs::path sample_folder() {
    static fs::path dir;
    if (!dir.empty()) return dir;
    fs::path made = fs::temp_directory_path() / ("inkwright_bench_startup_" + std::to_string(::getpid()));
    fs::create_directories(made);
    const std::string command = std::string("\"") + GEN_SAMPLE_PATH + "\" --entries " +
                                std::to_string(SampleEntries) + " --out \"" + made.string() + "\"";
    if (std::system(command.c_str()) != 0) return {};
    dir = made;
    std::atexit([] { std::error_code ec; fs::remove_all(dir, ec); });
    return dir;
}

// Seconds from the start of start-up to the end of the first pass, or a
// negative value when the child failed.
double startup_in_child(const fs::path& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(fds[0]);
        double seconds = -1;
        if (::chdir(dir.c_str()) == 0) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const auto t0 = std::chrono::steady_clock::now();
            if (startup()) {
                run_pass();
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
        }
        // Nothing is saved: the child ends without running the quit pass.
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

void BM_StartupToFirstFlip(benchmark::State& state) {
    const fs::path dir = sample_folder();
    if (dir.empty()) {
        state.SkipWithError("gen_sample failed");
        return;
    }
    for (auto _ : state) {
        const double seconds = startup_in_child(dir);
        if (seconds < 0) {
            state.SkipWithError("start-up failed in the child");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(BM_StartupToFirstFlip)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
