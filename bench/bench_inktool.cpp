// bench_inktool.cpp - inktool's export, import and preview of the full
// 4,590-message sample set, each a whole process, against `cp` of the same
// two message files in the same run; preview is read against export; the
// translators' files, po-export/po-import beside xliff-export/xliff-import.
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
    // The translators' files: every message translated (the set of
    // scripts[1] with every 'e' outside a tag an 'a'), there and back, so
    // that every import changes every message.
    bool translated = false;
    std::string po[2], xliff[2];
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

// Every 'e' of the script's text lines that stands outside a tag becomes
// an 'a' (the same width, so no line grows).
std::string every_text_changed(const std::string& script) {
    std::string out;
    size_t from = 0;
    while (from < script.size()) {
        size_t to = script.find('\n', from);
        if (to == std::string::npos) to = script.size();
        std::string line = script.substr(from, to - from);
        if (line.rfind("| ", 0) == 0) {
            int depth = 0;
            for (char& c : line) {
                depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                if (depth == 0 && c == 'e') c = 'a';
            }
        }
        out += line;
        if (to < script.size()) out += '\n';
        from = to + 1;
    }
    return out;
}

bool prepare_translated() {
    if (bench.translated) return true;
    if (!prepare()) return false;
    const fs::path other = bench.root / "translated";
    fs::create_directories(other);
    fs::copy(bench.root / "mm_table", other, fs::copy_options::overwrite_existing);
    fs::copy(bench.root / "mm_message_data_static", other, fs::copy_options::overwrite_existing);
    std::ifstream in(bench.scripts[0], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string changed = (bench.root / "changed.txt").string();
    std::ofstream(changed, std::ios::binary) << every_text_changed(text);
    if (timed_run({INKTOOL_PATH, "import", changed, "--dir", other.string()}) < 0) return false;
    const std::string dirs[2][2] = {{other.string(), bench.root.string()}, {bench.root.string(), other.string()}};
    for (int k = 0; k < 2; ++k) {
        bench.po[k] = (bench.root / ("t" + std::to_string(k) + ".po")).string();
        bench.xliff[k] = (bench.root / ("t" + std::to_string(k) + ".xlf")).string();
        for (const char* command : {"po-export", "xliff-export"}) {
            const std::string& out = command[0] == 'p' ? bench.po[k] : bench.xliff[k];
            if (timed_run({INKTOOL_PATH, command, "--dir", dirs[k][0], "--source", dirs[k][1], "-o", out}) < 0)
                return false;
        }
    }
    bench.translated = true;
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

// The translators' files of the whole set: export with every message
// translated (--source), import of every message, there and back.
void translators_export(benchmark::State& state, const char* command, const char* suffix) {
    if (!prepare_translated()) return state.SkipWithError("cannot set up the translated set");
    const std::string out = (bench.root / (std::string("exported") + suffix)).string();
    const std::string translated = (bench.root / "translated").string();
    for (auto _ : state)
        report(state, timed_run({INKTOOL_PATH, command, "--dir", translated, "--source", bench.root.string(), "-o", out}));
}

void translators_import(benchmark::State& state, const char* command, const std::string* files) {
    if (!prepare_translated()) return state.SkipWithError("cannot set up the translated set");
    // A copy of the set: the other rows keep theirs as it was.
    const fs::path dir = bench.root / "import";
    fs::create_directories(dir);
    fs::copy(bench.root / "mm_table", dir, fs::copy_options::overwrite_existing);
    fs::copy(bench.root / "mm_message_data_static", dir, fs::copy_options::overwrite_existing);
    int next = 0;
    for (auto _ : state) {
        report(state, timed_run({INKTOOL_PATH, command, files[next], "--dir", dir.string()}));
        next ^= 1;
    }
}

void BM_InktoolPoExport(benchmark::State& state) { translators_export(state, "po-export", ".po"); }
BENCHMARK(BM_InktoolPoExport)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_InktoolXliffExport(benchmark::State& state) { translators_export(state, "xliff-export", ".xlf"); }
BENCHMARK(BM_InktoolXliffExport)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_InktoolPoImport(benchmark::State& state) { translators_import(state, "po-import", bench.po); }
BENCHMARK(BM_InktoolPoImport)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_InktoolXliffImport(benchmark::State& state) { translators_import(state, "xliff-import", bench.xliff); }
BENCHMARK(BM_InktoolXliffImport)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every box of the set drawn and written as a PNG, and the sheet: the row
// to read beside export's. One run takes seconds, so one iteration.
void BM_InktoolPreview(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string out = (bench.root / "preview").string();
    for (auto _ : state) report(state, timed_run({INKTOOL_PATH, "preview", "--dir", bench.root.string(), "-o", out}));
}
BENCHMARK(BM_InktoolPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
