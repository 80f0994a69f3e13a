// edit.cpp - edit state, box scan, reload step, edit buffer, commit and the
// box operations. (first version: to be filled in)
#include "store.h"

EditState ed;

void reset_edit_state() { ed = EditState{}; }
void refresh_current_entry() {}
void box_scan(uint32_t) {}
void reload_step(bool) { ed.reload = 0; }
uint32_t edit_length() { return 0; }
void edit_insert(uint32_t, uint8_t) {}
uint32_t edit_delete(uint32_t, uint32_t) { return 0; }
void erase_before_cursor() {}
void erase_at_cursor() {}
uint32_t stored_box_end(uint32_t s) { return s; }
uint32_t previous_boundary() { return 0; }
bool code_before(uint8_t) { return false; }
uint32_t next_boundary(bool) { return 0; }
bool code_ahead(uint8_t) { return false; }
void data_insert(uint32_t, uint8_t) {}
void data_delete(uint32_t, uint32_t) {}
void shift_offsets(uint32_t, int32_t) {}
void remove_stretch(uint32_t, uint32_t) {}
void commit_box() {}
void alignment_pass() {}
void add_box() {}
void delete_box() {}
void go_next_box() {}
void go_previous_box() {}
void go_next_message() {}
void go_previous_message() {}
