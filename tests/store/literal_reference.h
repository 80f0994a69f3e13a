// literal_reference.h - a deliberately plain, slow model of the message
// store's box and commit operations, for the differential test.
//
// Everything here is written the long way round on purpose: every change of
// the data builds the new content in a scratch buffer and copies it back, the
// commit puts the box in one byte at a time, the alignment pads one message at
// a time. Our decisions on the open cases (the cursor after a reload, Backspace
// and Delete keeping terminators and sound codes whole, Delete Box on every
// box, the limits) are written the same plain way. It assumes well-formed
// message sets (the test generates only those) and has no bounds of its own
// beyond what it needs not to crash on them.
#pragma once

#include <cstdint>
#include <vector>

namespace literal {

constexpr uint32_t BufferSize = 4096;

struct Model {
    std::vector<uint8_t> table;
    std::vector<uint8_t> data;     // fixed, generous size
    std::vector<uint8_t> scratch;  // same size
    uint32_t data_length = 0;

    uint32_t entry_offset = 0;
    uint8_t current_entry[8] = {};
    uint32_t message_offset = 0;
    uint16_t message_id = 0;
    uint8_t box_index = 0;
    uint32_t loaded_box = 0;
    uint32_t last_box = 0;
    uint32_t box_starts[400] = {};
    uint8_t header_copy[11] = {};
    uint8_t box_type = 0, box_position = 0, icon = 0;
    uint32_t box_data_start = 0;
    uint32_t loaded_entry_offset = 0;
    uint8_t buffer[BufferSize + 8] = {0xFF};
    uint8_t buffer_scratch[BufferSize + 8] = {};
    uint32_t cursor = 0;
    uint8_t dirty = 0;
    uint8_t reload = 1;
    uint8_t previous_box = 0;
    bool deleted_since_reload = false;  // our decision: no commit after Delete Box
};

void load(Model& m, const std::vector<uint8_t>& table, const std::vector<uint8_t>& data);

void refresh(Model& m);
void box_scan(Model& m, uint32_t message);
void reload_step(Model& m, bool first_frame);

uint32_t buffer_length(const Model& m);
void buffer_insert(Model& m, uint32_t index, uint8_t byte);
uint32_t buffer_delete(Model& m, uint32_t index, uint32_t count);
void backspace(Model& m);
void delete_key(Model& m);

uint32_t stored_end(const Model& m, uint32_t start);
uint32_t previous_boundary(Model& m, uint32_t p);
bool code_before(const Model& m, uint32_t p, uint8_t code);
uint32_t next_boundary(const Model& m, uint32_t p, bool flag);
bool code_ahead(const Model& m, uint32_t p, uint8_t code);

void data_insert(Model& m, uint32_t q, uint8_t b);
void data_delete(Model& m, uint32_t q, uint32_t n);
void shift_offsets(Model& m, uint32_t t, int32_t d);
void remove_stretch(Model& m, uint32_t a, uint32_t n);

void commit(Model& m);
void alignment_pass(Model& m);
void add_box(Model& m);
void delete_box(Model& m);

void next_box(Model& m);
void previous_box(Model& m);
void next_message(Model& m);
void previous_message(Model& m);

// The user actions of the keys and the panels. Like the store's, each makes
// its whole change or none of it.
void type(Model& m, uint8_t byte);
void cursor_left(Model& m);
void cursor_right(Model& m);
void special_character(Model& m, uint8_t byte);
void set_sound(Model& m, uint32_t position, uint16_t id, int mode);  // 0 replace, 1 insert, 2 remove
void colour(Model& m, uint32_t& selection_start, uint32_t& selection_end, uint8_t colour);
void set_box_type(Model& m, uint8_t box_type);
void set_box_position(Model& m, uint8_t box_position);
void set_icon(Model& m, uint8_t icon);
void set_box_style(Model& m, uint8_t high_nibble);
void open_message(Model& m, uint32_t entry_offset);

}  // namespace literal
