// bench_pass.cpp - CPU time of one whole pass of the frame loop (no panel,
// and each panel open) on the full sample set, against the 45 ms period the
// loop sleeps after every pass. Target: under 1 ms; in a window scaled 2x,
// where every pass also enlarges the whole picture into the window, under
// 2 ms.
//
// Each pass also moves to the next message, so the passes walk through the
// whole sample set with its box types, icons, colours and sound codes, and
// every pass includes a reload step as well as the drawing of a new box.
//
// The "literal" variants switch the renderer's font cache off: every text
// then decodes the font PNG afresh, and again at each colour change, which
// is what the cache saves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "editor/app.h"
#include "panels/panels.h"
#include "render/render.h"
#include "store/store.h"

namespace {

constexpr int SampleEntries = 4590;

// The generated full sample set, in a scratch folder that lives as long as
// the process (a start at another scale reads it again).
struct SampleFolder {
    std::filesystem::path dir;
    bool made = false;
    ~SampleFolder() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

bool make_sample(SampleFolder& sample) {
    if (sample.made) return true;
    sample.dir = std::filesystem::temp_directory_path() / ("inkwright_bench_pass_" + std::to_string(::getpid()));
    std::filesystem::create_directories(sample.dir);
    const std::string command = std::string("\"") + GEN_SAMPLE_PATH + "\" --entries " +
                                std::to_string(SampleEntries) + " --out \"" + sample.dir.string() + "\"";
    sample.made = std::system(command.c_str()) == 0;
    return sample.made;
}

// Starts the editor, headless, on the full sample set (the editor reads its
// files from the working folder), at the given window scale; a start at
// another scale shuts the running editor down first. Nothing is ever saved.
bool start_editor(int scale = 1) {
    static SampleFolder sample;
    static int running_scale = 0;   // 0: not running
    if (running_scale == scale) return true;
    if (running_scale != 0) shutdown();
    running_scale = 0;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!make_sample(sample)) return false;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(sample.dir);
    const bool up = startup(scale);
    std::filesystem::current_path(previous);
    if (!up || app.scale != scale) return false;
    run_pass();   // the first pass loads the first box
    running_scale = scale;
    return true;
}

// The next message, wrapping before the terminating last record.
void step_to_next_message() {
    const uint32_t records = table_records_end() / TableRecordSize;
    ed.entry_offset += TableRecordSize;
    if (records < 2 || ed.entry_offset >= (records - 1) * TableRecordSize) ed.entry_offset = 0;
    ed.box_index = 0;
    ed.reload = 1;
}

void BM_Pass(benchmark::State& state) {
    if (!start_editor(static_cast<int>(state.range(2)))) {
        state.SkipWithError("the editor could not start on the sample set");
        return;
    }
    app.panel = static_cast<PanelState>(state.range(0));
    font_cache_enabled = state.range(1) != 0;
    release_font_cache();
    ed.entry_offset = 0;
    step_to_next_message();
    run_pass();   // sets the video mode for the panel outside the timing
    for (auto _ : state) {
        step_to_next_message();
        run_pass();
    }
    font_cache_enabled = true;
    app.panel = NoPanel;
}

// Drawing only: the box and the labels of the main window, without the
// passes' other steps (and without moving), cached and literal.
void BM_MainWindowText(benchmark::State& state) {
    if (!start_editor()) {
        state.SkipWithError("the editor could not start on the sample set");
        return;
    }
    font_cache_enabled = state.range(0) != 0;
    release_font_cache();
    for (auto _ : state) {
        draw_edit_buffer();
        draw_message_id();
        draw_credits_and_labels();
    }
    font_cache_enabled = true;
}

// The steps of a pass one by one, to see where a pass spends its time:
// 0 main background, 1 box tile, 2 box text, 3 arrows, 4 message id and
// labels, 5 flip, 6 reload step, 7 panel background, 8 Box Options (with
// its Message Type list), 9 Text Options, 10 Search.
void BM_PassStep(benchmark::State& state) {
    if (!start_editor()) {
        state.SkipWithError("the editor could not start on the sample set");
        return;
    }
    const int step = static_cast<int>(state.range(0));
    if (step >= 7 && app.panel == NoPanel) {
        app.panel = BoxOptionsPanel;   // the wide window for the panel steps
        run_pass();
    }
    for (auto _ : state) {
        switch (step) {
        case 0: draw_main_background(); break;
        case 1: draw_box_background(); break;
        case 2: draw_edit_buffer(); break;
        case 3: draw_box_arrows(); break;
        case 4: draw_message_id(); draw_credits_and_labels(); break;
        case 5: SDL_Flip(app.screen); break;
        case 6: step_to_next_message(); refresh_current_entry(); reload_step(false); break;
        case 7: {
            SDL_Rect place = {MainWidth, 0, 0, 0};
            SDL_BlitSurface(app.images.panel_background, nullptr, app.screen, &place);
            break;
        }
        case 8: draw_box_options(panel_context()); draw_message_type_list(panel_context()); break;
        case 9: draw_text_options(panel_context()); break;
        case 10: draw_search(panel_context()); break;
        }
    }
    if (step >= 7) {
        app.panel = NoPanel;
        run_pass();
    }
}

void pass_arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"panel", "font_cache", "scale"});
    for (int cache : {1, 0})
        for (int panel = NoPanel; panel <= SearchPanel; panel++) b->Args({panel, cache, 1});
    for (int panel = NoPanel; panel <= SearchPanel; panel++) b->Args({panel, 1, 2});
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Pass)->Apply(pass_arguments);
BENCHMARK(BM_PassStep)->ArgName("step")->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainWindowText)->ArgName("font_cache")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
