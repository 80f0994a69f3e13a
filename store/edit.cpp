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

// The data in use as the box-end rule reads it: a position past it reads as
// the end of a message (as data_byte does for the store's buffer).
static auto rule_reader(std::span<const uint8_t> data) {
    return [data](uint64_t k) -> int { return k < data.size() ? data[k] : EndOfMessage; };
}

static std::span<const uint8_t> data_in_use() { return {store.MessageData.data(), store.data_length}; }

// The box starts of the message at m (offsets from m) into `starts`, which
// has room for MaxBoxes; returns the index of the last box.
static uint32_t scan_boxes(std::span<const uint8_t> data, uint32_t m, uint32_t* starts) {
    uint32_t last = 0;
    starts[0] = 0;
    const auto read = rule_reader(data);
    const auto at = [&read, m](uint64_t k) -> int { return read(m + k); };
    uint64_t j = MessageHeaderSize;  // the header's bytes are never examined
    for (;;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::MessageEnd) return last;
        if (step.kind == BoxStepKind::Boundary) {
            // BoxStarts has room for MaxBoxes starts; a message with more
            // boxes shows its first MaxBoxes only.
            if (last + 1 >= MaxBoxes) return last;
            last += 1;
            starts[last] = static_cast<uint32_t>(step.next);
        }
        j = step.next;
    }
}

void box_scan(uint32_t m) { ed.last_box = scan_boxes(data_in_use(), m, ed.BoxStarts); }

// The box-end rule's steps from `start`: a boundary's run of codes belongs
// to the box; so does the message's 0xBF, but not when a box-end code stands
// right before it (that code is the box's last byte and the 0xBF stays in
// the data). The data's end reads as a 0xBF.
static uint32_t box_end_in(std::span<const uint8_t> data, uint32_t start) {
    const uint64_t end = data.size();
    if (start >= end) return start;
    const auto at = rule_reader(data);
    for (uint64_t j = start;;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::Text) {
            j = step.next;
            continue;
        }
        uint64_t stop = step.next;
        if (step.kind == BoxStepKind::MessageEnd) stop = is_box_end_value(at(j)) ? j + 1 : step.next + 1;
        return static_cast<uint32_t>(std::min<uint64_t>(stop, end));
    }
}

uint32_t stored_box_end(uint32_t start) { return box_end_in(data_in_use(), start); }

static uint32_t stretch_end_in(std::span<const uint8_t> data, uint32_t start) {
    uint32_t end = box_end_in(data, start);
    if (end - start > MaxBoxTextLength) end = start + MaxBoxTextLength;
    // A 0xFF in the stored text would end the EditBuffer early, and the
    // commit would then replace the whole box with only the bytes before it,
    // the message's 0xBF included. The loaded stretch stops before it, so the
    // bytes from the 0xFF on stay in the data as they are.
    const void* ff = end > start ? std::memchr(&data[start], EndOfBuffer, end - start) : nullptr;
    if (ff) end = static_cast<uint32_t>(static_cast<const uint8_t*>(ff) - data.data());
    return end;
}

uint32_t loaded_stretch_end(uint32_t start) { return stretch_end_in(data_in_use(), start); }

BoxView load_box(std::span<const uint8_t> table, std::span<const uint8_t> data, uint32_t record, uint32_t box,
                 LoadedBoxText& room, uint32_t& boxes) {
    // As refresh_current_entry: a record past the whole ones reads as zeros.
    const uint64_t r = static_cast<uint64_t>(record) * TableRecordSize;
    const uint32_t m = r + TableRecordSize <= table.size() ? record_offset(&table[r]) : 0;
    uint32_t starts[MaxBoxes];
    const uint32_t last = scan_boxes(data, m, starts);
    boxes = last + 1;
    if (box > last) box = last;

    uint8_t header[MessageHeaderSize];
    for (uint32_t i = 0; i < MessageHeaderSize; ++i) {
        const uint64_t at = static_cast<uint64_t>(m) + i;
        header[i] = at < data.size() ? data[at] : 0;
    }
    const uint64_t s = static_cast<uint64_t>(m) + starts[box] + (box == 0 ? MessageHeaderSize : 0);
    uint32_t n = 0;
    if (s < data.size()) {
        const uint32_t start = static_cast<uint32_t>(s);
        n = stretch_end_in(data, start) - start;
        std::memcpy(room.bytes, &data[start], n);
    }
    room.bytes[n] = EndOfBuffer;

    BoxView view;
    view.text = room.bytes;
    view.size = EditBufferSize;
    view.box_type = header_box_type(header);
    view.icon = header_icon(header);
    return view;
}

// The box-end rule read over the EditBuffer, up to its 0xFF: the text ends
// where the rule finds a boundary or the message's end. A sound code's id
// bytes are text whatever they hold, but a 0xBF right behind a sound code
// ends the text there, as it ends the stored message.
uint32_t edit_text_end() {
    const uint32_t length = edit_length();
    const auto at = [length](uint64_t k) -> int { return k < length ? ed.EditBuffer[k] : NoByte; };
    for (uint64_t j = 0; j < length;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::Text) {
            j = step.next;
            continue;
        }
        // A boundary's run or a code before the 0xBF: the text ends at the
        // code; otherwise at the 0xBF the step found.
        if (step.kind == BoxStepKind::Boundary || is_box_end_value(at(j))) return static_cast<uint32_t>(j);
        return static_cast<uint32_t>(step.next);
    }
    return length;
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

// The bytes that end boxes, as the box-end rule reads them from a step
// position `from` up to its message's 0xBF: every code of a boundary's run,
// a code right before the 0xBF, and the 0xBF itself. A sound code's id bytes
// are text, whatever their value. `visit(position)` returns true to stop.
template <class Visit>
static void walk_end_bytes(uint64_t from, const Visit& visit) {
    const auto at = [](uint64_t k) -> int { return data_byte(k); };
    for (uint64_t j = from; j < store.data_length;) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::Text) {
            j = step.next;
        } else if (step.kind == BoxStepKind::Boundary) {
            for (uint64_t k = j; k < step.next; ++k)
                if (visit(k)) return;
            j = step.next;
        } else {
            if (step.next > j && is_box_end_code(data_byte(j)) && visit(j)) return;
            if (step.next < store.data_length) visit(step.next);
            return;
        }
    }
}

static uint64_t loaded_text_start() { return static_cast<uint64_t>(ed.message_offset) + MessageHeaderSize; }

constexpr uint64_t NoPosition = UINT64_MAX;

// The last box-ending byte of the loaded message at or before p.
static uint64_t end_byte_at_or_before(uint32_t p) {
    uint64_t found = NoPosition;
    walk_end_bytes(loaded_text_start(), [&](uint64_t k) {
        if (k > p) return true;
        found = k;
        return false;
    });
    return found;
}

// The box-ending bytes from p on: the loaded message's, or, for a position
// past that message's end, those the rule finds stepping from p.
template <class Visit>
static void end_bytes_from(uint32_t p, const Visit& visit) {
    bool reached = false;
    walk_end_bytes(loaded_text_start(), [&](uint64_t k) {
        if (k < p) return false;
        reached = true;
        return visit(k);
    });
    if (!reached && p > loaded_text_start()) walk_end_bytes(p, visit);
}

// The lookups measure from a data position: the cursor's, or the box's
// first byte (Delete Box uses both). A position past the data is taken as
// the data's end. They see the box-ending bytes that the box-end rule sees
// in the loaded message, so a sound id byte that holds a box-end code or a
// 0xBF never counts as one.
uint32_t cursor_data_position() {
    const uint64_t p = static_cast<uint64_t>(ed.message_offset) + box_start_offset(ed.loaded_box) + ed.cursor;
    return static_cast<uint32_t>(std::min<uint64_t>(p, store.data_length));
}

uint32_t previous_boundary(uint32_t p) {
    if (p == 0) return 0;
    const uint64_t e = end_byte_at_or_before(p);
    if (e == NoPosition) return 0;
    ed.previous_box = static_cast<uint8_t>(ed.loaded_box == 0 ? 0 : ed.loaded_box - 1);
    return static_cast<uint32_t>(data_byte(e) == EndOfMessage ? e + 1 : e);
}

bool code_before(uint32_t p, uint8_t code) {
    const uint64_t e = end_byte_at_or_before(p);
    return e != NoPosition && data_byte(e) == code;
}

uint32_t next_boundary(uint32_t p, bool past_code) {
    uint64_t e = store.data_length;  // none before the data's end, which reads as 0xBF
    end_bytes_from(p, [&](uint64_t k) {
        e = k;
        return true;
    });
    return static_cast<uint32_t>(is_box_end_code(data_byte(e)) && past_code ? e + 1 : e);
}

bool code_ahead(uint32_t p, uint8_t code) {
    bool found = false;
    end_bytes_from(p, [&](uint64_t k) {
        const uint8_t b = data_byte(k);
        found = b == code && b != EndOfMessage;
        return found || b == EndOfMessage;
    });
    return found;
}
