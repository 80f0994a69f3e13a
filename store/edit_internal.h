// edit_internal.h - small helpers shared by the store's edit files
// (edit.cpp, data_ops.cpp, commit.cpp, box_edits.cpp, actions.cpp). Not part
// of the store's interface.
#pragma once

#include <cstdint>

#include "store.h"

// Brackets a user action for the undo history (history.h): whatever the
// action changes, with the actions it calls, is one step.
struct ActionScope {
    explicit ActionScope(ActionKind kind = ActionKind::Other) { begin_action(kind); }
    ~ActionScope() { end_action(); }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
};

// Every read of MessageData goes through here: a position past the data in
// use reads as the end of a message, so a broken offset or a message without
// its 0xBF stops every scan at the data's end instead of running past it.
inline uint8_t data_byte(uint64_t position) {
    return position < store.data_length ? store.MessageData[position] : EndOfMessage;
}

// Bytes of the unit at a data position: the walker's rule, bounded by the
// data in use.
inline uint32_t data_unit_length(uint64_t position) {
    return unit_length(data_byte(position), position, store.data_length);
}

// A walk over the units of the EditBuffer's text, up to its 0xFF.
inline TextWalker edit_walker() { return TextWalker{ed.EditBuffer, 0, edit_length()}; }

// Offset of box k from the message's start. An index past the boxes that the
// last scan found (only possible with broken data) falls back to the last box.
inline uint32_t box_start_offset(uint32_t k) {
    if (k > ed.last_box) k = ed.last_box;
    return ed.BoxStarts[k];
}

// Position of the first byte of box k's text in MessageData.
inline uint64_t box_text_position(uint32_t k) {
    return static_cast<uint64_t>(ed.message_offset) + box_start_offset(k) + (k == 0 ? MessageHeaderSize : 0);
}

// The reload step without its commit: box scan, header fields, the box
// `box_index` into the EditBuffer (the undo history uses it too).
void load_box();

// Stored end of a box, capped at the EditBuffer's room: the stretch the
// reload step copies and the commit replaces.
uint32_t loaded_stretch_end(uint32_t start);
