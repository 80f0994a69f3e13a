// fuzz_store.cpp - libFuzzer target for the message store: loads a table and
// data taken from the input, then runs the input's remaining bytes as a
// sequence of user actions and frame-loop passes, checking after every step
// what must always hold.
//
// Input layout:
//   byte 0      table size (8 + b % 121 bytes, so stray bytes after the last
//               record occur); bit 7 set: the record offsets are rewritten to
//               ascending offsets inside the data, which gets the operations
//               past the first scan far more often
//   bytes 1, 2  data size (big-endian, modulo 4096)
//   then        the table's bytes, then the data's bytes (zeros when the input
//               runs out), then the actions, one byte each plus arguments
//
// Undo and redo are actions too. At the end every step is redone, then all
// are undone, which must give the bytes of the start (or of the last moment
// the history had to forget its steps: an elementary operation called while
// no step was open), then all are redone again, which must give the bytes of
// the last step.
//
// The store_tests replay the seed corpus and random inputs through
// run_store_input(), so the same checks run in every CI build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/change.h"
#include "store/history.h"
#include "store/store.h"

namespace fuzz_store {

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t next() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
};

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "store invariant broken: %s\n", what);
    std::abort();
}

inline void check_invariants() {
    if (!std::memchr(ed.EditBuffer, EndOfBuffer, EditBufferSize)) fail("EditBuffer without its 0xFF");
    if (store.data_length > store.data_capacity) fail("data_length past data_capacity");
    if (store.MessageData.size() != store.data_capacity || store.data_scratch.size() != store.data_capacity)
        fail("data buffers out of step with data_capacity");
    if (store.MessageTable.size() != store.table_size) fail("table resized");
    if (ed.last_box >= MaxBoxes) fail("last_box past BoxStarts");
    if (ed.entry_offset % TableRecordSize != 0) fail("entry_offset not on a record");
}

// Each action makes its whole change or none: the box grows or shrinks by
// the action's own bytes, or stays as it was.
inline void check_change(uint32_t before, int32_t whole, const char* what) {
    const int64_t change = static_cast<int64_t>(edit_length()) - before;
    if (change != 0 && change != whole) fail(what);
}

inline void sound_action(uint32_t at, uint16_t id, SoundMode mode) {
    const uint32_t before = edit_length();
    set_sound_code(at, id, mode);
    check_change(before, mode == SoundInsert ? 3 : mode == SoundRemove ? -3 : 0, "sound code changed in part");
}

inline void end_pass(bool first) {
    refresh_current_entry();
    if (ed.reload) {
        reload_step(first);
        if (ed.box_index > ed.last_box) fail("box_index past the last box after a reload");
        if (ed.reload != 0) fail("reload left set");
    }
    finish_pass();
    check_invariants();
}

// The files' bytes where undoing every step must lead.
struct FileBytes {
    std::vector<uint8_t> table, data;
    bool operator==(const FileBytes&) const = default;
};
inline FileBytes start_bytes;

inline FileBytes current_bytes() {
    return {store.MessageTable,
            std::vector<uint8_t>(store.MessageData.begin(), store.MessageData.begin() + store.data_length)};
}

inline uint32_t get16(Reader& in) {
    const uint32_t hi = in.next();
    return hi << 8 | in.next();
}

// The actions a user can take, each through the store's own function as the
// editor and the panels call it, and the elementary operations with any
// arguments.
inline void run_action(Reader& in) {
    const uint8_t op = in.next() % 29;
    switch (op) {
    case 0:
        type_byte(in.next());
        break;
    case 1:
        type_byte(NewLine);
        break;
    case 2:
        erase_before_cursor();
        break;
    case 3:
        erase_at_cursor();
        break;
    case 4:
        cursor_left();
        break;
    case 5:
        cursor_right();
        break;
    case 6:  // a click into the text (or anywhere: the cursor is not trusted)
        place_cursor(get16(in) % (EditBufferSize + 200));
        break;
    case 7: {  // the Box Options panel's sound code, at any position
        const uint32_t at = in.next() % 4 == 0 ? get16(in) % (EditBufferSize + 16) : 0;
        const uint16_t id = static_cast<uint16_t>(get16(in));
        sound_action(at, id, static_cast<SoundMode>(in.next() % 3));
        break;
    }
    case 8: {
        const uint32_t at = get16(in) % (EditBufferSize + 16);
        edit_delete(at, in.next() % 8);
        break;
    }
    case 9: {
        const uint32_t at = get16(in) % (EditBufferSize + 16);
        edit_insert(at, in.next());
        break;
    }
    case 10: add_box(); break;
    case 11: delete_box(); break;
    case 12: go_next_box(); break;
    case 13: go_previous_box(); break;
    case 14: go_next_message(); break;
    case 15: go_previous_message(); break;
    case 16:  // box settings from the Box Options panel
        set_box_type(in.next() & 0x0F);
        set_box_position(in.next());
        set_icon(in.next());
        break;
    case 17:  // the save-state label
        request_commit();
        break;
    case 18:
    case 19:
        end_pass(false);
        break;
    case 20: {  // the lookups, as Delete Box uses them
        const uint8_t code = in.next();
        const uint32_t p = cursor_data_position();
        (void)previous_boundary(p);
        (void)code_before(p, code);
        (void)next_boundary(p, code & 1);
        (void)code_ahead(p, code);
        break;
    }
    case 21: {  // a search result: any whole record
        const uint32_t records = table_records_end() / TableRecordSize;
        open_message((get16(in) % records) * TableRecordSize);
        break;
    }
    case 22: {  // the Box Options panel writes the record's style nibble, and no other bit
        const std::vector<uint8_t> table = store.MessageTable;
        set_box_style(in.next());
        for (uint32_t i = 0; i < store.table_size; ++i) {
            const uint8_t kept = i == ed.entry_offset + RecordStyleByte ? 0x0F : 0xFF;
            if ((table[i] ^ store.MessageTable[i]) & kept) fail("box_style changed more than its nibble");
        }
        break;
    }
    case 23: {  // the elementary operations with any arguments
        // Outside a step the history cannot take back what they change and
        // forgets its steps when the next action begins: undoing all then
        // leads here. (Inside a step they are part of it.)
        const bool in_step = recording_changes();
        (void)stored_box_end(get16(in));
        data_insert(get16(in) % (store.data_length + 8), in.next());
        data_delete(get16(in) % (store.data_length + 8), in.next() % 16);
        if (!in_step) {
            begin_action(ActionKind::Other);
            end_action();
            const HistoryFigures left = history_figures();
            if (left.undo_steps == 0 && left.redo_steps == 0) start_bytes = current_bytes();
        }
        break;
    }
    case 24: {  // a swatch on any selection, current or stale
        uint32_t a = get16(in) % (EditBufferSize + 16);
        uint32_t b = in.next() % 2 ? a : get16(in) % (EditBufferSize + 16);
        const uint32_t before = edit_length();
        colour_text(a, b, in.next() % 9);
        check_change(before, 2, "colour wrap made in part");
        break;
    }
    case 25: {  // the special-character grid
        const uint32_t before = edit_length();
        insert_special_character(in.next());
        check_change(before, 1, "special character");
        break;
    }
    case 26: {  // the sound arrows where the panel presses them: at the start
        const uint16_t id = static_cast<uint16_t>(get16(in));
        sound_action(0, id, static_cast<SoundMode>(in.next() % 3));
        break;
    }
    case 27:
        undo_change();
        break;
    case 28:
        redo_change();
        break;
    }
    check_invariants();
}

inline void run_store_input(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t b0 = in.next();
    const uint32_t table_size = TableRecordSize + b0 % 121;
    const uint32_t data_size = get16(in) % 4096;
    std::vector<uint8_t> table(table_size), bytes(data_size);
    for (auto& b : table) b = in.next();
    for (auto& b : bytes) b = in.next();
    if (b0 & 0x80) {
        // Ascending offsets inside the data, from the table's own bytes.
        const uint32_t records = table_size / TableRecordSize;
        std::vector<uint32_t> offsets;
        for (uint32_t r = 0; r < records; ++r) offsets.push_back((table[r * 8 + 6] << 8 | table[r * 8 + 7]) % (data_size + 1));
        std::sort(offsets.begin(), offsets.end());
        for (uint32_t r = 0; r < records; ++r) {
            table[r * 8 + 5] = static_cast<uint8_t>(offsets[r] >> 16);
            table[r * 8 + 6] = static_cast<uint8_t>(offsets[r] >> 8);
            table[r * 8 + 7] = static_cast<uint8_t>(offsets[r]);
        }
    }

    load_message_bytes(table, bytes);
    reset_edit_state();
    end_pass(true);
    start_bytes = current_bytes();
    // Bounded so that one input cannot run for long.
    for (int steps = 0; in.left > 0 && steps < 2000; ++steps) run_action(in);
    end_pass(false);

    while (redo_change()) check_invariants();
    const FileBytes last = current_bytes();
    while (undo_change()) check_invariants();
    if (!(current_bytes() == start_bytes)) fail("undoing every step did not give the start's bytes");
    while (redo_change()) check_invariants();
    if (!(current_bytes() == last)) fail("redoing every step did not give the last step's bytes");
}

}  // namespace fuzz_store

#ifndef FUZZ_STORE_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_store::run_store_input(data, size);
    return 0;
}
#endif
