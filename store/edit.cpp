// edit.cpp - the edit state, the box scan, the reload step, the operations on
// the EditBuffer and the lookups around the cursor.
//
// The user never edits MessageData directly: the selected box is copied into
// the EditBuffer, every key and panel action works there, and the commit
// (commit.cpp) writes it back. Every read of MessageData is bounded by
// data_length (data_byte), every read of the EditBuffer by its 0xFF.
//
// Index
//   [SECTION] Edit state
//   [SECTION] Box scan and reload step
//   [SECTION] EditBuffer: insert, delete, Backspace, Delete
//   [SECTION] Stored end of a box and the lookups around the cursor
#include <algorithm>
#include <cstring>

#include "edit_internal.h"

//-----------------------------------------------------------------------------
// [SECTION] Edit state
//-----------------------------------------------------------------------------

EditState ed;
bool box_deleted_since_reload = false;

void reset_edit_state() {
    ed = EditState{};
    box_deleted_since_reload = false;
}

void refresh_current_entry() {
    // Only a whole record is read; an offset past them (never produced by the
    // arrows) reads as a zero record.
    if (static_cast<uint64_t>(ed.entry_offset) + TableEntrySize <= table_records_end())
        std::memcpy(ed.current_entry, &store.MessageTable[ed.entry_offset], TableEntrySize);
    else
        std::memset(ed.current_entry, 0, TableEntrySize);
    const uint8_t* r = ed.current_entry;
    ed.message_id = static_cast<uint16_t>(r[0] << 8 | r[1]);
    ed.message_offset = static_cast<uint32_t>(r[5]) << 16 | static_cast<uint32_t>(r[6]) << 8 | r[7];
}

//-----------------------------------------------------------------------------
// [SECTION] Box scan and reload step
//-----------------------------------------------------------------------------

void box_scan(uint32_t m) {
    ed.last_box = 0;
    ed.BoxStarts[0] = 0;
    uint64_t j = MessageHeaderSize;  // the header's bytes are never examined
    for (;;) {
        const uint8_t c = data_byte(m + j);
        if (is_box_end_code(c)) {
            // A single code right before the 0xBF belongs to the last box.
            if (data_byte(m + j + 1) == EndOfMessage) return;
            uint64_t k = j;
            while (is_box_end_code(data_byte(m + k + 1))) ++k;
            // BoxStarts has room for MaxBoxes starts; a message with more
            // boxes shows its first MaxBoxes only.
            if (ed.last_box + 1 >= MaxBoxes) return;
            ed.last_box += 1;
            ed.BoxStarts[ed.last_box] = static_cast<uint32_t>(k + 1);
            j = k + 1;
        } else if (c == EndOfMessage) {
            return;
        } else if (data_byte(m + j + 1) == EndOfMessage) {
            return;
        } else if (c == SoundCode) {
            j += 3;
        } else {
            j += 1;
        }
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

// Index of the first box-ending byte of the EditBuffer, sound codes passed
// over whole (their id may hold such a byte), or its length when none.
static uint32_t edit_text_end() {
    const uint8_t* b = ed.EditBuffer;
    uint32_t i = 0;
    while (i < MaxBoxTextLength && b[i] != EndOfBuffer) {
        if (ends_box(b[i])) return i;
        if (b[i] == SoundCode) {
            uint32_t n = 1;
            while (n < 3 && i + n < MaxBoxTextLength && b[i + n] != EndOfBuffer) ++n;
            i += n;
        } else {
            i += 1;
        }
    }
    return i;
}

void reload_step(bool first_frame) {
    if (ed.dirty == DirtyEdited && !first_frame) commit_box();

    const uint32_t m = ed.message_offset;
    box_scan(m);

    for (uint32_t i = 0; i < MessageHeaderSize; ++i) {
        const uint64_t at = static_cast<uint64_t>(m) + i;
        ed.header_copy[i] = at < store.data_length ? store.MessageData[at] : 0;
    }
    ed.box_type = ed.header_copy[0] & 0x0F;
    ed.box_position = ed.header_copy[1];
    ed.icon = ed.header_copy[2];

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
    // the text's end. The selection is the renderer's and stays.
    const uint32_t text_end = edit_text_end();
    if (ed.cursor > text_end) ed.cursor = text_end;

    box_deleted_since_reload = false;
    ed.reload = 0;
    ed.box_data_start = m + box_start_offset(ed.box_index);
    ed.dirty = DirtyClean;
    ed.loaded_entry_offset = ed.entry_offset;
}

//-----------------------------------------------------------------------------
// [SECTION] EditBuffer: insert, delete, Backspace, Delete
//-----------------------------------------------------------------------------

uint32_t edit_length() {
    const void* end = std::memchr(ed.EditBuffer, EndOfBuffer, EditBufferSize);
    if (end) return static_cast<uint32_t>(static_cast<const uint8_t*>(end) - ed.EditBuffer);
    // Never left so by our operations; restore the terminator all the same.
    ed.EditBuffer[MaxBoxTextLength] = EndOfBuffer;
    return MaxBoxTextLength;
}

// Bytes of the unit starting at i: a sound code with its two id bytes (fewer
// when the buffer ends inside it), any other byte alone.
static uint32_t unit_length(uint32_t i, uint32_t length) {
    if (ed.EditBuffer[i] != SoundCode) return 1;
    return std::min<uint32_t>(3, length - i);
}

void edit_insert(uint32_t index, uint8_t byte) {
    const uint32_t length = edit_length();
    ed.dirty = DirtyEdited;
    // A box holds at most MaxBoxTextLength bytes; a full box takes nothing.
    if (length >= MaxBoxTextLength) return;
    // Only a unit boundary or the 0xFF takes the byte: an index inside a
    // sound code or past the buffer's end inserts nothing.
    uint32_t i = 0;
    while (i < length && i < index) i += unit_length(i, length);
    if (i != index) return;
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

// The sound code that holds the byte at `index`, located by walking the
// buffer from its start; false when that byte is not part of one.
static bool sound_code_at(uint32_t index, uint32_t length, uint32_t* start, uint32_t* count) {
    uint32_t i = 0;
    while (i < length && i <= index) {
        const uint32_t n = unit_length(i, length);
        if (index < i + n) {
            if (ed.EditBuffer[i] != SoundCode) return false;
            *start = i;
            *count = n;
            return true;
        }
        i += n;
    }
    return false;
}

// Backspace. Byte-wise deletion could take a sound code's 0x1E alone, after
// which its "id" swallows the bytes behind it, up to the message's 0xBF; and
// it could take the code that ends the box, which leaves the message without
// its end. So a sound code goes whole, and a box-ending byte stays.
void erase_before_cursor() {
    if (ed.cursor == 0) return;
    const uint32_t length = edit_length();
    const uint32_t at = ed.cursor - 1;
    if (at >= length) return;
    uint32_t start, count;
    if (sound_code_at(at, length, &start, &count)) {
        edit_delete(start, count);
        ed.cursor = start;
        return;
    }
    if (ends_box(ed.EditBuffer[at])) return;
    edit_delete(at, 1);
    ed.cursor = at;
}

// Delete. The byte at the cursor is tested by value, as the key always did:
// a terminator (or anything past the text) stays. A sound code goes whole.
void erase_at_cursor() {
    const uint32_t length = edit_length();
    if (ed.cursor >= length || is_terminator(ed.EditBuffer[ed.cursor])) return;
    uint32_t start, count;
    if (sound_code_at(ed.cursor, length, &start, &count)) {
        edit_delete(start, count);
        ed.cursor = start;
        return;
    }
    edit_delete(ed.cursor, 1);
}

//-----------------------------------------------------------------------------
// [SECTION] Stored end of a box and the lookups around the cursor
//-----------------------------------------------------------------------------

uint32_t stored_box_end(uint32_t start) {
    const uint32_t end = store.data_length;
    if (start >= end) return start;
    const uint8_t* d = store.MessageData.data();
    uint64_t i = start;
    while (i < end) {
        const uint8_t b = d[i];
        if (b == SoundCode) {
            i += 3;
        } else if (is_box_end_code(b)) {
            ++i;
            while (i < end && is_box_end_code(d[i])) ++i;
            return static_cast<uint32_t>(i);
        } else if (b == EndOfMessage) {
            return static_cast<uint32_t>(i + 1);
        } else {
            ++i;
        }
    }
    return end;  // no end before the data's end (or a sound code cut by it)
}

// The lookups work on single bytes from the cursor's data position. They are
// written on an explicit position so that Delete Box can also use them from
// the box's first byte. A position past the data is taken as the data's end.
static uint32_t cursor_position() {
    const uint64_t p = static_cast<uint64_t>(ed.message_offset) + box_start_offset(ed.loaded_box) + ed.cursor;
    return static_cast<uint32_t>(std::min<uint64_t>(p, store.data_length));
}

uint32_t previous_boundary_at(uint32_t p) {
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

bool code_before_at(uint32_t p, uint8_t code) {
    for (uint32_t r = p; r >= 1; --r) {
        const uint8_t b = data_byte(r);
        if (ends_box(b)) return b == code;
    }
    return false;
}

uint32_t next_boundary_at(uint32_t p, bool past_code) {
    uint32_t e = p;
    while (!ends_box(data_byte(e))) ++e;  // the data's end reads as 0xBF
    return is_box_end_code(data_byte(e)) && past_code ? e + 1 : e;
}

bool code_ahead_at(uint32_t p, uint8_t code) {
    for (uint32_t e = p;; ++e) {
        const uint8_t b = data_byte(e);
        if (b == EndOfMessage) return false;
        if (b == code) return true;
    }
}

uint32_t previous_boundary() { return previous_boundary_at(cursor_position()); }
bool code_before(uint8_t code) { return code_before_at(cursor_position(), code); }
uint32_t next_boundary(bool past_code) { return next_boundary_at(cursor_position(), past_code); }
bool code_ahead(uint8_t code) { return code_ahead_at(cursor_position(), code); }
