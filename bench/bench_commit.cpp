// bench_commit.cpp - the commit of a 200-byte box on the full 4590-message
// sample set, against one memmove of the whole data, and the literal
// byte-at-a-time commit (the model kept in the tests) on the same work.
//
//   Commit/200          our commit; counter ratio_to_memmove = its mean time
//                       over the mean time of one memmove of data_length bytes
//   Commit/200/aligned  the same with a box whose length change is a multiple
//                       of 4, so the alignment pass has nothing to insert
//   MemmoveWholeData    the baseline alone
//   LiteralCommit/200   the literal model's commit of the same box
//
// The sample comes from gen_sample (its default: the full table); when it
// cannot be run, a generated set of the same size stands in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/store.h"
#include "tests/store/edit_fixtures.h"
#include "tests/store/literal_reference.cpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
    Bytes table, data;
    bool from_gen_sample = false;
};

Bytes read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const Sample& sample() {
    static Sample s = [] {
        Sample out;
        const auto dir = std::filesystem::temp_directory_path() / "inkwright_bench_commit";
        std::filesystem::create_directories(dir);
        const std::string cmd = std::string("\"") + GEN_SAMPLE_PATH + "\" --quiet --out \"" + dir.string() + "\"";
        if (std::system(cmd.c_str()) == 0) {
            out.table = read_file(dir / TableFileName);
            out.data = read_file(dir / DataFileName);
            out.from_gen_sample = out.table.size() == 4590 * TableEntrySize && !out.data.empty();
        }
        std::filesystem::remove_all(dir);
        if (!out.from_gen_sample) {
            std::mt19937 rng(4590);
            const fixture::MessageSet set = fixture::random_set(rng, 4590, 4, 30, true);
            out.table = set.table;
            out.data = set.data;
        }
        return out;
    }();
    return s;
}

// Loads the sample, selects box 0 of record 10 (so nearly all the data lies
// behind it) and puts a box of `length` bytes in the EditBuffer, ending with
// the loaded box's own last byte.
void prepare(uint32_t length) {
    const Sample& s = sample();
    load_message_bytes(s.table, s.data);
    reset_edit_state();
    ed.entry_offset = 10 * TableEntrySize;
    refresh_current_entry();
    reload_step(true);
    ed.loaded_box = ed.box_index;
    const uint32_t old = edit_length();
    const uint8_t last = ed.EditBuffer[old - 1];
    std::memset(ed.EditBuffer, 'x', length - 1);
    ed.EditBuffer[length - 1] = last;
    ed.EditBuffer[length] = EndOfBuffer;
    ed.dirty = DirtyEdited;
}

// A box of about 200 bytes whose length differs from the loaded box's by a
// multiple of 4 (aligned) or not.
uint32_t box_length(bool aligned) {
    prepare(200);
    const uint32_t old = stored_box_end(ed.box_data_start + MessageHeaderSize) - (ed.box_data_start + MessageHeaderSize);
    uint32_t length = 200;
    while (((length - old) % 4 == 0) != aligned) ++length;
    return length;
}

double memmove_ns() {
    Bytes buffer(store.data_length + 16);
    const auto t0 = std::chrono::steady_clock::now();
    const int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        std::memmove(buffer.data() + 1 + (i & 1), buffer.data() + 2 - (i & 1), store.data_length);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void commit_bench(benchmark::State& state, bool aligned) {
    const uint32_t length = box_length(aligned);
    prepare(length);
    const MessageStore saved_store = store;
    const EditState saved_ed = ed;
    double total_ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        commit_box();
        benchmark::ClobberMemory();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ns / 1e9);
        total_ns += ns;
        // Back to the same work for the next round (not timed).
        std::memcpy(store.MessageData.data(), saved_store.MessageData.data(), saved_store.data_length);
        store.data_length = saved_store.data_length;
        store.MessageTable = saved_store.MessageTable;
        ed = saved_ed;
    }
    const double mm = memmove_ns();
    state.counters["data_bytes"] = store.data_length;
    state.counters["box_bytes"] = length;
    state.counters["memmove_ns"] = mm;
    state.counters["ratio_to_memmove"] = total_ns / static_cast<double>(state.iterations()) / mm;
    state.counters["gen_sample"] = sample().from_gen_sample ? 1 : 0;
}

void BM_Commit(benchmark::State& state) { commit_bench(state, false); }
void BM_CommitAligned(benchmark::State& state) { commit_bench(state, true); }

void BM_MemmoveWholeData(benchmark::State& state) {
    prepare(200);
    Bytes buffer(store.data_length + 16);
    int i = 0;
    for (auto _ : state) {
        std::memmove(buffer.data() + 1 + (i & 1), buffer.data() + 2 - (i & 1), store.data_length);
        benchmark::ClobberMemory();
        ++i;
    }
    state.counters["data_bytes"] = store.data_length;
}

void BM_LiteralCommit(benchmark::State& state) {
    const uint32_t length = box_length(false);
    prepare(length);
    const EditState saved_ed = ed;
    literal::Model& m = *new literal::Model;
    for (auto _ : state) {
        state.PauseTiming();
        literal::load(m, sample().table, sample().data);
        m.entry_offset = saved_ed.entry_offset;
        literal::refresh(m);
        literal::reload_step(m, true);
        m.loaded_box = m.box_index;
        std::memcpy(m.buffer, saved_ed.EditBuffer, EditBufferSize);
        m.dirty = 1;
        state.ResumeTiming();
        literal::commit(m);
        benchmark::ClobberMemory();
    }
    state.counters["data_bytes"] = m.data_length;
    state.counters["box_bytes"] = length;
    delete &m;
}

}  // namespace

BENCHMARK(BM_Commit)->Name("Commit/200")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitAligned)->Name("Commit/200/aligned")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmoveWholeData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralCommit)->Name("LiteralCommit/200")->Iterations(3)->Unit(benchmark::kMillisecond);
