// history.h - the undo history: one step for each user action that changed
// something, kept as its change record (change.h) and the small editor state
// before and after it.
//
// The user actions (store.h) bracket themselves with begin_action and
// end_action; the editor brackets each key and press the same way, so that
// everything one key or press changes is one step. Whatever the primitive
// mutators do while a step is open goes into its change record; so does the
// commit that the reload step makes for it later in the pass.
//
// When a step ends:
//   - a run of typed characters stays open while only typing follows, so
//     the run is one step; any other action ends it;
//   - a step that asked for the reload step (a commit, Add Box, Delete Box,
//     an arrow) ends when that reload has run, and an action that comes in
//     the same pass before it joins it, since the commit writes both;
//   - every other step ends with its action.
// A step that changed neither the EditBuffer, nor the header fields, nor
// the data or the table (navigation, a cursor move, Backspace at the start)
// is dropped, unless it dropped an edit not yet committed: a move to another
// box or message then is a step, whose undo brings the edit back.
#pragma once

#include <cstddef>
#include <cstdint>

// The history stays within this; the oldest steps go first. A step of
// typing or a commit on the full sample set takes a few hundred bytes.
constexpr size_t HistoryMemoryBudget = size_t{64} << 20;

struct HistoryFigures {
    size_t undo_steps = 0;  // steps that can be undone
    size_t redo_steps = 0;  // steps that can be redone
    size_t bytes = 0;       // memory the steps hold
};
HistoryFigures history_figures();

// Empties the history; it starts recording after the next reload step (the
// first one loads the first box, which is what the first step goes back to).
void reset_history();
// The end of the reload step: ends the step that waited for it.
void history_after_reload();
