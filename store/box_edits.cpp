// box_edits.cpp - Add Box and Delete Box: the two box actions that change a
// message's boxes. Add Box works in the EditBuffer and commits in the same
// pass; Delete Box removes the box's stretch from the data at once.
//
// Invariant: Delete Box removes nothing unless it found the whole stretch
// of the box inside the data, and sets box_deleted, so no commit in the same
// pass writes the old box back over another.
//
// Index
//   [SECTION] Add Box, Delete Box
#include <algorithm>
#include <array>
#include <cstring>

#include "edit_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Add Box, Delete Box
//-----------------------------------------------------------------------------

void add_box() {
    ActionScope action;
    const uint32_t length = edit_length();
    // An empty buffer has no end code to turn into the new boundary; a box
    // that cannot take the six more bytes is left as it is.
    if (length == 0 || length + 6 > MaxBoxTextLength) return;
    uint8_t* b = ed.EditBuffer;
    b[length - 1] = AddedBoxEnd;
    static const uint8_t new_text[5] = {'T', 'e', 'x', 't', '!'};
    std::memcpy(b + length, new_text, sizeof new_text);
    b[length + 5] = ed.loaded_box == ed.last_box ? EndOfMessage : AddedBoxEnd;
    b[length + 6] = EndOfBuffer;
    ed.reload = true;
    ed.dirty = DirtyEdited;
}

// The order in which the box-end codes are examined: the one Add Box writes
// first, then the others in increasing order.
static constexpr std::array<uint8_t, std::size(BoxEndCodes)> delete_box_order() {
    std::array<uint8_t, std::size(BoxEndCodes)> order{AddedBoxEnd};
    size_t n = 1;
    for (uint8_t code : BoxEndCodes)
        if (code != AddedBoxEnd) order[n++] = code;
    return order;
}
static constexpr std::array<uint8_t, std::size(BoxEndCodes)> DeleteBoxCodes = delete_box_order();

// Box 1 .. last_box - 1. The cursor's byte when it stands on one of the box's
// text bytes, else the box's first byte, goes through the lookups; the first
// code (in the order above) that precedes the box or lies ahead decides.
static bool middle_box_stretch(uint64_t* start, uint64_t* end) {
    const uint32_t box = ed.message_offset + box_start_offset(ed.loaded_box);
    const uint32_t stored = stored_box_end(box) - box;
    uint32_t p = box;
    if (ed.cursor < stored && !ends_box(data_byte(static_cast<uint64_t>(box) + ed.cursor))) p = box + ed.cursor;
    for (uint8_t code : DeleteBoxCodes) {
        const bool before = code_before(p, code);
        const bool ahead = code_ahead(p, code);
        if (!before && !ahead) continue;
        *start = previous_boundary(p) + (before && ahead ? 1 : 0);
        *end = next_boundary(p, true) - 1;  // just before the box's first end code
        return true;
    }
    return false;
}

// The last box: the run that ends the box before it (that box scanned from its
// start, sound codes whole) and the last box's text go, up to the 0xBF.
static bool last_box_stretch(uint64_t* start, uint64_t* end) {
    const uint32_t before = ed.last_box - 1;
    const uint64_t limit = static_cast<uint64_t>(ed.message_offset) + box_start_offset(ed.last_box);
    const auto at = [](uint64_t k) -> int { return data_byte(k); };
    uint64_t r = box_text_position(before);
    for (;;) {
        if (r >= limit) return false;
        const BoxStep step = box_step(at, r);
        if (step.kind == BoxStepKind::MessageEnd) return false;
        if (step.kind == BoxStepKind::Boundary) break;
        r = step.next;
    }

    // A single code right before the 0xBF belongs to the box (the rule's
    // message end is then that 0xBF); a run that goes on (more boxes than
    // BoxStarts holds) stays.
    uint64_t z = limit;
    for (;;) {
        const BoxStep step = box_step(at, z);
        if (step.kind == BoxStepKind::MessageEnd) {
            z = step.next;
            break;
        }
        if (step.kind == BoxStepKind::Boundary) break;
        z = step.next;
    }
    *start = r;
    *end = std::min<uint64_t>(z, store.data_length);
    return true;
}

void delete_box() {
    ActionScope action;
    // A one-box message keeps its box. A second Delete Box in the same pass
    // would measure with box starts that no longer match the data.
    if (ed.last_box == 0 || ed.loaded_box > ed.last_box || ed.box_deleted) return;
    const uint8_t previous_box = ed.previous_box;
    uint64_t start = 0, end = 0;
    uint8_t select = 0;
    bool found;
    if (ed.loaded_box == 0) {
        // Box 0: its text and the run that ends it; box 1 becomes box 0.
        start = box_text_position(0);
        end = static_cast<uint64_t>(ed.message_offset) + box_start_offset(1);
        found = true;
    } else if (ed.loaded_box == ed.last_box) {
        found = last_box_stretch(&start, &end);
        select = static_cast<uint8_t>(ed.last_box - 1);
    } else {
        found = middle_box_stretch(&start, &end);
        select = ed.previous_box;  // the previous-boundary lookup set it
    }
    if (!found || end <= start || start >= store.data_length) {
        ed.previous_box = previous_box;  // nothing removed: nothing changes
        return;
    }
    remove_stretch(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
    ed.box_deleted = true;
    ed.previous_box = select;
    ed.box_index = select;
    ed.reload = true;
    ed.dirty = DirtyBoxDeleted;
}
