// panel_fixture.h - small message sets and edit buffers for the panel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/app.h"
#include "panels/panels.h"
#include "render/render.h"
#include "store/store.h"

namespace panel_test {

inline std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct TestMessage {
    uint8_t box_type = 0;
    uint8_t position = 0;
    uint8_t icon = 0xFE;
    std::vector<uint8_t> text;   // with its 0xBF
    // Replaces the default header when not empty (must be 11 bytes).
    std::vector<uint8_t> header = {};
};

struct Sample {
    std::vector<uint8_t> table;
    std::vector<uint8_t> data;
};

// One record per message, in order; the last message doubles as the table's
// terminator, as in the real files. Messages are padded to 4 bytes unless
// `pad` is false (then they lie back to back).
inline Sample build_sample(const std::vector<TestMessage>& messages, bool pad = true) {
    Sample s;
    for (size_t i = 0; i < messages.size(); ++i) {
        const TestMessage& m = messages[i];
        if (pad)
            while (s.data.size() % 4) s.data.push_back(0);
        const uint32_t at = static_cast<uint32_t>(s.data.size());
        const uint16_t id = static_cast<uint16_t>(0x1000 + i);
        s.table.insert(s.table.end(), {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x00, 0x00, 0x07,
                                       static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                                       static_cast<uint8_t>(at)});
        if (m.header.empty())
            s.data.insert(s.data.end(), {m.box_type, m.position, m.icon, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        else
            s.data.insert(s.data.end(), m.header.begin(), m.header.end());
        s.data.insert(s.data.end(), m.text.begin(), m.text.end());
    }
    return s;
}

// The end of a pass as the frame loop runs it: the record is refreshed after
// the events, the reload step (which commits a dirty box first) runs when
// asked for, the panel takes its icon page, and the clamp ends the pass.
inline void reload_pass() {
    refresh_current_entry();
    if (ed.reload) {
        reload_step(false);
        box_options_on_reload(panel_context());
    }
    clamp_icon_scroll(panel_context());
    ed.loaded_box = ed.box_index;
}

// Start-up on a sample: load, then the first reload.
inline void load_sample(const Sample& s) {
    load_message_bytes(s.table, s.data);
    reset_edit_state();
    reload_pass();
}

inline void set_edit_buffer(const std::vector<uint8_t>& content) {
    std::copy(content.begin(), content.end(), ed.EditBuffer);
    ed.EditBuffer[content.size()] = EndOfBuffer;
}

inline std::vector<uint8_t> edit_buffer() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < EditBufferSize && ed.EditBuffer[i] != EndOfBuffer; ++i) out.push_back(ed.EditBuffer[i]);
    return out;
}

// Every test starts from the run's start values of the panels' state.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        load_message_bytes(default_table_bytes(), default_data_bytes());
        reset_edit_state();
        box_options.icon_scroll = 0;
        box_options.marked_icon = 0;
        app.box_sound = SoundCount;
        reset_search();
        app.panel = NoPanel;
        app.mouse = TextPointer{};
    }
};

}  // namespace panel_test
