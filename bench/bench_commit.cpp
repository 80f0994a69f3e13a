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
// The sample and the box are bench_sample.h's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench_sample.h"
#include "store/store.h"
#include "tests/store/literal_reference.cpp"

namespace {

using namespace bench_sample;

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
