// bench_romtool.cpp - helper's Extract and Inject on a 32 MiB ROM with a
// full-size message set, against `cp` of the same ROM; rn64crc on that ROM.
//
// All of them are separate programs, so each iteration starts one and waits
// for it: wall time is the measure, and the child's own CPU time (user +
// system, from wait4) is reported as the counter child_cpu_ms.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct BenchFolder {
    fs::path root;  // holds the ROM, the message files and the tools
    fs::path rom;
    fs::path helper_alone;  // a copy of helper with no rn64crc beside it
    bool ready = false;
};

BenchFolder folder;

// Starts argv[0] in `cwd` with `input` on a pipe, output discarded, waits
// and returns the child's CPU seconds, or -1 when it failed.
double run_child(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input,
                 const std::string& path_env = {}) {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string dir = cwd.string();
    std::string path_var = "PATH=" + path_env;
    int in[2];
    if (pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(in[0]);
        close(in[1]);
        if (!path_env.empty()) putenv(path_var.data());
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // a child that ends without reading is its own failure, seen below
    }
    close(in[1]);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool prepare() {
    if (folder.ready) return true;
    std::string tmpl = (fs::temp_directory_path() / "romtool-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    folder.root = tmpl;
    folder.rom = folder.root / "rom.z64";
    // The generator's default: the full table of 4590 records and a data
    // set of the size the game's own has, in a 32 MiB ROM.
    if (run_child({GEN_SAMPLE_PATH, "--out", folder.root.string(), "--rom", folder.rom.string()}, folder.root, "") < 0) {
        return false;
    }
    fs::create_directories(folder.root / "alone");
    folder.helper_alone = folder.root / "alone" / "helper";
    fs::copy_file(HELPER_PATH, folder.helper_alone);
    folder.ready = true;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folder.root, ec);
    });
    return true;
}

void report(benchmark::State& state, double cpu_total) {
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu_total * 1000.0, benchmark::Counter::kAvgIterations);
}

void BM_CopyRomWithCp(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the sample ROM");
    double cpu = 0;
    for (auto _ : state) {
        double c = run_child({"cp", folder.rom.string(), (folder.root / "copy.z64").string()}, folder.root, "");
        if (c < 0) return state.SkipWithError("cp failed");
        cpu += c;
    }
    report(state, cpu);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(folder.rom)));
}

void BM_HelperExtract(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the sample ROM");
    double cpu = 0;
    for (auto _ : state) {
        // The files exist after the first run: "1" answers the overwrite question.
        double c = run_child({HELPER_PATH}, folder.root, "2 rom.z64 1\n");
        if (c < 0) return state.SkipWithError("helper extract failed");
        cpu += c;
    }
    report(state, cpu);
}

// Inject as the user runs it: the rollback file written and synced, the ROM
// written in place with its checksums and synced, the rollback file removed,
// then our rn64crc beside helper checking the checksums over.
void BM_HelperInjectWithChecksum(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the sample ROM");
    double cpu = 0;
    for (auto _ : state) {
        double c = run_child({HELPER_PATH}, folder.root, "1 rom.z64\n");
        if (c < 0) return state.SkipWithError("helper inject failed");
        cpu += c;
    }
    report(state, cpu);
}

// Inject alone (its rollback file and checksum pass included): no rn64crc
// beside this copy of helper, none on PATH.
void BM_HelperInjectOnly(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the sample ROM");
    fs::path empty = folder.root / "empty";
    fs::create_directories(empty);
    double cpu = 0;
    for (auto _ : state) {
        double c = run_child({folder.helper_alone.string()}, folder.root, "1 rom.z64\n", empty.string());
        if (c < 0) return state.SkipWithError("helper inject failed");
        cpu += c;
    }
    report(state, cpu);
}

void BM_Rn64crcCheck(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the sample ROM");
    // Correct words first, so that every check below ends with exit 0.
    if (run_child({RN64CRC_PATH, folder.rom.string(), "-u"}, folder.root, "") < 0) {
        return state.SkipWithError("rn64crc failed");
    }
    double cpu = 0;
    for (auto _ : state) {
        double c = run_child({RN64CRC_PATH, folder.rom.string()}, folder.root, "");
        if (c < 0) return state.SkipWithError("rn64crc failed");
        cpu += c;
    }
    report(state, cpu);
}

// rn64crc starting and doing nothing but its usage: what a run costs
// before it reads a byte of the ROM.
void BM_Rn64crcStartOnly(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        double c = run_child({RN64CRC_PATH, "--help"}, fs::temp_directory_path(), "");
        if (c < 0) return state.SkipWithError("rn64crc failed");
        cpu += c;
    }
    report(state, cpu);
}

}  // namespace

BENCHMARK(BM_CopyRomWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperExtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperInjectWithChecksum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperInjectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rn64crcCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rn64crcStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
