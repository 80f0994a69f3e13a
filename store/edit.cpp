// edit.cpp - the edit state, the box scan, the reload step, the operations on
// the EditBuffer and the lookups around the cursor.
//
// The user never edits MessageData directly: the selected box is copied into
// the EditBuffer, every key and panel action (actions.cpp) works there, and
// the commit (commit.cpp) writes it back. Every read of MessageData is
// bounded by data_length (data_byte), every read of the EditBuffer by its 0xFF.
//
// Index
//   [SECTION] Edit state
//   [SECTION] Box scan and reload step
//   [SECTION] EditBuffer: insert, delete
//   [SECTION] Stored end of a box and the lookups around the cursor
#include <algorithm>
#include <cstring>

#include "edit_internal.h"
#include "history.h"

//-----------------------------------------------------------------------------
// [SECTION] Edit state
//-----------------------------------------------------------------------------

EditState ed;

void reset_edit_state() {
    ed = EditState{};
    reset_history();
}

void refresh_current_entry() {
    // Only a whole record is read; an offset past them (never produced by the
    // arrows) reads as a zero record.
    if (static_cast<uint64_t>(ed.entry_offset) + TableRecordSize <= table_records_end())
        std::memcpy(ed.current_entry, &store.MessageTable[ed.entry_offset], TableRecordSize);
    else
        std::memset(ed.current_entry, 0, TableRecordSize);
    ed.message_id = record_message_id(ed.current_entry);
    ed.message_offset = record_offset(ed.current_entry);
}

//-----------------------------------------------------------------------------
// [SECTION] Box scan and reload step
//-----------------------------------------------------------------------------

void box_scan(uint32_t m) {
    ed.last_box = 0;
    ed.BoxStarts[0] = 0;
    const auto at = [m](uint64_t k) -> int { return data_byte(m + k); };
    uint64_t j = MessageHeaderSize;  // the header's bytes are never examined
    for (;;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::MessageEnd) return;
        if (step.kind == BoxStepKind::Boundary) {
            // BoxStarts has room for MaxBoxes starts; a message with more
            // boxes shows its first MaxBoxes only.
            if (ed.last_box + 1 >= MaxBoxes) return;
            ed.last_box += 1;
            ed.BoxStarts[ed.last_box] = static_cast<uint32_t>(step.next);
        }
        j = step.next;
    }
}

uint32_t loaded_stretch_end(uint32_t start) {
    uint32_t end = stored_box_end(start);
    if (end - start > MaxBoxTextLength) end = start + MaxBoxTextLength;
    // A 0xFF in the stored text would end the EditBuffer early, and the
    // commit would then replace the whole box with only the bytes before it,
    // the message's 0xBF included. The loaded stretch stops before it, so the
    // bytes from the 0xFF on stay in the data as they are.
    const void* ff = end > start ? std::memchr(&store.MessageData[start], EndOfBuffer, end - start) : nullptr;
    if (ff) end = static_cast<uint32_t>(static_cast<const uint8_t*>(ff) - store.MessageData.data());
    return end;
}

// Sound codes are passed over whole: their id may hold a box-end byte.
uint32_t edit_text_end() {
    TextWalker w = edit_walker();
    while (w.more() && !ends_box(w.byte())) w.next();
    return static_cast<uint32_t>(w.at);
}

void reload_step(bool first_frame) {
    if (ed.dirty == DirtyEdited && !first_frame) commit_box();
    load_box();
    history_after_reload();
}

void load_box() {
    const uint32_t m = ed.message_offset;
    box_scan(m);

    for (uint32_t i = 0; i < MessageHeaderSize; ++i) {
        const uint64_t at = static_cast<uint64_t>(m) + i;
        ed.header_copy[i] = at < store.data_length ? store.MessageData[at] : 0;
    }
    ed.box_type = header_box_type(ed.header_copy);
    ed.box_position = header_box_position(ed.header_copy);
    ed.icon = header_icon(ed.header_copy);

    // Only broken data (a commit that changed the number of boxes) can leave
    // box_index past the last box; load the last box then.
    if (ed.box_index > ed.last_box) ed.box_index = static_cast<uint8_t>(ed.last_box);

    // The box's stored bytes, as stored_box_end delimits them; a box longer
    // than the EditBuffer is loaded (and later replaced) in its first part.
    const uint64_t s = box_text_position(ed.box_index);
    uint32_t n = 0;
    if (s < store.data_length) {
        const uint32_t start = static_cast<uint32_t>(s);
        n = loaded_stretch_end(start) - start;
        std::memcpy(ed.EditBuffer, &store.MessageData[start], n);
    }
    ed.EditBuffer[n] = EndOfBuffer;

    // A cursor left behind by a longer box would stand past the text, where
    // typing inserts nothing and the keys read stale bytes: bring it back to
    // the text's end. The selection is the editor's and stays.
    const uint32_t text_end = edit_text_end();
    if (ed.cursor > text_end) ed.cursor = text_end;

    ed.box_deleted = false;
    ed.reload = false;
    ed.box_data_start = m + box_start_offset(ed.box_index);
    ed.dirty = DirtyClean;
    ed.loaded_entry_offset = ed.entry_offset;
}

void finish_pass() { ed.loaded_box = ed.box_index; }

//-----------------------------------------------------------------------------
// [SECTION] EditBuffer: insert, delete
//-----------------------------------------------------------------------------

uint32_t edit_length() {
    const void* end = std::memchr(ed.EditBuffer, EndOfBuffer, EditBufferSize);
    if (end) return static_cast<uint32_t>(static_cast<const uint8_t*>(end) - ed.EditBuffer);
    // Never left so by our operations; restore the terminator all the same.
    ed.EditBuffer[MaxBoxTextLength] = EndOfBuffer;
    return MaxBoxTextLength;
}

void edit_insert(uint32_t index, uint8_t byte) {
    const uint32_t length = edit_length();
    ed.dirty = DirtyEdited;
    // A box holds at most MaxBoxTextLength bytes; a full box takes nothing.
    // Nor does any box take the byte 0xFF, which would end the buffer there
    // and cut the text behind it off (no key or panel makes one).
    if (length >= MaxBoxTextLength || byte == EndOfBuffer) return;
    // Only a unit boundary or the 0xFF takes the byte: an index inside a
    // sound code or past the buffer's end inserts nothing.
    TextWalker w = edit_walker();
    while (w.more() && w.at < index) w.next();
    if (w.at != index) return;
    std::memmove(ed.EditBuffer + index + 1, ed.EditBuffer + index, length + 1 - index);
    ed.EditBuffer[index] = byte;
}

uint32_t edit_delete(uint32_t index, uint32_t count) {
    const uint32_t length = edit_length();
    ed.dirty = DirtyEdited;
    if (index >= length || count == 0) return length;
    const uint32_t n = std::min<uint32_t>(count, length - index);
    std::memmove(ed.EditBuffer + index, ed.EditBuffer + index + n, length + 1 - index - n);
    return length - n;
}

//-----------------------------------------------------------------------------
// [SECTION] Stored end of a box and the lookups around the cursor
//-----------------------------------------------------------------------------

uint32_t stored_box_end(uint32_t start) {
    const uint32_t end = store.data_length;
    if (start >= end) return start;
    const uint8_t* d = store.MessageData.data();
    for (TextWalker w{d, start, end}; w.more(); w.next()) {
        const uint8_t b = w.byte();
        if (b == EndOfMessage) return static_cast<uint32_t>(w.at + 1);
        if (is_box_end_code(b)) {
            uint64_t i = w.at + 1;
            while (i < end && is_box_end_code(d[i])) ++i;
            return static_cast<uint32_t>(i);
        }
    }
    return end;  // no end before the data's end (or a sound code cut by it)
}

// The lookups work on single bytes from a data position: the cursor's, or
// the box's first byte (Delete Box uses both). A position past the data is
// taken as the data's end.
uint32_t cursor_data_position() {
    const uint64_t p = static_cast<uint64_t>(ed.message_offset) + box_start_offset(ed.loaded_box) + ed.cursor;
    return static_cast<uint32_t>(std::min<uint64_t>(p, store.data_length));
}

uint32_t previous_boundary(uint32_t p) {
    const uint8_t prev = static_cast<uint8_t>(ed.loaded_box == 0 ? 0 : ed.loaded_box - 1);
    if (p == 0) return 0;
    const uint8_t at = data_byte(p);
    if (at == EndOfMessage) {
        ed.previous_box = prev;
        return p + 1;
    }
    if (is_box_end_code(at)) {
        ed.previous_box = prev;
        return p;
    }
    for (uint32_t r = p - 1; r >= 1; --r) {
        const uint8_t b = data_byte(r);
        if (is_box_end_code(b) || b == EndOfMessage) {
            ed.previous_box = prev;
            return is_box_end_code(b) ? r : r + 1;
        }
    }
    return 0;
}

bool code_before(uint32_t p, uint8_t code) {
    for (uint32_t r = p; r >= 1; --r) {
        const uint8_t b = data_byte(r);
        if (ends_box(b)) return b == code;
    }
    return false;
}

uint32_t next_boundary(uint32_t p, bool past_code) {
    uint32_t e = p;
    while (!ends_box(data_byte(e))) ++e;  // the data's end reads as 0xBF
    return is_box_end_code(data_byte(e)) && past_code ? e + 1 : e;
}

bool code_ahead(uint32_t p, uint8_t code) {
    for (uint32_t e = p;; ++e) {
        const uint8_t b = data_byte(e);
        if (b == EndOfMessage) return false;
        if (b == code) return true;
    }
}
