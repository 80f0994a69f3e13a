// bench_inktool.cpp - inktool's export, import and preview of the full
// 4,590-message sample set, each a whole process, against `cp` of the same
// two message files in the same run; preview is read against export.
//
// Every iteration starts the program and waits for it: wall time is the
// measure. Import alternates between two scripts that differ in one word,
// so that every run really writes both files.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct InktoolBench {
    fs::path root;        // the sample set and the scripts
    fs::path copy_to;     // where cp copies the two files
    std::string scripts[2];
    bool ready = false;
};
InktoolBench bench;

// Runs argv with standard output going to /dev/null; the wall time in
// seconds, or -1 when the program failed.
double timed_run(const std::vector<std::string>& args) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool prepare() {
    if (bench.ready) return true;
    std::string tmpl = (fs::temp_directory_path() / "inktool-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    bench.root = tmpl;
    bench.copy_to = bench.root / "copy";
    fs::create_directories(bench.copy_to);
    if (timed_run({GEN_SAMPLE_PATH, "--entries", "4590", "--out", bench.root.string()}) < 0) return false;
    bench.scripts[0] = (bench.root / "a.txt").string();
    bench.scripts[1] = (bench.root / "b.txt").string();
    if (timed_run({INKTOOL_PATH, "export", "--dir", bench.root.string(), "-o", bench.scripts[0], "--force"}) < 0) return false;
    std::ifstream in(bench.scripts[0], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("\n| ");
    if (at == std::string::npos) return false;
    text.insert(at + 3, "Well, ");
    std::ofstream(bench.scripts[1], std::ios::binary) << text;
    bench.ready = true;
    return true;
}

void report(benchmark::State& state, double seconds) {
    if (seconds < 0) state.SkipWithError("the program failed");
    else state.SetIterationTime(seconds);
}

void BM_CopyMessageFilesWithCp(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string table = (bench.root / "mm_table").string();
    const std::string data = (bench.root / "mm_message_data_static").string();
    for (auto _ : state) report(state, timed_run({"cp", table, data, bench.copy_to.string()}));
}
BENCHMARK(BM_CopyMessageFilesWithCp)->UseManualTime()->Unit(benchmark::kMillisecond);

// The anchor for import, which syncs what it writes: the same copy, then
// both files and the folder synced (sync(1) with names: fsync of each).
void BM_CopyMessageFilesDurably(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string table = (bench.root / "mm_table").string();
    const std::string data = (bench.root / "mm_message_data_static").string();
    const std::string folder = bench.copy_to.string();
    for (auto _ : state) {
        const double copy = timed_run({"cp", table, data, folder});
        const double sync = timed_run({"sync", folder + "/mm_table", folder + "/mm_message_data_static", folder});
        report(state, copy < 0 || sync < 0 ? -1 : copy + sync);
    }
}
BENCHMARK(BM_CopyMessageFilesDurably)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InktoolExport(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string out = (bench.root / "exported.txt").string();
    for (auto _ : state) report(state, timed_run({INKTOOL_PATH, "export", "--dir", bench.root.string(), "-o", out, "--force"}));
}
BENCHMARK(BM_InktoolExport)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InktoolImport(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    int next = 1;
    for (auto _ : state) {
        report(state, timed_run({INKTOOL_PATH, "import", bench.scripts[next], "--dir", bench.root.string()}));
        next ^= 1;
    }
}
BENCHMARK(BM_InktoolImport)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every box of the set drawn and written as a PNG, and the sheet: the row
// to read beside export's. One run takes seconds, so one iteration.
void BM_InktoolPreview(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string out = (bench.root / "preview").string();
    for (auto _ : state) report(state, timed_run({INKTOOL_PATH, "preview", "--dir", bench.root.string(), "-o", out}));
}
BENCHMARK(BM_InktoolPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
