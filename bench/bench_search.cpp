// bench_search.cpp - search_messages over the full 4590-record sample set, as
// pressing "Search!" runs it (target: well under one 45 ms pass, under 1 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "panels/panels.h"
#include "store/store.h"

namespace {

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Generates the full sample set once per run, in a folder of its own.
bool load_full_sample() {
    static bool loaded = false;
    if (loaded) return true;
    const auto dir = std::filesystem::temp_directory_path() / ("inkwright_bench_search_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = std::string("\"") + GEN_SAMPLE_PATH + "\" --entries 4590 --out \"" + dir.string() + "\"";
    if (std::system(command.c_str()) != 0) return false;
    const std::vector<uint8_t> table = read_file(dir / TableFileName);
    const std::vector<uint8_t> data = read_file(dir / DataFileName);
    std::filesystem::remove_all(dir);
    if (table.size() != 4590 * TableRecordSize || data.empty()) return false;
    load_message_bytes(table, data);
    loaded = true;
    return true;
}

void run_search(benchmark::State& state, const char* text) {
    if (!load_full_sample()) {
        state.SkipWithError("the sample generator did not produce the full set");
        return;
    }
    reset_search();
    uint8_t field[SearchTextSize] = {};
    std::strncpy(reinterpret_cast<char*>(field), text, SearchMaxLength);
    for (auto _ : state) {
        search_messages(field);
        benchmark::DoNotOptimize(search.results.data());
    }
    state.counters["results"] = static_cast<double>(search.results.size());
    state.counters["entries"] = 4590;
}

// A phrase that opens many messages, a shorter one found less often, and one
// that no message holds (every start tried, the most work per record).
void BM_SearchCommonOpening(benchmark::State& state) { run_search(state, "have you seen"); }
void BM_SearchBridge(benchmark::State& state) { run_search(state, "the bridge"); }
void BM_SearchNoMatch(benchmark::State& state) { run_search(state, "zzzzz"); }

}  // namespace

BENCHMARK(BM_SearchCommonOpening)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchBridge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMicrosecond);
