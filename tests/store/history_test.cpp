// history_test.cpp - undo and redo.
//
//   - Random sessions of every kind of user action, one per pass, with undo
//     and redo among them, checked against a plain account of the steps: after
//     every undo the whole state is the one before the step, after every redo
//     the one after it.
//   - Random sessions on generated sample sets with several actions in a
//     pass, as fast input gives them: undo all gives the original files'
//     bytes, redo all the session's bytes (as the literal model computes
//     them), and undo, a new change, undo all gives the original again.
//   - The named cases: Delete Box on the first, a middle and the last box, Add
//     Box at its limits, the box_style nibble, a commit, a run of typing, a
//     reload still to come, and the memory budget.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "store/edit_fixtures.h"
#include "store/history.h"
#include "store/literal_reference.h"

using namespace fixture;
namespace fs = std::filesystem;

namespace {

constexpr uint8_t BF = EndOfMessage;

//-----------------------------------------------------------------------------
// What a user sees and what is saved
//-----------------------------------------------------------------------------

// The editor's selection, told to the history as the editor tells its own
// (note_selection) and taken back after an undo or redo.
uint32_t selection_start = 0, selection_end = 0;

struct Seen {
    Bytes table, data, buffer;
    uint32_t entry = 0, cursor = 0, selection_start = 0, selection_end = 0;
    uint8_t box = 0, dirty = 0, type = 0, position = 0, icon = 0;
    bool operator==(const Seen&) const = default;
};

Seen seen() {
    return {store.MessageTable, data_bytes(), edit_bytes(), ed.entry_offset, ed.cursor, selection_start,
            selection_end, ed.box_index, ed.dirty, ed.box_type, ed.box_position, ed.icon};
}

std::string differences(const Seen& got, const Seen& want) {
    std::string s;
    auto note = [&](bool differ, const char* name) {
        if (differ) s += std::string(name) + " ";
    };
    note(got.table != want.table, "table");
    note(got.data != want.data, "data");
    note(got.buffer != want.buffer, "buffer");
    note(got.entry != want.entry, "entry");
    note(got.box != want.box, "box");
    note(got.cursor != want.cursor, "cursor");
    note(got.selection_start != want.selection_start || got.selection_end != want.selection_end, "selection");
    note(got.dirty != want.dirty, "dirty");
    note(got.type != want.type || got.position != want.position || got.icon != want.icon, "fields");
    return s.empty() ? "nothing" : s;
}

bool same_files(const Seen& a, const Seen& b) { return a.table == b.table && a.data == b.data; }

// The end of a pass of the frame loop.
void end_pass() {
    refresh_current_entry();
    if (ed.reload) reload_step(false);
    finish_pass();
}

void start(const MessageSet& set, uint32_t entry = 0, uint8_t box = 0) {
    start_on(set, entry, box);
    selection_start = selection_end = 0;
    note_selection({selection_start, selection_end});
}

//-----------------------------------------------------------------------------
// Sample sets from gen_sample
//-----------------------------------------------------------------------------

Bytes read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const MessageSet& sample_set(uint32_t entries, uint32_t seed) {
    static std::map<std::pair<uint32_t, uint32_t>, MessageSet> made;
    auto found = made.find({entries, seed});
    if (found != made.end()) return found->second;
    const fs::path dir = fs::temp_directory_path() / ("inkwright_history_test_" + std::to_string(getpid()) + "_" +
                                                      std::to_string(entries) + "_" + std::to_string(seed));
    const std::string cmd = std::string("\"") + GEN_SAMPLE_PATH + "\" --quiet --entries " + std::to_string(entries) +
                            " --seed " + std::to_string(seed) + " --out \"" + dir.string() + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    MessageSet set{read_file(dir / TableFileName), read_file(dir / DataFileName)};
    fs::remove_all(dir);
    EXPECT_EQ(set.table.size(), entries * TableRecordSize);
    return made[{entries, seed}] = set;
}

//-----------------------------------------------------------------------------
// Random user actions
//-----------------------------------------------------------------------------

enum class Kind {
    Typing,     // a typed character: a run of them is one step
    Edit,       // changes the EditBuffer or the header fields at once
    Reloading,  // a commit, Add Box, Delete Box: done with the reload
    Style,      // the box_style nibble, written into the table at once
    Moving,     // navigation, the cursor, a drag: never a change
};

uint8_t special_byte(std::mt19937& rng) {
    switch (rand_below(rng, 6)) {
    case 0: return 0x5C;
    case 1: return FaceGlyph;
    default: return static_cast<uint8_t>(0x7F + rand_below(rng, 0x3D));
    }
}

// One action through the store's own functions, as a key or press of the
// editor calls it. Every kind of change comes up; the box arrows often, so
// that Delete Box meets first, middle and last boxes.
Kind random_action(std::mt19937& rng, std::string& log) {
    const uint32_t text_end = edit_text_end();
    const uint32_t r = rand_below(rng, 100);
    if (r < 22) {
        type_byte(static_cast<uint8_t>(0x20 + rand_below(rng, 0x5F)));
        log += "t";
        return Kind::Typing;
    }
    if (r < 26) { type_byte(NewLine); log += " ret"; return Kind::Edit; }
    if (r < 31) { erase_before_cursor(); log += " bksp"; return Kind::Edit; }
    if (r < 35) { erase_at_cursor(); log += " del"; return Kind::Edit; }
    if (r < 39) {
        set_sound_code(0, static_cast<uint16_t>(0x2800 + rand_below(rng, 256)), static_cast<SoundMode>(rand_below(rng, 3)));
        log += " sound";
        return Kind::Edit;
    }
    if (r < 43) {
        switch (rand_below(rng, 3)) {
        case 0: set_box_type(static_cast<uint8_t>(rand_below(rng, 16))); break;
        case 1: set_box_position(pick(rng, {0x00, 0x11, 0x23})); break;
        default: set_icon(static_cast<uint8_t>(rand_below(rng, 256))); break;
        }
        log += " field";
        return Kind::Edit;
    }
    if (r < 47) { insert_special_character(special_byte(rng)); log += " special"; return Kind::Edit; }
    if (r < 53) {
        colour_text(selection_start, selection_end, static_cast<uint8_t>(rand_below(rng, 9)));
        log += " colour";
        return Kind::Edit;
    }
    if (r < 61) { request_commit(); log += " commit"; return Kind::Reloading; }
    if (r < 65) { add_box(); log += " add"; return Kind::Reloading; }
    if (r < 71) { delete_box(); log += " delbox" + std::to_string(ed.loaded_box); return Kind::Reloading; }
    if (r < 74) { set_box_style(pick(rng, {4, 5})); log += " style"; return Kind::Style; }
    if (r < 80) { go_next_box(); log += " >box"; return Kind::Moving; }
    if (r < 84) { go_previous_box(); log += " <box"; return Kind::Moving; }
    if (r < 87) { go_next_message(); log += " >msg"; return Kind::Moving; }
    if (r < 89) { go_previous_message(); log += " <msg"; return Kind::Moving; }
    if (r < 91) {
        open_message(rand_below(rng, store.table_size / TableRecordSize) * TableRecordSize);
        log += " result";
        return Kind::Moving;
    }
    if (r < 94) { cursor_left(); log += " left"; return Kind::Moving; }
    if (r < 96) { cursor_right(); log += " right"; return Kind::Moving; }
    // A drag over the text, as the renderer's hit test makes it.
    selection_start = rand_below(rng, text_end + 1);
    selection_end = rand_below(rng, 3) == 0 ? selection_start : rand_below(rng, text_end + 1);
    note_selection({selection_start, selection_end});
    place_cursor(selection_start);
    log += " drag";
    return Kind::Moving;
}

//-----------------------------------------------------------------------------
// The steps as a user would count them
//-----------------------------------------------------------------------------

struct Step {
    Seen before, after;
};

// Which actions are steps, by what they visibly changed: a run of typed
// characters is one step; a commit, Add Box or Delete Box one step when it
// changed the files or the buffer; a move only when it dropped an edit not
// yet committed.
struct Account {
    std::vector<Step> steps;
    size_t done = 0;
    bool run_open = false;
    bool run_changed = false;
    Seen run_before, run_after;

    void push(const Seen& before, const Seen& after) {
        steps.resize(done);
        steps.push_back({before, after});
        done = steps.size();
    }
    void end_run() {
        if (run_open && run_changed) push(run_before, run_after);
        run_open = false;
    }
    void action(Kind kind, const Seen& before, const Seen& acted, const Seen& after_pass) {
        const bool text_changed =
            acted.buffer != before.buffer || acted.type != before.type || acted.position != before.position ||
            acted.icon != before.icon;
        if (kind == Kind::Typing) {
            if (!run_open) {
                run_open = true;
                run_changed = false;
                run_before = before;
            }
            run_changed = run_changed || text_changed;
            run_after = after_pass;
            return;
        }
        end_run();
        bool changed = false;
        switch (kind) {
        case Kind::Edit: changed = text_changed; break;
        case Kind::Reloading: changed = text_changed || !same_files(before, after_pass); break;
        case Kind::Style: changed = !same_files(before, after_pass); break;
        case Kind::Moving: changed = before.dirty == DirtyEdited && acted.dirty == DirtyClean; break;
        default: break;
        }
        if (changed) push(before, after_pass);
    }
};

// What the editor does after an undo or redo: its selection is the one the
// history restored.
void take_back_selection() {
    const Selection selection = noted_selection();
    selection_start = selection.start;
    selection_end = selection.end;
}

// Undo or redo, checked against the account; false on a failed check.
bool checked_undo(Account& a, const std::string& where) {
    a.end_run();
    const Seen before = seen();
    const bool undone = undo_change();
    take_back_selection();
    EXPECT_EQ(undone, a.done > 0) << where;
    if (!undone) {
        EXPECT_EQ(seen(), before) << where << ": a refused undo changed " << differences(seen(), before);
        return !::testing::Test::HasFailure();
    }
    a.done -= 1;
    const Seen& want = a.steps[a.done].before;
    EXPECT_EQ(seen(), want) << where << ": undo of step " << a.done << " differs in " << differences(seen(), want);
    return !::testing::Test::HasFailure();
}

bool checked_redo(Account& a, const std::string& where) {
    a.end_run();
    const Seen before = seen();
    const bool redone = redo_change();
    take_back_selection();
    EXPECT_EQ(redone, a.done < a.steps.size()) << where;
    if (!redone) {
        EXPECT_EQ(seen(), before) << where << ": a refused redo changed " << differences(seen(), before);
        return !::testing::Test::HasFailure();
    }
    const Seen& want = a.steps[a.done].after;
    a.done += 1;
    EXPECT_EQ(seen(), want) << where << ": redo of step " << a.done - 1 << " differs in " << differences(seen(), want);
    return !::testing::Test::HasFailure();
}

// One action per pass; now and then an undo or a redo in between. At the
// end every step is undone and redone, each checked.
void run_checked_session(const MessageSet& set, uint32_t seed, uint32_t actions) {
    std::mt19937 rng(seed);
    start(set, rand_below(rng, set.table.size() / TableRecordSize));
    Account a;
    std::string log;
    auto where = [&] { return "seed " + std::to_string(seed) + ":" + log.substr(log.size() > 400 ? log.size() - 400 : 0); };
    for (uint32_t i = 0; i < actions; ++i) {
        const uint32_t r = rand_below(rng, 20);
        if (r == 0) {
            log += " UNDO";
            if (!checked_undo(a, where())) return;
            continue;
        }
        if (r == 1) {
            log += " REDO";
            if (!checked_redo(a, where())) return;
            continue;
        }
        const Seen before = seen();
        const Kind kind = random_action(rng, log);
        const Seen acted = seen();
        end_pass();
        a.action(kind, before, acted, seen());
    }
    a.end_run();
    while (a.done > 0)
        if (!checked_undo(a, where() + " | undo all")) return;
    if (!checked_undo(a, where() + " | nothing left to undo")) return;
    while (a.done < a.steps.size())
        if (!checked_redo(a, where() + " | redo all")) return;
    checked_redo(a, where() + " | nothing left to redo");
}

TEST(History, EveryStepUndoneAndRedoneExactlyOnSmallSets) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed * 7919);
        run_checked_session(random_set(rng, 3 + seed % 5, 5, 10, seed % 3 != 0), seed, 150);
        if (HasFailure()) return;
    }
}

TEST(History, EveryStepUndoneAndRedoneExactlyOnSampleSets) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        run_checked_session(sample_set(40, seed), seed, 300);
        if (HasFailure()) return;
    }
}

//-----------------------------------------------------------------------------
// Whole sessions with several actions in a pass
//-----------------------------------------------------------------------------

// The same random actions on the store and on the literal model, up to three
// in a pass, as the differential test runs them: the model's bytes at the end
// are the session's result, worked out without the store.
void model_action(std::mt19937& rng, literal::Model& m, std::string& log) {
    const uint32_t r = rand_below(rng, 100);
    if (r < 30) {
        const uint8_t c = static_cast<uint8_t>(0x20 + rand_below(rng, 0x5F));
        type_byte(c);
        literal::type(m, c);
        log += "t";
    } else if (r < 35) {
        type_byte(NewLine);
        literal::type(m, NewLine);
        log += " ret";
    } else if (r < 41) {
        erase_before_cursor();
        literal::backspace(m);
        log += " bksp";
    } else if (r < 45) {
        erase_at_cursor();
        literal::delete_key(m);
        log += " del";
    } else if (r < 49) {
        const SoundMode mode = static_cast<SoundMode>(rand_below(rng, 3));
        set_sound_code(0, 0x28D8, mode);
        literal::set_sound(m, 0, 0x28D8, mode);
        log += " sound";
    } else if (r < 52) {
        const uint8_t t = static_cast<uint8_t>(rand_below(rng, 16));
        set_box_type(t);
        literal::set_box_type(m, t);
        log += " type";
    } else if (r < 55) {
        const uint8_t c = special_byte(rng);
        insert_special_character(c);
        literal::special_character(m, c);
        log += " special";
    } else if (r < 60) {
        const uint32_t limit = edit_length() + 1;
        uint32_t a = rand_below(rng, limit), b = rand_below(rng, limit);
        uint32_t ma = a, mb = b;
        const uint8_t c = static_cast<uint8_t>(rand_below(rng, 9));
        colour_text(a, b, c);
        literal::colour(m, ma, mb, c);
        log += " colour";
    } else if (r < 70) {
        request_commit();
        if (m.dirty != 0) m.reload = 1;
        log += " commit";
    } else if (r < 74) {
        add_box();
        literal::add_box(m);
        log += " add";
    } else if (r < 80) {
        delete_box();
        literal::delete_box(m);
        log += " delbox";
    } else if (r < 83) {
        const uint8_t nibble = pick(rng, {4, 5});
        set_box_style(nibble);
        literal::set_box_style(m, nibble);
        log += " style";
    } else if (r < 89) {
        go_next_box();
        literal::next_box(m);
        log += " >box";
    } else if (r < 92) {
        go_previous_box();
        literal::previous_box(m);
        log += " <box";
    } else if (r < 95) {
        go_next_message();
        literal::next_message(m);
        log += " >msg";
    } else if (r < 97) {
        go_previous_message();
        literal::previous_message(m);
        log += " <msg";
    } else {
        const uint32_t e = rand_below(rng, store.table_size / TableRecordSize) * TableRecordSize;
        open_message(e);
        literal::open_message(m, e);
        log += " result";
    }
}

void run_whole_session(const MessageSet& set, uint32_t seed, uint32_t passes) {
    std::mt19937 rng(seed);
    start(set);
    const std::unique_ptr<literal::Model> model = std::make_unique<literal::Model>();
    literal::Model& m = *model;
    literal::load(m, set.table, set.data);
    ed.entry_offset = m.entry_offset = rand_below(rng, set.table.size() / TableRecordSize) * TableRecordSize;
    refresh_current_entry();
    reload_step(false);
    finish_pass();
    literal::refresh(m);
    literal::reload_step(m, true);
    m.loaded_box = m.box_index;
    const Seen original = seen();

    std::string log;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint32_t events = rand_below(rng, 4);
        for (uint32_t e = 0; e < events; ++e) model_action(rng, m, log);
        end_pass();
        literal::refresh(m);
        if (m.reload) literal::reload_step(m, false);
        m.loaded_box = m.box_index;
        log += " |";
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + log.substr(log.size() > 600 ? log.size() - 600 : 0));
    const Bytes model_data(m.data.begin(), m.data.begin() + m.data_length);
    ASSERT_EQ(data_bytes(), model_data);
    ASSERT_EQ(store.MessageTable, m.table);

    uint32_t steps = 0;
    while (undo_change()) ++steps;
    ASSERT_GT(steps, 0u);
    EXPECT_TRUE(same_files(seen(), original)) << "undo all: " << differences(seen(), original);
    while (redo_change()) --steps;
    EXPECT_EQ(steps, 0u);
    EXPECT_EQ(data_bytes(), model_data) << "redo all";
    EXPECT_EQ(store.MessageTable, m.table) << "redo all";

    // Back part of the way, then a new change: the steps ahead are gone, and
    // undo all still reaches the start.
    const uint32_t back = 1 + rand_below(rng, 5);
    for (uint32_t i = 0; i < back; ++i) undo_change();
    ed.cursor = 0;
    type_byte('N');
    request_commit();
    end_pass();
    EXPECT_FALSE(redo_change()) << "a new change drops the steps ahead";
    while (undo_change()) {
    }
    EXPECT_TRUE(same_files(seen(), original)) << "undo all after a new change: " << differences(seen(), original);
}

TEST(History, WholeSessionsOnSampleSets) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        run_whole_session(sample_set(30 + seed * 5, seed + 100), seed, 250);
        if (HasFailure()) return;
    }
}

TEST(History, WholeSessionOnTheFullSampleSet) {
    run_whole_session(sample_set(4590, 0x1A6D0C5D), 4590, 200);
}

TEST(History, WholeSessionsOnUnalignedSets) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        run_whole_session(random_set(rng, 6, 5, 12, false), seed, 200);
        if (HasFailure()) return;
    }
}

//-----------------------------------------------------------------------------
// Named cases
//-----------------------------------------------------------------------------

// Delete Box, with an uncommitted edit of the box: undo brings back the box,
// the edit as it was and "Not Saved"; redo deletes it again.
TEST(History, DeleteBoxOnTheFirstMiddleAndLastBoxes) {
    const MessageSet set = build_set({{A, 0x10, B, B, 0x12, C, 0x13, D, D, BF}, {A, BF}, {B, BF}});
    struct Case {
        const char* name;
        uint8_t box;
        uint8_t selected_after;
    } cases[] = {{"first", 0, 0}, {"middle", 1, 0}, {"another middle", 2, 1}, {"last", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(set, 0, c.box);
        ed.cursor = 1;
        type_byte('x');
        const Seen before = seen();
        delete_box();
        end_pass();
        const Seen after = seen();
        ASSERT_NE(after.data, before.data);
        EXPECT_EQ(after.box, c.selected_after);
        EXPECT_EQ(after.dirty, DirtyClean);
        ASSERT_TRUE(undo_change());
        EXPECT_EQ(seen(), before) << differences(seen(), before);
        EXPECT_EQ(ed.dirty, DirtyEdited);
        ASSERT_TRUE(redo_change());
        EXPECT_EQ(seen(), after) << differences(seen(), after);
        ASSERT_TRUE(undo_change());
        ASSERT_TRUE(undo_change());  // the typing
        EXPECT_EQ(seen().data, set.data);
        EXPECT_FALSE(undo_change());
    }
}

Bytes message_with_boxes(uint32_t boxes) {
    Bytes text;
    for (uint32_t b = 0; b + 1 < boxes; ++b) text.insert(text.end(), {A, 0x10});
    text.insert(text.end(), {B, BF});
    return text;
}

// Add Box where it just fits into the EditBuffer, where it no longer does
// (no step), on the last box that can be selected, and on a message that
// already has as many boxes as BoxStarts holds.
TEST(History, AddBoxAtItsLimits) {
    struct Case {
        const char* name;
        Bytes text;
        uint8_t box;
        bool adds;
    } cases[] = {
        {"a box that just takes the new one", [] { Bytes b(MaxBoxTextLength - 7, 'x'); b.push_back(BF); return b; }(),
         0, true},
        {"a box one byte too long", [] { Bytes b(MaxBoxTextLength - 6, 'x'); b.push_back(BF); return b; }(), 0, false},
        {"the last of 256 boxes, the most a box index reaches", message_with_boxes(256), 255, true},
        {"a message with as many boxes as BoxStarts holds", message_with_boxes(MaxBoxes), 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageSet set = build_set({c.text, {C, BF}, {D, BF}});
        start(set, 0, c.box);
        const Seen before = seen();
        add_box();
        end_pass();
        const Seen after = seen();
        EXPECT_EQ(after.data != before.data, c.adds);
        EXPECT_EQ(undo_change(), c.adds);
        EXPECT_EQ(seen(), before) << differences(seen(), before);
        if (!c.adds) continue;
        ASSERT_TRUE(redo_change());
        EXPECT_EQ(seen(), after) << differences(seen(), after);
    }
}

// The nibble is written into the table at once; undo takes it back even from
// another message, and shows the message it was set on.
TEST(History, BoxStyleNibble) {
    const MessageSet set = build_set({{A, BF}, {B, BF}, {C, BF}});
    start(set, 1);
    const uint8_t style = store.MessageTable[TableRecordSize + RecordStyleByte];
    set_box_style(4);
    set_box_style(5);
    set_box_style(5);  // no change: no step
    go_next_message();
    end_pass();
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(ed.entry_offset, TableRecordSize);
    EXPECT_EQ(store.MessageTable[TableRecordSize + RecordStyleByte], (style & 0x0F) | 0x40);
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(store.MessageTable, set.table);
    EXPECT_FALSE(undo_change());
}

// The change counter is what the editor asks whether a save is due (and
// whether a failed save's notice still stands): every action that changes
// the bytes a save writes raises it, wherever it is called from, and so
// does a commit of an edit that leaves them as they were (Saved follows Not
// Saved); what changes none leaves it alone.
TEST(History, TheChangeCounterFollowsWhatASaveWouldWrite) {
    const MessageSet set = build_set({{A, 0x10, B, BF}, {C, BF}, {D, BF}});
    auto commit_typed = [] {
        type_byte('x');
        request_commit();
        end_pass();
    };
    auto commit_and_undo = [&] {
        commit_typed();
        undo_change();
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        bool files_change;
        bool counts;
        std::function<void()> before = nullptr;  // run ahead of what is measured
    } cases[] = {
        {"typed text committed", commit_typed, true, true},
        {"a commit of the text as it was, after one that cleared the type's high bits",
         [] { type_byte('x'); erase_before_cursor(); request_commit(); end_pass(); }, false, true, commit_typed},
        {"Not Saved pressed on a box without an edit", [] { request_commit(); end_pass(); }, false, false},
        {"a box type committed", [] { set_box_type(2); request_commit(); end_pass(); }, true, true},
        {"a sound code committed",
         [] { set_sound_code(0, 0x1234, SoundInsert); request_commit(); end_pass(); }, true, true},
        {"the box_style nibble", [] { set_box_style(6); }, true, true},
        {"Delete Box", [] { delete_box(); end_pass(); }, true, true},
        {"Add Box", [] { add_box(); end_pass(); }, true, true},
        {"a commit undone", [] { undo_change(); }, true, true, commit_typed},
        {"a commit redone", [] { redo_change(); }, true, true, commit_and_undo},
        {"typing without a commit", [] { type_byte('x'); type_byte(NewLine); end_pass(); }, false, false},
        {"typing undone", [] { undo_change(); }, false, false, [] { type_byte('x'); end_pass(); }},
        {"a box type not committed", [] { set_box_type(2); end_pass(); }, false, false},
        {"typing dropped by an arrow", [] { type_byte('x'); go_next_message(); end_pass(); }, false, false},
        {"the cursor and the boxes",
         [] { cursor_right(); cursor_to_text_end(); go_next_box(); end_pass(); go_previous_box(); end_pass(); },
         false, false},
        {"another message opened", [] { open_message(2 * TableRecordSize); end_pass(); go_to_message_id(0x1001); end_pass(); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(set);
        if (c.before) c.before();
        const Seen before = seen();
        const uint64_t changes = store.changes;
        c.act();
        EXPECT_EQ(!same_files(seen(), before), c.files_change);
        EXPECT_EQ(store.changes != changes, c.counts);
    }
}

// Undoing a commit shows the text that was committed as not saved again; the
// typing before it is a step of its own, and so is Return.
TEST(History, CommitTypingAndReturnAreStepsOfTheirOwn) {
    const MessageSet set = build_set({{A, B, BF}, {C, BF}, {D, BF}});
    start(set);
    type_byte('x');
    type_byte('y');
    type_byte(NewLine);
    type_byte('z');
    request_commit();
    end_pass();
    const Bytes committed = {'x', 'y', NewLine, 'z', A, B, BF};
    EXPECT_EQ(message_text(0), committed);

    // Undoing the commit changes what a save writes, so it counts as a
    // change of the files (a failed save's second close then tries again);
    // undoing typing does not.
    const uint64_t changes = store.changes;
    ASSERT_TRUE(undo_change());  // the commit
    EXPECT_EQ(data_bytes(), set.data);
    EXPECT_EQ(edit_bytes(), committed);
    EXPECT_EQ(ed.dirty, DirtyEdited);
    EXPECT_GT(store.changes, changes);
    const uint64_t after_commit_undone = store.changes;
    ASSERT_TRUE(undo_change());  // "z"
    EXPECT_EQ(edit_bytes(), (Bytes{'x', 'y', NewLine, A, B, BF}));
    EXPECT_EQ(store.changes, after_commit_undone);
    ASSERT_TRUE(undo_change());  // Return
    EXPECT_EQ(edit_bytes(), (Bytes{'x', 'y', A, B, BF}));
    ASSERT_TRUE(undo_change());  // "xy"
    EXPECT_EQ(edit_bytes(), (Bytes{A, B, BF}));
    EXPECT_EQ(ed.dirty, DirtyClean);
    EXPECT_EQ(ed.cursor, 0u);
    EXPECT_FALSE(undo_change());
}

// Undo goes back to the message and box of the change, wherever the user
// has gone since. The move that dropped the edit is undone first, which
// brings the edit back; the next undo takes it away.
TEST(History, UndoReturnsToTheMessageAndBoxOfTheChange) {
    const MessageSet set = build_set({{A, BF}, {A, 0x10, B, BF}, {C, BF}});
    start(set, 1, 1);
    ed.cursor = 1;
    type_byte('q');
    const Seen typed = seen();
    open_message(2 * TableRecordSize);
    end_pass();
    EXPECT_EQ(ed.dirty, DirtyClean);
    const Seen moved = seen();
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(seen(), typed) << differences(seen(), typed);
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(ed.entry_offset, TableRecordSize);
    EXPECT_EQ(ed.box_index, 1);
    EXPECT_EQ(edit_bytes(), (Bytes{B, BF}));
    EXPECT_EQ(ed.dirty, DirtyClean);
    ASSERT_TRUE(redo_change());
    EXPECT_EQ(seen(), typed) << differences(seen(), typed);
    ASSERT_TRUE(redo_change());
    EXPECT_EQ(seen(), moved) << differences(seen(), moved);
}

// Everything one key or press changes is one step, and a new change after
// an undo leaves nothing to redo.
TEST(History, OnePressIsOneStepAndANewChangeDropsRedo) {
    const MessageSet set = build_set({{A, BF}, {B, BF}, {C, BF}});
    start(set);
    begin_action(ActionKind::Other);  // a press on "Faint Blue" that also sets the style
    set_box_type(2);
    set_box_style(4);
    end_action();
    set_icon(7);
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(ed.icon, 0xFE);
    EXPECT_EQ(ed.box_type, 2);
    ASSERT_TRUE(undo_change());
    EXPECT_EQ(ed.box_type, 5);
    EXPECT_EQ(store.MessageTable, set.table);
    ASSERT_TRUE(redo_change());
    set_box_position(0x23);
    EXPECT_FALSE(redo_change());
    ASSERT_TRUE(undo_change());
    ASSERT_TRUE(undo_change());
    EXPECT_FALSE(undo_change());
}

// A commit asked for in the same pass as the undo is made first, and is
// then the step undone.
TEST(History, AReloadStillToComeIsDoneFirst) {
    const MessageSet set = build_set({{A, BF}, {B, BF}, {C, BF}});
    start(set);
    type_byte('x');
    request_commit();
    ASSERT_TRUE(undo_change());
    EXPECT_FALSE(ed.reload);
    EXPECT_EQ(data_bytes(), set.data);
    EXPECT_EQ(edit_bytes(), (Bytes{'x', A, BF}));
    EXPECT_EQ(ed.dirty, DirtyEdited);
    ASSERT_TRUE(redo_change());
    EXPECT_EQ(message_text(0), (Bytes{'x', A, BF}));
    EXPECT_EQ(ed.dirty, DirtyClean);
}

// A change made behind the history's back (only the elementary operations
// called directly can make one) leaves no step to undo across it.
TEST(History, AChangeTheHistoryDidNotSeeEndsIt) {
    start(build_set({{A, BF}, {B, BF}, {C, BF}}));
    type_byte('x');
    request_commit();
    end_pass();
    data_insert(0, 'q');
    EXPECT_FALSE(undo_change());
    EXPECT_EQ(store.MessageData[0], 'q');
}

// Steps of 8 KB each (a full box before and after): the history keeps to its
// budget by dropping the oldest, so undo all stops short of the start.
TEST(History, StaysWithinItsBudget) {
    Bytes text(MaxBoxTextLength - 100, 'x');
    text.push_back(BF);
    start(build_set({text, {B, BF}, {C, BF}}));
    const size_t steps = HistoryMemoryBudget / (2 * MaxBoxTextLength) + 200;
    for (size_t i = 0; i < steps; ++i) {
        ed.cursor = 1;
        type_byte('a');
        erase_before_cursor();
    }
    const HistoryFigures figures = history_figures();
    EXPECT_LE(figures.bytes, HistoryMemoryBudget);
    EXPECT_LT(figures.undo_steps, 2 * steps);
    EXPECT_GT(figures.undo_steps, steps / 2);
    size_t undone = 0;
    while (undo_change()) ++undone;
    EXPECT_EQ(undone, figures.undo_steps);
    EXPECT_EQ(history_figures().redo_steps, undone);
}

}  // namespace
