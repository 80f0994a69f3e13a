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
//   JournalCommit/200/disk        the commit with the recovery journal on:
//                                 its record appended to the recovery file
//                                 and synced, in a folder on the disk of the
//                                 bench's build folder
//   JournalCommit/200/disk/cpu    the same, timed by the process's CPU time
//                                 (what it costs beyond waiting for the disk)
//   JournalCommit/200/ram_disk    the same in a folder on /dev/shm (tmpfs),
//                                 where a sync has nothing to wait for
//
// The sample and the box are bench_sample.h's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench_sample.h"
#include "store/journal.h"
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

// Wall-clock or process CPU time, in nanoseconds.
double now_ns(bool cpu) {
    if (!cpu) return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The commit of Commit/200 and the append of its record, in a folder made
// under `base` that holds the sample's files, as the editor runs on them.
void journal_commit_bench(benchmark::State& state, const std::filesystem::path& base, bool cpu) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        state.SkipWithError("no such folder for the recovery file");
        return;
    }
    const uint32_t length = box_length(false);
    std::string tmpl = (base / "inkwright_bench_journal-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("cannot make a folder for the recovery file");
        return;
    }
    const fs::path dir = tmpl, old_cwd = fs::current_path();
    fs::current_path(dir);
    {
        std::ofstream(TableFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample().table.data()), static_cast<std::streamsize>(sample().table.size()));
        std::ofstream(DataFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample().data.data()), static_cast<std::streamsize>(sample().data.size()));
    }
    load_message_files();
    journal_start();
    prepare(length);
    const MessageStore saved_store = store;
    const EditState saved_ed = ed;
    // The first record also creates the file; the rounds time appends.
    commit_box();
    journal_flush();
    auto restore = [&] {
        std::memcpy(store.MessageData.data(), saved_store.MessageData.data(), saved_store.data_length);
        store.data_length = saved_store.data_length;
        store.MessageTable = saved_store.MessageTable;
        ed = saved_ed;
    };
    restore();
    double commit_ns = 0, flush_ns = 0;
    for (auto _ : state) {
        const double t0 = now_ns(cpu);
        commit_box();
        benchmark::ClobberMemory();
        const double t1 = now_ns(cpu);
        journal_flush();
        const double t2 = now_ns(cpu);
        state.SetIterationTime((t2 - t0) / 1e9);
        commit_ns += t1 - t0;
        flush_ns += t2 - t1;
        restore();
    }
    // The two parts: the commit with its operations mirrored into the
    // journal's record, and the record's encoding, write and sync.
    state.counters["commit_us"] = commit_ns / 1e3 / static_cast<double>(state.iterations());
    state.counters["journal_us"] = flush_ns / 1e3 / static_cast<double>(state.iterations());
    state.counters["journal_off"] = journal.off ? 1 : 0;
    state.counters["record_bytes"] =
        static_cast<double>(journal.length - JournalHeaderSize) / static_cast<double>(journal.sequence);
    journal_close();
    fs::current_path(old_cwd);
    fs::remove_all(dir, ec);
}

void BM_JournalCommitDisk(benchmark::State& state) { journal_commit_bench(state, BENCH_DISK_DIR, false); }
void BM_JournalCommitDiskCpu(benchmark::State& state) { journal_commit_bench(state, BENCH_DISK_DIR, true); }
void BM_JournalCommitRamDisk(benchmark::State& state) { journal_commit_bench(state, "/dev/shm", false); }

}  // namespace

BENCHMARK(BM_Commit)->Name("Commit/200")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitAligned)->Name("Commit/200/aligned")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmoveWholeData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralCommit)->Name("LiteralCommit/200")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalCommitDisk)->Name("JournalCommit/200/disk")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalCommitDiskCpu)->Name("JournalCommit/200/disk/cpu")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalCommitRamDisk)->Name("JournalCommit/200/ram_disk")->UseManualTime()->Unit(benchmark::kMicrosecond);
