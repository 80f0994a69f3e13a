// history.cpp - undo and redo: the steps, how a step is opened, joined and
// closed around the user actions and the reload step, and how a step is
// undone or redone.
//
// A step holds its change record (what the mutators did to the data and the
// table, change.h) and two snapshots of the small editor state: the message
// and box shown, the EditBuffer's text, the header fields, the cursor, the
// selection and `dirty`, before and after. Undo applies the record backward
// and loads the "before" snapshot, redo applies it forward and loads the
// "after" one. The derived state (the box starts, the header copy, where the
// box lies) is not kept: loading the box from the restored data gives it.
//
// Invariant: the data and the table are always those after steps[0, done),
// and every change since the oldest step is in a step. A change the history
// did not see (only the elementary operations called directly can make one)
// breaks that, so the history then forgets every step before it.
//
// Index
//   [SECTION] State
//   [SECTION] Snapshots
//   [SECTION] Opening and closing steps
//   [SECTION] Actions and the reload step
//   [SECTION] Undo and redo
#include "history.h"

#include <cstring>
#include <deque>
#include <utility>

#include "change.h"
#include "edit_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] State
//-----------------------------------------------------------------------------

namespace {

constexpr uint32_t HeaderFields = 3;  // box type, position, icon

struct EditSnapshot {
    uint32_t entry_offset = 0;
    uint8_t box_index = 0;
    uint8_t previous_box = 0;
    uint8_t fields[HeaderFields] = {};
    DirtyState dirty = DirtyClean;
    uint32_t cursor = 0;
    Selection selection;
    std::vector<uint8_t> text;  // the EditBuffer up to its 0xFF
};

struct HistoryStep {
    EditSnapshot before;
    EditSnapshot after;
    ChangeRecord change;
};

struct History {
    std::deque<HistoryStep> steps;
    size_t done = 0;       // steps[0, done) can be undone, the rest redone
    size_t bytes = 0;      // what the steps hold
    bool ready = false;    // the first box has been loaded
    uint32_t depth = 0;    // nesting of begin_action
    // The step being recorded.
    bool open = false;
    bool typing = false;   // a run of typed characters so far
    bool edited = false;   // an action in it changed the EditBuffer or the fields
    bool dropped = false;  // an action in it dropped an edit not yet committed
    bool after_taken = false;  // a typing run's state after its last character
    HistoryStep pending;
    // The record the store's changes go to (the open step's), and the note
    // of a change made while there was none.
    ChangeRecord* recording = nullptr;
    bool unrecorded = false;
    // The editor's selection as it last told it (note_selection); an undo or
    // redo puts the step's own here for the editor to take back.
    Selection selection;
    // The EditBuffer and the fields as the current action found them.
    uint8_t probe_text[EditBufferSize] = {};
    uint32_t probe_length = 0;
    uint8_t probe_fields[HeaderFields] = {};
    DirtyState probe_dirty = DirtyClean;
};
History history;

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Snapshots
//-----------------------------------------------------------------------------

namespace {

void read_fields(uint8_t* fields) {
    fields[0] = ed.box_type;
    fields[1] = ed.box_position;
    fields[2] = ed.icon;
}

void take_snapshot(EditSnapshot& s) {
    s.entry_offset = ed.entry_offset;
    s.box_index = ed.box_index;
    s.previous_box = ed.previous_box;
    read_fields(s.fields);
    s.dirty = ed.dirty;
    s.cursor = ed.cursor;
    s.selection = history.selection;
    s.text.assign(ed.EditBuffer, ed.EditBuffer + edit_length());
}

// The box is loaded from the data as it now stands, then the snapshot's own
// state goes over it: the text as it was being edited, the fields, dirty.
void restore_snapshot(const EditSnapshot& s) {
    ed.entry_offset = s.entry_offset;
    ed.box_index = s.box_index;
    refresh_current_entry();
    load_box();
    ed.loaded_box = ed.box_index;
    if (!s.text.empty()) std::memcpy(ed.EditBuffer, s.text.data(), s.text.size());
    ed.EditBuffer[s.text.size()] = EndOfBuffer;
    ed.box_type = s.fields[0];
    ed.box_position = s.fields[1];
    ed.icon = s.fields[2];
    ed.dirty = s.dirty;
    ed.cursor = s.cursor;
    ed.previous_box = s.previous_box;
    history.selection = s.selection;
}

size_t step_size(const HistoryStep& step) {
    return sizeof step - sizeof step.change + step.before.text.capacity() + step.after.text.capacity() +
           change_record_size(step.change);
}

void take_probe() {
    history.probe_length = edit_length();
    std::memcpy(history.probe_text, ed.EditBuffer, history.probe_length);
    read_fields(history.probe_fields);
    history.probe_dirty = ed.dirty;
}

bool probe_differs() {
    uint8_t fields[HeaderFields];
    read_fields(fields);
    return edit_length() != history.probe_length ||
           std::memcmp(ed.EditBuffer, history.probe_text, history.probe_length) != 0 ||
           std::memcmp(fields, history.probe_fields, HeaderFields) != 0;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Opening and closing steps
//-----------------------------------------------------------------------------

namespace {

void forget_steps() {
    history.steps.clear();
    history.done = 0;
    history.bytes = 0;
}

void open_step(ActionKind kind) {
    history.open = true;
    history.typing = kind == ActionKind::Typing;
    history.edited = false;
    history.dropped = false;
    history.after_taken = false;
    history.pending = HistoryStep{};
    take_snapshot(history.pending.before);
    record_changes_into(&history.pending.change);
}

// Keeps the step when it changed something: the steps that could have been
// redone go, and the oldest ones while the history is over its budget. A
// step that dropped an edit not yet committed (a move to another box or
// message does) changed nothing stored, but it took away what the user
// typed: it is kept, so that undoing it brings the edit back.
void close_step() {
    record_changes_into(nullptr);
    history.open = false;
    HistoryStep& step = history.pending;
    if (step.change.ops.empty() && !history.edited && !history.dropped) return;
    while (history.steps.size() > history.done) {
        history.bytes -= step_size(history.steps.back());
        history.steps.pop_back();
    }
    if (!history.typing || !history.after_taken) take_snapshot(step.after);
    step.change.ops.shrink_to_fit();
    step.change.bytes.shrink_to_fit();
    history.bytes += step_size(step);
    history.steps.push_back(std::move(step));
    history.done = history.steps.size();
    while (history.bytes > HistoryMemoryBudget && history.steps.size() > 1) {
        history.bytes -= step_size(history.steps.front());
        history.steps.pop_front();
        history.done -= 1;
    }
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Actions and the reload step
//-----------------------------------------------------------------------------

void reset_history() {
    record_changes_into(nullptr);
    take_unrecorded_change();
    forget_steps();
    history.ready = false;
    history.depth = 0;
    history.open = false;
    history.pending = HistoryStep{};
    history.selection = Selection{};
}

void record_changes_into(ChangeRecord* record) { history.recording = record; }

bool recording_changes() { return history.recording != nullptr; }

bool take_unrecorded_change() {
    const bool was = history.unrecorded;
    history.unrecorded = false;
    return was;
}

ChangeSinks change_sinks() { return {history.recording, change_mirror(), &history.unrecorded}; }

void note_selection(Selection selection) { history.selection = selection; }

Selection noted_selection() { return history.selection; }

HistoryFigures history_figures() {
    return {history.done, history.steps.size() - history.done, history.bytes};
}

// A step open at an action's start ends there, unless a reload it asked for
// is still to come (the action joins it then) or it is a run of typing that
// this typing continues.
void begin_action(ActionKind kind) {
    if (history.depth++ > 0 || !history.ready) return;
    if (take_unrecorded_change()) forget_steps();
    if (history.open && !ed.reload && !(history.typing && kind == ActionKind::Typing)) close_step();
    if (!history.open) open_step(kind);
    else if (kind != ActionKind::Typing) history.typing = false;
    take_probe();
}

// A run of typing ends only when the next action begins, which may be a
// press whose selection the renderer has already moved; so the state after
// it is taken after each of its characters.
void end_action() {
    if (history.depth == 0 || --history.depth > 0 || !history.ready || !history.open) return;
    if (probe_differs()) history.edited = true;
    // Only the moves clear an edit in the action itself; a commit clears it
    // in the reload step, having stored it.
    if (history.probe_dirty == DirtyEdited && ed.dirty == DirtyClean) history.dropped = true;
    if (ed.reload) return;
    if (!history.typing) {
        close_step();
        return;
    }
    take_snapshot(history.pending.after);
    history.after_taken = true;
}

void history_after_reload() {
    if (!history.ready) {
        // What the start-up did to the buffers is where the history begins.
        history.ready = true;
        take_unrecorded_change();
        return;
    }
    if (history.open && history.depth == 0) close_step();
}

//-----------------------------------------------------------------------------
// [SECTION] Undo and redo
//-----------------------------------------------------------------------------

bool settle_pending_reload() {
    if (!history.ready || history.depth > 0 || !ed.reload) return false;
    reload_step(false);
    finish_pass();
    return true;
}

namespace {

// The open step (a run of typing) ends, and a change the history did not
// see makes it forget the steps before it.
bool settle() {
    if (!history.ready || history.depth > 0) return false;
    settle_pending_reload();
    if (history.open) close_step();
    if (take_unrecorded_change()) forget_steps();
    return true;
}

}  // namespace

bool undo_change() {
    if (!settle() || history.done == 0) return false;
    const HistoryStep& step = history.steps[history.done - 1];
    // The data are those after this step, so its record fits them; if not,
    // something changed them unseen and no step can be trusted.
    if (!apply_change(step.change, ChangeDirection::Backward, change_mirror())) {
        forget_steps();
        return false;
    }
    restore_snapshot(step.before);
    history.done -= 1;
    return true;
}

bool redo_change() {
    if (!settle() || history.done == history.steps.size()) return false;
    const HistoryStep& step = history.steps[history.done];
    if (!apply_change(step.change, ChangeDirection::Forward, change_mirror())) {
        forget_steps();
        return false;
    }
    restore_snapshot(step.after);
    history.done += 1;
    return true;
}
