// bench_inktool.cpp - inktool's export, import, check and preview of the
// full 4,590-message sample set, each a whole process, against `cp` of the
// same two message files in the same run; preview is read against export;
// the translators' files, po-export/po-import beside xliff-export/xliff-import.
// Export and check also run on a set whose records all point into one long
// message (a record every 4 bytes of 1 MiB), the case that once grew with
// the square of the data. zlib alone on the preview's own pixels is the
// floor of what writing the PNGs can cost.
//
// Every iteration starts the program and waits for it: wall time is the
// measure, and the program's processor time (user + system) is the counter
// child_cpu_ms, which a machine busy with other work disturbs less. Import
// alternates between two scripts that differ in one word, so that every run
// really writes both files.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#if BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct InktoolBench {
    fs::path root;        // the sample set and the scripts
    fs::path copy_to;     // where cp copies the two files
    fs::path into_one;    // the set of records into one message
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
// seconds, or -1 when the program failed (an exit status above
// `worst_status`). `cpu`, when given, gains the program's user and system
// time in seconds.
double timed_run(const std::vector<std::string>& args, double* cpu = nullptr, int worst_status = 0) {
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
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    if (cpu)
        *cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) <= worst_status ? seconds : -1;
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

    // One message of 1 MiB, and a record every 4 bytes into it.
    constexpr size_t IntoOneSize = 1 << 20;
    constexpr size_t IntoOneStep = 4;
    bench.into_one = bench.root / "into-one";
    fs::create_directories(bench.into_one);
    std::string data = {'\x00', '\x00', '\xFE', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
    static const char Words[] = "Brindle mill turns slowly. ";
    while (data.size() + 1 < IntoOneSize) data += Words[data.size() % (sizeof Words - 1)];
    data += '\xBF';
    std::string table;
    for (size_t k = 0; (k + 1) * IntoOneStep + 8 < IntoOneSize; ++k) {
        const size_t o = k * IntoOneStep;
        const char record[8] = {static_cast<char>(k >> 8), static_cast<char>(k), 0, 0, 8,
                                static_cast<char>(o >> 16), static_cast<char>(o >> 8), static_cast<char>(o)};
        table.append(record, 8);
    }
    std::ofstream(bench.into_one / "mm_table", std::ios::binary) << table;
    std::ofstream(bench.into_one / "mm_message_data_static", std::ios::binary) << data;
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

void report_cpu(benchmark::State& state, double cpu) {
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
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
    double cpu = 0;
    for (auto _ : state) report(state, timed_run({INKTOOL_PATH, "export", "--dir", bench.root.string(), "-o", out, "--force"}, &cpu));
    report_cpu(state, cpu);
}
BENCHMARK(BM_InktoolExport)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InktoolImport(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    int next = 1;
    double cpu = 0;
    for (auto _ : state) {
        report(state, timed_run({INKTOOL_PATH, "import", bench.scripts[next], "--dir", bench.root.string()}, &cpu));
        next ^= 1;
    }
    report_cpu(state, cpu);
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
    double cpu = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(out, ec);   // a new sheet every time, as a first preview writes it
        report(state, timed_run({INKTOOL_PATH, "preview", "--dir", bench.root.string(), "-o", out}, &cpu));
    }
    report_cpu(state, cpu);
}
BENCHMARK(BM_InktoolPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// check reads both files and lists every problem. Exit 1 (problems or
// lines that do not fit found, and named) is a run as good as 0 here.
constexpr int CheckFoundProblems = 1;

void BM_InktoolCheck(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    double cpu = 0;
    for (auto _ : state)
        report(state, timed_run({INKTOOL_PATH, "check", "--dir", bench.root.string()}, &cpu, CheckFoundProblems));
    report_cpu(state, cpu);
}
BENCHMARK(BM_InktoolCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

// The records-into-one-message set: 262,141 records into 1 MiB.
void BM_InktoolExportIntoOneMessage(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    const std::string out = (bench.root / "into-one.txt").string();
    double cpu = 0;
    for (auto _ : state) report(state, timed_run({INKTOOL_PATH, "export", "--dir", bench.into_one.string(), "-o", out}, &cpu));
    report_cpu(state, cpu);
    state.counters["script_bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_InktoolExportIntoOneMessage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InktoolCheckIntoOneMessage(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("cannot set up the sample set");
    double cpu = 0;
    for (auto _ : state)
        report(state, timed_run({INKTOOL_PATH, "check", "--dir", bench.into_one.string()}, &cpu, CheckFoundProblems));
    report_cpu(state, cpu);
}
BENCHMARK(BM_InktoolCheckIntoOneMessage)->UseManualTime()->Unit(benchmark::kMillisecond);

// zlib alone on the preview's pixels: every PNG of one preview read back,
// then only the deflate of its rows (a filter byte before each), timed in
// this process: zlib's level 1, what the preview once used, and, where the
// build has it, libdeflate's level 1, what it uses now. The boxes lie over
// the window's background picture and have a thousand colours or more, so
// their rows are 8-bit RGB.
struct PreviewPixels {
    std::vector<std::vector<uint8_t>> rows;   // per image, filtered rows ready for deflate
    bool ready = false;
};
PreviewPixels preview_pixels;

bool load_preview_pixels() {
    if (preview_pixels.ready) return true;
    const fs::path out = bench.root / "preview-pixels";
    if (timed_run({INKTOOL_PATH, "preview", "--dir", bench.root.string(), "-o", out.string()}) < 0) return false;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
        if (e.path().extension() != ".png") continue;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, e.path().c_str())) return false;
        image.format = PNG_FORMAT_RGB;
        const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
        std::vector<uint8_t> rows;
        rows.reserve(pixels.size() + image.height);
        for (size_t y = 0; y < image.height; ++y) {
            rows.push_back(0);
            rows.insert(rows.end(), pixels.begin() + static_cast<ptrdiff_t>(y * stride),
                        pixels.begin() + static_cast<ptrdiff_t>((y + 1) * stride));
        }
        preview_pixels.rows.push_back(std::move(rows));
    }
    preview_pixels.ready = !preview_pixels.rows.empty();
    return preview_pixels.ready;
}

// Argument 0: zlib, level 1; 1: libdeflate, level 1.
void BM_ZlibAloneOnPreviewPixels(benchmark::State& state) {
    if (!prepare() || !load_preview_pixels()) return state.SkipWithError("cannot read the preview's pixels");
    const bool libdeflate = state.range(0) == 1;
#if BENCH_LIBDEFLATE
    libdeflate_compressor* compressor = libdeflate ? libdeflate_alloc_compressor(1) : nullptr;
#else
    if (libdeflate) return state.SkipWithError("built without libdeflate");
#endif
    size_t compressed = 0;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        compressed = 0;
        for (const std::vector<uint8_t>& rows : preview_pixels.rows) {
#if BENCH_LIBDEFLATE
            if (libdeflate) {
                out.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
                compressed += libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
                continue;
            }
#endif
            z_stream z{};
            deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
            out.resize(deflateBound(&z, static_cast<uLong>(rows.size())));
            z.next_in = const_cast<Bytef*>(rows.data());
            z.avail_in = static_cast<uInt>(rows.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            compressed += z.total_out;
            deflateEnd(&z);
        }
    }
#if BENCH_LIBDEFLATE
    if (compressor) libdeflate_free_compressor(compressor);
#endif
    state.counters["images"] = static_cast<double>(preview_pixels.rows.size());
    state.counters["deflated_bytes"] = static_cast<double>(compressed);
}
BENCHMARK(BM_ZlibAloneOnPreviewPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
