// bench_patch.cpp - inktool's release patches on the full sample ROM (32
// MiB): `inktool patch` against Debian's xdelta3 (`xdelta3 -e -9 -S none`)
// on the same pair, time and patch size, and `inktool apply` against `cp` of
// the ROM.
//
// Two pairs: one message made longer (everything behind it in the data
// moves, and the table's offsets behind it change), and the whole-game
// rename of the README (Brindle to Bramwell in every message). Both are
// made the way a team makes them: export, edit the script, import, inject.
// Each iteration starts the program and waits for it; wall time is the
// measure, and the patch's size is the counter patch_bytes. apply and cp
// also report their processor time (child_cpu_ms): apply forces its result
// to disk before it renames it, which cp does not, and on a busy machine
// that wait is most of its wall time.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct PatchFolder {
    fs::path root;
    fs::path original, one_message, renamed;
    bool ready = false;
    bool failed = false;
};

PatchFolder pf;

// Runs argv in `cwd` with standard input and output on /dev/null; true when
// it exits 0. The child's processor time (user + system) is added to `cpu`.
bool run(const std::vector<std::string>& args, const fs::path& cwd, double* cpu = nullptr) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (cpu)
        *cpu += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& p, const std::string& s) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << s;
}

// The script edited as `edit` says, imported and injected into a copy of
// the original ROM named `rom`.
bool make_modified(const fs::path& rom, std::string (*edit)(std::string)) {
    const fs::path work = pf.root / rom.stem();
    fs::create_directories(work);
    fs::copy_file(pf.original, rom, fs::copy_options::overwrite_existing);
    if (!run({INKTOOL_PATH, "extract", pf.original.string(), "--dir", work.string()}, work)) return false;
    if (!run({INKTOOL_PATH, "export", "-o", "game.txt", "--force"}, work)) return false;
    write_text(work / "game.txt", edit(read_text(work / "game.txt")));
    if (!run({INKTOOL_PATH, "import", "game.txt"}, work)) return false;
    return run({INKTOOL_PATH, "inject", rom.string(), "--allow-growth"}, work);
}

// One message early in the table (so nearly all the data lies behind it)
// gets 16 more bytes of text.
std::string longer_message(std::string script) {
    size_t at = script.find("\n| ", script.find("[10]"));
    if (at == std::string::npos) return script;
    at = script.find('\n', at + 1);
    script.insert(at, " by the old mill");
    return script;
}

std::string renamed(std::string script) {
    for (size_t at = script.find("Brindle"); at != std::string::npos; at = script.find("Brindle", at + 8))
        script.replace(at, 7, "Bramwell");
    return script;
}

bool prepare() {
    if (pf.ready || pf.failed) return pf.ready;
    pf.failed = true;
    std::string tmpl = (fs::temp_directory_path() / "patch-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    pf.root = tmpl;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(pf.root, ec);
    });
    pf.original = pf.root / "original.z64";
    pf.one_message = pf.root / "one_message.z64";
    pf.renamed = pf.root / "renamed.z64";
    const fs::path sample = pf.root / "sample";
    if (!run({GEN_SAMPLE_PATH, "--out", sample.string(), "--rom", pf.original.string()}, pf.root)) return false;
    if (!make_modified(pf.one_message, longer_message) || !make_modified(pf.renamed, renamed)) return false;
    if (fs::file_size(pf.one_message) != fs::file_size(pf.original)) return false;
    pf.failed = false;
    pf.ready = true;
    return true;
}

const fs::path& modified_of(int pair) { return pair == 0 ? pf.one_message : pf.renamed; }

void BM_PatchInktool(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the ROM pairs");
    const fs::path out = pf.root / "inktool.bps";
    for (auto _ : state) {
        if (!run({INKTOOL_PATH, "patch", pf.original.string(), modified_of(state.range(0)).string(), "-o",
                  out.string(), "--force"},
                 pf.root))
            return state.SkipWithError("inktool patch failed");
    }
    state.counters["patch_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_PatchXdelta3(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the ROM pairs");
    const fs::path out = pf.root / "xdelta3.vcdiff";
    for (auto _ : state) {
        if (!run({"xdelta3", "-e", "-9", "-S", "none", "-f", "-s", pf.original.string(),
                  modified_of(state.range(0)).string(), out.string()},
                 pf.root))
            return state.SkipWithError("xdelta3 failed (is it installed?)");
    }
    state.counters["patch_bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_ApplyInktool(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the ROM pairs");
    const fs::path patch = pf.root / "apply.bps";
    const fs::path out = pf.root / "applied.z64";
    if (!run({INKTOOL_PATH, "patch", pf.original.string(), pf.one_message.string(), "-o", patch.string(), "--force"},
             pf.root))
        return state.SkipWithError("inktool patch failed");
    double cpu = 0;
    for (auto _ : state) {
        if (!run({INKTOOL_PATH, "apply", patch.string(), pf.original.string(), "-o", out.string(), "--force"},
                 pf.root, &cpu))
            return state.SkipWithError("inktool apply failed");
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(out)));
}

void BM_CopyPatchRomWithCp(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot prepare the ROM pairs");
    const fs::path out = pf.root / "copied.z64";
    double cpu = 0;
    for (auto _ : state) {
        if (!run({"cp", pf.original.string(), out.string()}, pf.root, &cpu)) return state.SkipWithError("cp failed");
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

}  // namespace

// Argument 0: one message made longer; 1: the whole-game rename.
BENCHMARK(BM_PatchInktool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatchXdelta3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyInktool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPatchRomWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
