// actions.cpp - one function for each thing a user can do to the message,
// the box or the cursor: the keys, a press on the text, the Box Options and
// Text Options edits, the box and message arrows, a search result and the
// "Not Saved" label. Add Box and Delete Box, which change the data's layout,
// live in box_edits.cpp.
//
// The editor and the panels only decide which action a key or a press means
// and call it here; nothing outside the store writes the EditBuffer, the
// message data, the table or the edit state. So every change passes through
// this file (and box_edits.cpp), and each action either makes its whole change
// or none of it: a sound code or a colour wrap that does not fit leaves the
// box as it was. Each action is bracketed for the undo history
// (ActionScope): what it changes is one step, or part of the step of the key
// or press that called it.
//
// Index
//   [SECTION] Keys and the press on the text
//   [SECTION] Box Options
//   [SECTION] Text Options
//   [SECTION] Navigation and the commit request
#include <algorithm>
#include <cstring>

#include "edit_internal.h"

namespace {

// The sound code that holds the byte at `index`, located by walking the
// buffer from its start; false when that byte is not part of one.
bool sound_code_at(uint32_t index, uint32_t* start, uint32_t* count) {
    for (TextWalker w = edit_walker(); w.more() && w.at <= index; w.next()) {
        if (index < w.at + w.length()) {
            if (w.byte() != SoundCode) return false;
            *start = static_cast<uint32_t>(w.at);
            *count = w.length();
            return true;
        }
    }
    return false;
}

// True when `index` is the first byte of a unit of the box text or its
// 0xFF: the places where an insertion goes in.
bool is_unit_start(uint32_t index) {
    TextWalker w = edit_walker();
    while (w.more() && w.at < index) w.next();
    return w.at == index;
}

// Inserts `count` bytes at once at a unit start, or nothing when they do not
// fit or the index is none. The box counts as edited either way.
bool insert_bytes(uint32_t index, const uint8_t* bytes, uint32_t count) {
    const uint32_t length = edit_length();
    ed.dirty = DirtyEdited;
    if (length + count > MaxBoxTextLength || !is_unit_start(index)) return false;
    std::memmove(ed.EditBuffer + index + count, ed.EditBuffer + index, length + 1 - index);
    std::memcpy(ed.EditBuffer + index, bytes, count);
    return true;
}

// The byte at the cursor, or the buffer end when the cursor lies outside the
// buffer, so every test of "the byte at the cursor" stays inside it.
uint8_t byte_at_cursor() { return ed.cursor < EditBufferSize ? ed.EditBuffer[ed.cursor] : EndOfBuffer; }

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Keys and the press on the text
//-----------------------------------------------------------------------------
// The keys edit the EditBuffer byte by byte, as the game's text is typed;
// only Backspace and Delete keep a box's terminator and take a sound code
// whole.

// A box that already holds the most bytes an EditBuffer can carry takes
// nothing more, and then the cursor stays too, so it never runs past the
// box's end.
void type_byte(uint8_t byte) {
    ActionScope action(byte == NewLine ? ActionKind::Other : ActionKind::Typing);
    if (edit_length() >= MaxBoxTextLength) return;
    edit_insert(ed.cursor, byte);
    ed.cursor += 1;
}

// Backspace. Byte-wise deletion could take a sound code's 0x1E alone, after
// which its "id" swallows the bytes behind it, up to the message's 0xBF; and
// it could take the code that ends the box, which leaves the message without
// its end. So a sound code goes whole, and a box-ending byte stays.
void erase_before_cursor() {
    ActionScope action;
    if (ed.cursor == 0) return;
    const uint32_t at = ed.cursor - 1;
    if (at >= edit_length()) return;
    uint32_t start, count;
    if (sound_code_at(at, &start, &count)) {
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
    ActionScope action;
    if (ed.cursor >= edit_length() || is_terminator(ed.EditBuffer[ed.cursor])) return;
    uint32_t start, count;
    if (sound_code_at(ed.cursor, &start, &count)) {
        edit_delete(start, count);
        ed.cursor = start;
        return;
    }
    edit_delete(ed.cursor, 1);
}

void cursor_left() {
    ActionScope action;
    if (ed.cursor > 0) ed.cursor -= 1;
}

// The cursor never moves past the box's terminator.
void cursor_right() {
    ActionScope action;
    if (!is_terminator(byte_at_cursor())) ed.cursor += 1;
}

void place_cursor(uint32_t index) {
    ActionScope action;
    ed.cursor = index;
}

void cursor_to_text_start() {
    ActionScope action;
    ed.cursor = 0;
}

// The same place the reload step brings a stray cursor back to.
void cursor_to_text_end() {
    ActionScope action;
    ed.cursor = edit_text_end();
}

//-----------------------------------------------------------------------------
// [SECTION] Box Options
//-----------------------------------------------------------------------------

namespace {

// Index of the first byte 0x1E before the buffer's end that still has its two
// id bytes before the 0xFF, or EditBufferSize when there is none. The scan
// looks at single bytes, so it can stop on an id byte of another code; it
// finds the first sound code while the panel shows the last one.
uint32_t first_sound_code() {
    for (uint32_t i = 0; i < EditBufferSize && ed.EditBuffer[i] != EndOfBuffer; ++i) {
        if (ed.EditBuffer[i] != SoundCode) continue;
        // A code cut short by the buffer's end would have its id written over
        // the 0xFF; such a code is treated as absent.
        if (i + 2 >= EditBufferSize || ed.EditBuffer[i + 1] == EndOfBuffer ||
            ed.EditBuffer[i + 2] == EndOfBuffer)
            return EditBufferSize;
        return i;
    }
    return EditBufferSize;
}

}  // namespace

void set_sound_code(uint32_t position, uint16_t id, SoundMode mode) {
    ActionScope action;
    const uint8_t high = static_cast<uint8_t>(id >> 8), low = static_cast<uint8_t>(id);
    // An id byte 0xFF would end the EditBuffer inside the code; the game's
    // sounds have none, and such an id is refused.
    if (mode != SoundRemove && (high == EndOfBuffer || low == EndOfBuffer)) return;
    switch (mode) {
    case SoundReplace: {
        const uint32_t at = first_sound_code();
        if (at == EditBufferSize) return;
        ed.EditBuffer[at + 1] = high;
        ed.EditBuffer[at + 2] = low;
        ed.dirty = DirtyEdited;
        return;
    }
    case SoundInsert: {
        // All three bytes or none: a box too full for the code keeps its
        // text, where a partial insertion would leave bare id bytes.
        const uint8_t code[3] = {SoundCode, high, low};
        // The text cursor stays on its character: left behind the new code
        // it would stand on the code's id bytes, where typed characters are
        // silently not inserted.
        if (insert_bytes(position, code, 3) && ed.cursor > position) ed.cursor += 3;
        return;
    }
    case SoundRemove: {
        const uint32_t at = first_sound_code();
        if (at == EditBufferSize) return;
        edit_delete(at, 3);
        // The text cursor stays on the character it stood on. Left where
        // it was, a cursor behind the code would lie past the box's end,
        // and two Left presses later typing would go in after the box's
        // 0xBF, outside the message.
        if (ed.cursor > at) ed.cursor = ed.cursor >= at + 3 ? ed.cursor - 3 : at;
        return;
    }
    }
}

// The header fields wait in the edit state for the commit, which writes them
// into the loaded message's header.
void set_box_type(uint8_t box_type) {
    ActionScope action;
    ed.box_type = box_type;
    ed.dirty = DirtyEdited;
}

void set_box_position(uint8_t box_position) {
    ActionScope action;
    ed.box_position = box_position;
    ed.dirty = DirtyEdited;
}

void set_icon(uint8_t icon) {
    ActionScope action;
    ed.icon = icon;
    ed.dirty = DirtyEdited;
}

// Written straight into the current record, low four bits kept; dirty stays
// as it is, since no commit is needed for it to be saved.
void set_box_style(uint8_t high_nibble) {
    ActionScope action;
    if (static_cast<uint64_t>(ed.entry_offset) + TableRecordSize > store.table_size) return;
    const uint32_t at = ed.entry_offset + RecordStyleByte;
    table_write(at, with_style_nibble(store.MessageTable[at], high_nibble));
}

//-----------------------------------------------------------------------------
// [SECTION] Text Options
//-----------------------------------------------------------------------------

// Behind the new character, even where the insertion did nothing (a cursor
// left past the end of a shorter box).
void insert_special_character(uint8_t byte) {
    ActionScope action;
    edit_insert(ed.cursor, byte);
    ed.cursor += 1;
}

// The colour code goes in front of the lower end, the return to the default
// colour behind the higher one; the ends are used as they stand, in either
// order, and then move on by one with their characters, so the selection
// still covers them and a second swatch finds them wrapped. A selection
// wrapped exactly already (a colour code just before it, the default's 0x00
// just after it, neither inside a sound code) only has its colour code
// replaced: a change of mind gives one colour, not a wrap inside a wrap.
// The cursor is left where it was.
//
// A selection left behind by a longer box can reach past this box's text:
// its codes would then land behind the box's end, after the message's 0xBF
// on the last box, so such a selection colours nothing (the press still
// counts as an edit, as the insertions would have). So does one whose codes
// would not both fit, or would split a sound code: half a wrap colours the
// rest of the box.
void colour_text(uint32_t& selection_start, uint32_t& selection_end, uint8_t colour) {
    // The history keeps the selection with the step, as it came and as it goes.
    note_selection({selection_start, selection_end});
    ActionScope action;
    const uint32_t lo = std::min(selection_start, selection_end);
    const uint32_t hi = std::max(selection_start, selection_end);
    ed.dirty = DirtyEdited;
    if (hi >= edit_text_end()) return;
    uint8_t* b = ed.EditBuffer;
    if (lo > 0 && b[lo - 1] <= ColourCodeLast && b[hi + 1] == ColourCodeDefault && is_unit_start(lo - 1) &&
        is_unit_start(hi + 1)) {
        b[lo - 1] = colour;
        return;
    }
    if (edit_length() + 2 > MaxBoxTextLength || !is_unit_start(lo) || !is_unit_start(hi + 1)) return;
    edit_insert(lo, colour);
    // The selection moved up by one: hi + 2 is just behind its last character.
    edit_insert(hi + 2, ColourCodeDefault);
    selection_start += 1;
    selection_end += 1;
    note_selection({selection_start, selection_end});
}

//-----------------------------------------------------------------------------
// [SECTION] Navigation and the commit request
//-----------------------------------------------------------------------------

void go_next_box() {
    ActionScope action;
    if (ed.box_index >= ed.last_box) return;
    ed.box_index = static_cast<uint8_t>(ed.box_index + 1);  // 8 bits: 255 wraps to 0
    ed.dirty = DirtyClean;
    ed.reload = true;
}

void go_previous_box() {
    ActionScope action;
    if (ed.box_index == 0) return;
    ed.box_index -= 1;
    ed.dirty = DirtyClean;
    ed.reload = true;
}

// Both message arrows wrap around and reach the table's last record too.
void go_next_message() {
    const uint32_t end = table_records_end();
    open_message(ed.entry_offset + TableRecordSize >= end ? 0 : ed.entry_offset + TableRecordSize);
}

void go_previous_message() {
    const uint32_t end = table_records_end();
    if (ed.entry_offset == 0 || ed.entry_offset >= end)
        open_message(end >= TableRecordSize ? end - TableRecordSize : 0);
    else
        open_message(ed.entry_offset - TableRecordSize);
}

// The message's first box, shown by this pass's reload step.
void open_message(uint32_t entry_offset) {
    ActionScope action;
    ed.entry_offset = entry_offset;
    ed.box_index = 0;
    ed.dirty = DirtyClean;
    ed.reload = true;
}

// Only whole records are looked at, the table's last one (the terminator,
// which the message arrows also reach) included.
uint32_t find_message_id(uint16_t id) {
    const uint32_t end = table_records_end();
    for (uint32_t e = 0; e < end; e += TableRecordSize)
        if (message_id_of_record(e) == id) return e;
    return end;
}

bool go_to_message_id(uint16_t id) {
    const uint32_t record = find_message_id(id);
    if (record >= table_records_end()) return false;
    open_message(record);
    return true;
}

// "Not Saved" commits; "Saved" does nothing.
void request_commit() {
    ActionScope action;
    if (ed.dirty != DirtyClean) ed.reload = true;
}
