// bench_history.cpp - undo and redo on the full 4590-message sample set: the
// time of one step against the commit it takes back, and the memory that a
// long session's history holds.
//
//   UndoRedo/200     the commit of bench_commit.cpp's 200-byte box as a user
//                    makes it (the click on "Not Saved", then the reload step
//                    that commits, recording the step, and loads the box),
//                    taking it back (its change record applied backward, the
//                    box loaded as it was) and making it again; its time is
//                    the undo's, its counters the medians of all three and
//                    the ratios undo_to_commit and redo_to_commit
//   History/1000     a session of typing, Backspace, header settings, colours,
//                    commits, Add Box, Delete Box and box_style changes over
//                    the messages, until the history holds 1000 steps;
//                    counters: steps, history_bytes (what the steps hold, as
//                    the history counts it against its budget), heap_bytes
//                    (the heap's growth over the session), undo_all_s (the
//                    time to undo all of them)
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_sample.h"
#include "store/history.h"
#include "store/store.h"

namespace {

using namespace bench_sample;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The Commit/200 box, committed through the history: the click on "Not
// Saved", then the reload step.
bool commit_step() {
    request_commit();
    reload_step(false);
    finish_pass();
    return history_figures().undo_steps == 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round: the commit, its undo and its redo, each timed, then an undo
// (not timed) back to the uncommitted box; the next commit drops the step
// that could be redone. The three are compared by their medians over the
// same rounds, so a busy machine slows all of them alike.
void BM_UndoRedo(benchmark::State& state) {
    prepare(box_length(false));
    std::vector<double> commit_s, undo_s, redo_s;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool made = commit_step();
        commit_s.push_back(seconds_since(t0));
        t0 = Clock::now();
        const bool undone = undo_change();
        undo_s.push_back(seconds_since(t0));
        t0 = Clock::now();
        const bool redone = redo_change();
        redo_s.push_back(seconds_since(t0));
        if (!made || !undone || !redone || !undo_change()) {
            state.SkipWithError("the commit made no step to undo and redo");
            return;
        }
        state.SetIterationTime(undo_s.back());
    }
    const double commit = median(commit_s), undo = median(undo_s), redo = median(redo_s);
    state.counters["commit_us"] = commit * 1e6;
    state.counters["undo_us"] = undo * 1e6;
    state.counters["redo_us"] = redo * 1e6;
    state.counters["undo_to_commit"] = undo / commit;
    state.counters["redo_to_commit"] = redo / commit;
    state.counters["data_bytes"] = store.data_length;
}

// One action and the end of its pass.
template <typename Action>
void act(Action action) {
    action();
    refresh_current_entry();
    if (ed.reload) reload_step(false);
    finish_pass();
}

void BM_HistoryThousandSteps(benchmark::State& state) {
    constexpr size_t Steps = 1000;
    const Sample& s = sample();
    for (auto _ : state) {
        load_message_bytes(s.table, s.data);
        reset_edit_state();
        refresh_current_entry();
        reload_step(true);
        finish_pass();
        uint32_t selection_start = 0, selection_end = 0;
        note_selection({selection_start, selection_end});
        const size_t heap_before = mallinfo2().uordblks;

        for (uint32_t round = 0; history_figures().undo_steps < Steps; ++round) {
            ed.cursor = 1;
            act([] {
                type_byte('a');
                type_byte('b');
                type_byte('c');
            });
            act(erase_before_cursor);
            act([&] { set_box_type(static_cast<uint8_t>(round % 10)); });
            act(request_commit);
            selection_start = 0;
            selection_end = 2;
            note_selection({selection_start, selection_end});
            act([&] { colour_text(selection_start, selection_end, static_cast<uint8_t>(1 + round % 8)); });
            act(request_commit);
            if (round % 3 == 0) act(add_box);
            if (round % 4 == 0 && ed.last_box > 0) act(delete_box);
            if (round % 5 == 0) act([&] { set_box_style(round % 2 ? 4 : 5); });
            act(go_next_message);
        }
        const size_t heap_after = mallinfo2().uordblks;
        const HistoryFigures figures = history_figures();
        const auto t0 = Clock::now();
        size_t undone = 0;
        while (undo_change()) ++undone;
        const double undo_all = seconds_since(t0);
        if (undone != figures.undo_steps) state.SkipWithError("not every step could be undone");
        state.counters["steps"] = static_cast<double>(figures.undo_steps);
        state.counters["history_bytes"] = static_cast<double>(figures.bytes);
        state.counters["heap_bytes"] = static_cast<double>(heap_after - heap_before);
        state.counters["undo_all_s"] = undo_all;
        state.counters["budget_bytes"] = static_cast<double>(HistoryMemoryBudget);
    }
}

}  // namespace

BENCHMARK(BM_UndoRedo)->Name("UndoRedo/200")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryThousandSteps)->Name("History/1000")->Iterations(1)->Unit(benchmark::kMillisecond);
