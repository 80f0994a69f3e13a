// literal_reference.cpp - see literal_reference.h. Step by step, no shortcuts.
#include "literal_reference.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace literal {

static bool is_end_code(uint8_t b) { return b == 0x10 || b == 0x12 || b == 0x13 || b == 0x15 || b == 0x19; }
static bool is_boxend_or_bf(uint8_t b) { return is_end_code(b) || b == 0xBF; }

void load(Model& m, const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    m = Model{};
    m.table = table;
    m.data.assign(data.size() * 2 + (1 << 20), 0);
    m.scratch.assign(m.data.size(), 0);
    for (std::size_t i = 0; i < data.size(); ++i) m.data[i] = data[i];
    m.data_length = static_cast<uint32_t>(data.size());
}

static uint32_t record_offset(const Model& m, uint32_t t) {
    return (uint32_t(m.table[t + 5]) << 16) | (uint32_t(m.table[t + 6]) << 8) | m.table[t + 7];
}

void refresh(Model& m) {
    for (int i = 0; i < 8; ++i) m.current_entry[i] = m.table[m.entry_offset + i];
    m.message_offset = (uint32_t(m.current_entry[5]) << 16) | (uint32_t(m.current_entry[6]) << 8) | m.current_entry[7];
    m.message_id = uint16_t((m.current_entry[0] << 8) | m.current_entry[1]);
}

void box_scan(Model& m, uint32_t M) {
    m.last_box = 0;
    m.box_starts[0] = 0;
    uint32_t j = 11;
    while (true) {
        uint8_t c = m.data[M + j];
        if (is_end_code(c)) {
            if (m.data[M + j + 1] == 0xBF) break;
            uint32_t k = j;
            while (is_end_code(m.data[M + k + 1])) k = k + 1;
            if (m.last_box == 399) break;  // BoxStarts is full
            m.last_box = m.last_box + 1;
            m.box_starts[m.last_box] = k + 1;
            j = k + 1;
        } else if (c == 0xBF) {
            break;
        } else if (m.data[M + j + 1] == 0xBF) {
            break;
        } else if (c == 0x1E) {
            j = j + 3;
        } else {
            j = j + 1;
        }
    }
}

void reload_step(Model& m, bool first_frame) {
    if (m.dirty == 1 && !first_frame) commit(m);
    box_scan(m, m.message_offset);
    for (int i = 0; i < 11; ++i) m.header_copy[i] = m.data[m.message_offset + i];
    m.box_type = m.header_copy[0] & 0x0F;
    m.box_position = m.header_copy[1];
    m.icon = m.header_copy[2];
    // Our decision: a box arrow clicked after a message arrow in the same
    // pass can ask for a box the new message does not have; its last box.
    if (m.box_index > m.last_box) m.box_index = uint8_t(m.last_box);
    // Step 4: copy one byte at a time.
    uint32_t r = m.message_offset + m.box_starts[m.box_index] + (m.box_index == 0 ? 11 : 0);
    uint32_t w = 0;
    while (w < BufferSize - 1) {
        uint8_t b = m.data[r];
        if (b == 0x1E) {
            m.buffer[w] = b;
            m.buffer[w + 1] = m.data[r + 1];
            m.buffer[w + 2] = m.data[r + 2];
            w += 3;
            r += 3;
            continue;
        }
        m.buffer[w] = b;
        w += 1;
        r += 1;
        if (is_end_code(b)) {
            if (!is_end_code(m.data[r])) break;
        } else if (b == 0xBF) {
            break;
        }
    }
    m.buffer[w] = 0xFF;
    // Our decision: a cursor past the text's end comes back to it.
    uint32_t end = 0;
    while (true) {
        uint8_t b = m.buffer[end];
        if (b == 0xFF || is_boxend_or_bf(b)) break;
        if (b == 0x1E) end += 3; else end += 1;
    }
    if (m.cursor > end) m.cursor = end;
    m.deleted_since_reload = false;
    m.reload = 0;
    m.box_data_start = m.message_offset + m.box_starts[m.box_index];
    m.dirty = 0;
    m.loaded_entry_offset = m.entry_offset;
}

uint32_t buffer_length(const Model& m) {
    uint32_t n = 0;
    while (m.buffer[n] != 0xFF) n++;
    return n;
}

void buffer_insert(Model& m, uint32_t i, uint8_t b) {
    if (buffer_length(m) >= BufferSize - 1) {  // our limit: a full box takes nothing
        m.dirty = 1;
        return;
    }
    uint32_t r = 0, w = 0;
    while (true) {
        if (r == i) {
            m.buffer_scratch[w] = b;
            w += 1;
        }
        uint8_t c = m.buffer[r];
        m.buffer_scratch[w] = c;
        if (c == 0xFF) break;
        if (c == 0x1E) {
            m.buffer_scratch[w + 1] = m.buffer[r + 1];
            m.buffer_scratch[w + 2] = m.buffer[r + 2];
            r += 3;
            w += 3;
        } else {
            r += 1;
            w += 1;
        }
    }
    for (uint32_t k = 0; k <= w; ++k) m.buffer[k] = m.buffer_scratch[k];
    m.dirty = 1;
}

uint32_t buffer_delete(Model& m, uint32_t i, uint32_t n) {
    uint32_t w = 0;
    for (uint32_t r = 0; m.buffer[r] != 0xFF; ++r)
        if (r < i || r >= i + n) m.buffer_scratch[w++] = m.buffer[r];
    m.buffer_scratch[w] = 0xFF;
    for (uint32_t k = 0; k <= w; ++k) m.buffer[k] = m.buffer_scratch[k];
    m.dirty = 1;
    return w;
}

// The sound code holding index x, scanning from the buffer's start.
static bool in_sound_code(const Model& m, uint32_t x, uint32_t* start) {
    uint32_t i = 0;
    while (m.buffer[i] != 0xFF) {
        if (m.buffer[i] == 0x1E) {
            if (x >= i && x < i + 3) {
                *start = i;
                return true;
            }
            i += 3;
        } else {
            i += 1;
        }
    }
    return false;
}

void backspace(Model& m) {
    if (m.cursor == 0) return;
    uint32_t at = m.cursor - 1;
    if (at >= buffer_length(m)) return;
    uint32_t start;
    if (in_sound_code(m, at, &start)) {
        buffer_delete(m, start, 3);
        m.cursor = start;
        return;
    }
    if (is_boxend_or_bf(m.buffer[at])) return;
    buffer_delete(m, at, 1);
    m.cursor = at;
}

void delete_key(Model& m) {
    if (m.cursor >= buffer_length(m)) return;
    uint8_t b = m.buffer[m.cursor];
    if (is_boxend_or_bf(b) || b == 0xFF) return;
    uint32_t start;
    if (in_sound_code(m, m.cursor, &start)) {
        buffer_delete(m, start, 3);
        m.cursor = start;
        return;
    }
    buffer_delete(m, m.cursor, 1);
}

// A byte right after the one the walk stands on ends the message when it
// is the 0xBF, even after a sound code: the 0xBF is never an id byte.
uint32_t stored_end(const Model& m, uint32_t s) {
    uint32_t i = s;
    while (true) {
        uint8_t b = m.data[i];
        if (is_end_code(b)) {
            i += 1;
            while (is_end_code(m.data[i])) i += 1;
            return i;
        } else if (b == 0xBF) {
            return i + 1;
        } else if (m.data[i + 1] == 0xBF) {
            return i + 2;
        } else if (b == 0x1E) {
            i += 3;
        } else {
            i += 1;
        }
    }
}

// The positions of the bytes that end boxes, read the way the box scan reads
// the message from position j on: each code of a run, a code right before the
// 0xBF, the 0xBF. A sound code's two id bytes are skipped, whatever they hold.
static std::vector<uint32_t> end_bytes(const Model& m, uint32_t j) {
    std::vector<uint32_t> out;
    while (j < m.data_length) {
        uint8_t c = m.data[j];
        if (is_end_code(c) && m.data[j + 1] == 0xBF) {
            out.push_back(j);
            if (j + 1 < m.data_length) out.push_back(j + 1);
            break;
        } else if (is_end_code(c)) {
            while (j < m.data_length && is_end_code(m.data[j])) out.push_back(j++);
        } else if (c == 0xBF) {
            out.push_back(j);
            break;
        } else if (m.data[j + 1] == 0xBF) {
            if (j + 1 < m.data_length) out.push_back(j + 1);
            break;
        } else if (c == 0x1E) {
            j += 3;
        } else {
            j += 1;
        }
    }
    return out;
}

// The end bytes of the loaded message from p on; a p past that message's
// end is read from p itself.
static std::vector<uint32_t> end_bytes_from(const Model& m, uint32_t p) {
    const uint32_t text = m.message_offset + 11;
    std::vector<uint32_t> out;
    for (uint32_t e : end_bytes(m, text))
        if (e >= p) out.push_back(e);
    if (out.empty() && p > text) out = end_bytes(m, p);
    return out;
}

// The last end byte of the loaded message at or before p, or -1.
static int64_t end_byte_before(const Model& m, uint32_t p) {
    int64_t found = -1;
    for (uint32_t e : end_bytes(m, m.message_offset + 11))
        if (e <= p) found = e;
    return found;
}

uint32_t previous_boundary(Model& m, uint32_t p) {
    uint8_t prev = m.loaded_box == 0 ? 0 : uint8_t(m.loaded_box - 1);
    if (p == 0) return 0;
    int64_t e = end_byte_before(m, p);
    if (e < 0) return 0;
    m.previous_box = prev;
    return m.data[e] == 0xBF ? uint32_t(e + 1) : uint32_t(e);
}

bool code_before(const Model& m, uint32_t p, uint8_t code) {
    int64_t e = end_byte_before(m, p);
    return e >= 0 && m.data[e] == code;
}

uint32_t next_boundary(const Model& m, uint32_t p, bool flag) {
    std::vector<uint32_t> ahead = end_bytes_from(m, p);
    if (ahead.empty()) return m.data_length;
    uint32_t e = ahead[0];
    if (is_end_code(m.data[e]) && flag) return e + 1;
    return e;
}

bool code_ahead(const Model& m, uint32_t p, uint8_t code) {
    for (uint32_t e : end_bytes_from(m, p)) {
        if (m.data[e] == 0xBF) return false;
        if (m.data[e] == code) return true;
    }
    return false;
}

void data_insert(Model& m, uint32_t q, uint8_t b) {
    uint32_t w = 0;
    for (uint32_t r = 0; r < m.data_length; ++r) {
        if (r == q) m.scratch[w++] = b;
        m.scratch[w++] = m.data[r];
    }
    if (q == m.data_length) m.scratch[w++] = b;
    for (uint32_t k = 0; k < w; ++k) m.data[k] = m.scratch[k];
    m.data_length = w;
}

void data_delete(Model& m, uint32_t q, uint32_t n) {
    uint32_t w = 0;
    for (uint32_t r = 0; r < m.data_length; ++r)
        if (r < q || r >= q + n) m.scratch[w++] = m.data[r];
    for (uint32_t k = 0; k < w; ++k) m.data[k] = m.scratch[k];
    m.data_length = w;
}

void shift_offsets(Model& m, uint32_t t, int32_t d) {
    for (uint32_t r = t; r + 8 <= m.table.size(); r += 8) {
        uint32_t o = (record_offset(m, r) + uint32_t(d)) % (1u << 24);
        m.table[r + 5] = uint8_t(o >> 16);
        m.table[r + 6] = uint8_t(o >> 8);
        m.table[r + 7] = uint8_t(o);
    }
}

void remove_stretch(Model& m, uint32_t a, uint32_t n) {
    data_delete(m, a, n);
    shift_offsets(m, m.loaded_entry_offset + 8, -int32_t(n));
}

void commit(Model& m) {
    if (m.deleted_since_reload) return;
    uint32_t header = record_offset(m, m.loaded_entry_offset);
    uint32_t s = m.box_data_start + (m.loaded_box == 0 ? 11 : 0);
    uint32_t e = stored_end(m, s);
    remove_stretch(m, s, e - s);
    uint32_t L = buffer_length(m);
    shift_offsets(m, m.loaded_entry_offset + 8, int32_t(L));
    for (uint32_t k = L; k > 0; --k) data_insert(m, s, m.buffer[k - 1]);
    m.data[header] = m.box_type;
    m.data[header + 1] = m.box_position;
    m.data[header + 2] = m.icon;
    alignment_pass(m);
    refresh(m);
}

void alignment_pass(Model& m) {
    if (m.table.size() == 8) return;
    for (uint32_t t = 0; t < m.table.size() - 8; t += 8) {
        uint32_t o = record_offset(m, t);
        if (o % 4 == 0) continue;
        uint32_t n = 4 - o % 4;
        shift_offsets(m, t, int32_t(n));
        for (uint32_t k = 0; k < n; ++k) data_insert(m, o, 0);
    }
}

void add_box(Model& m) {
    uint32_t L = buffer_length(m);
    if (L == 0 || L + 6 > BufferSize - 1) return;
    m.buffer[L - 1] = 0x12;
    m.buffer[L] = 'T';
    m.buffer[L + 1] = 'e';
    m.buffer[L + 2] = 'x';
    m.buffer[L + 3] = 't';
    m.buffer[L + 4] = '!';
    m.buffer[L + 5] = m.loaded_box == m.last_box ? 0xBF : 0x12;
    m.buffer[L + 6] = 0xFF;
    m.reload = 1;
    m.dirty = 1;
}

void delete_box(Model& m) {
    if (m.last_box == 0 || m.deleted_since_reload) return;
    uint32_t start, count;
    uint8_t select;
    if (m.loaded_box == 0) {
        start = m.message_offset + 11;
        count = m.box_starts[1] - 11;
        select = 0;
    } else if (m.loaded_box == m.last_box) {
        // The run ending the box before, found from that box's start.
        uint32_t r = m.message_offset + m.box_starts[m.last_box - 1] + (m.last_box - 1 == 0 ? 11 : 0);
        while (!is_end_code(m.data[r])) r += m.data[r] == 0x1E ? 3 : 1;
        // The 0xBF at the end of the last box.
        uint32_t z = m.message_offset + m.box_starts[m.last_box];
        while (m.data[z] != 0xBF) {
            if (is_end_code(m.data[z])) {
                if (m.data[z + 1] == 0xBF) z += 1;
                break;
            }
            z += m.data[z] == 0x1E ? 3 : 1;
        }
        start = r;
        count = z - r;
        select = uint8_t(m.last_box - 1);
    } else {
        uint32_t box = m.message_offset + m.box_starts[m.loaded_box];
        uint32_t p = box + m.cursor;
        if (m.cursor >= stored_end(m, box) - box || is_boxend_or_bf(m.data[p])) p = box;
        const uint8_t codes[5] = {0x12, 0x10, 0x13, 0x15, 0x19};
        bool decided = false;
        uint8_t saved = m.previous_box;
        for (uint8_t c : codes) {
            bool before = code_before(m, p, c);
            bool ahead = code_ahead(m, p, c);
            if (before && ahead) {
                start = previous_boundary(m, p) + 1;
            } else if (before || ahead) {
                start = previous_boundary(m, p);
            } else {
                continue;
            }
            decided = true;
            break;
        }
        if (!decided) return;
        uint32_t end = next_boundary(m, p, true);
        if (int64_t(end) - 1 - int64_t(start) <= 0) {
            m.previous_box = saved;
            return;
        }
        count = end - 1 - start;
        select = m.previous_box;
    }
    remove_stretch(m, start, count);
    m.deleted_since_reload = true;
    m.previous_box = select;
    m.box_index = select;
    m.reload = 1;
    m.dirty = 2;
}

void next_box(Model& m) {
    if (m.box_index < m.last_box) {
        m.box_index = uint8_t(m.box_index + 1);
        m.dirty = 0;
        m.reload = 1;
    }
}

void previous_box(Model& m) {
    if (m.box_index > 0) {
        m.box_index = uint8_t(m.box_index - 1);
        m.dirty = 0;
        m.reload = 1;
    }
}

void next_message(Model& m) {
    m.entry_offset = m.entry_offset + 8;
    if (m.entry_offset >= m.table.size()) m.entry_offset = 0;
    m.box_index = 0;
    m.dirty = 0;
    m.reload = 1;
}

void previous_message(Model& m) {
    m.entry_offset = (m.entry_offset == 0 ? uint32_t(m.table.size()) : m.entry_offset) - 8;
    m.box_index = 0;
    m.dirty = 0;
    m.reload = 1;
}

//-----------------------------------------------------------------------------
// User actions
//-----------------------------------------------------------------------------

void type(Model& m, uint8_t byte) {
    if (buffer_length(m) >= BufferSize - 1) return;  // a full box: nothing, the cursor stays
    buffer_insert(m, m.cursor, byte);
    m.cursor += 1;
}

void cursor_left(Model& m) {
    if (m.cursor > 0) m.cursor -= 1;
}

void cursor_right(Model& m) {
    uint8_t b = m.cursor < BufferSize ? m.buffer[m.cursor] : 0xFF;
    if (!is_boxend_or_bf(b) && b != 0xFF) m.cursor += 1;
}

void special_character(Model& m, uint8_t byte) {
    buffer_insert(m, m.cursor, byte);
    m.cursor += 1;
}

// True when i is where a unit of the buffer's text starts, or its 0xFF.
static bool unit_start(const Model& m, uint32_t i) {
    uint32_t r = 0;
    while (r < i && m.buffer[r] != 0xFF) r += m.buffer[r] == 0x1E ? 3 : 1;
    return r == i;
}

// The first 0x1E of the buffer, byte by byte, whose id bytes lie before
// the 0xFF; BufferSize when there is none.
static uint32_t first_sound(const Model& m) {
    for (uint32_t i = 0; m.buffer[i] != 0xFF; ++i) {
        if (m.buffer[i] != 0x1E) continue;
        if (m.buffer[i + 1] == 0xFF || m.buffer[i + 2] == 0xFF) return BufferSize;
        return i;
    }
    return BufferSize;
}

void set_sound(Model& m, uint32_t position, uint16_t id, int mode) {
    uint8_t high = uint8_t(id >> 8), low = uint8_t(id);
    if (mode == 0) {
        uint32_t at = first_sound(m);
        if (at == BufferSize) return;
        m.buffer[at + 1] = high;
        m.buffer[at + 2] = low;
        m.dirty = 1;
    } else if (mode == 1) {
        m.dirty = 1;
        if (buffer_length(m) + 3 > BufferSize - 1 || !unit_start(m, position)) return;
        // The low byte first, then the high byte, then 0x1E, each at the
        // position, so that they end up in that order.
        buffer_insert(m, position, low);
        buffer_insert(m, position, high);
        buffer_insert(m, position, 0x1E);
        if (m.cursor > position) m.cursor += 3;
    } else {
        uint32_t at = first_sound(m);
        if (at == BufferSize) return;
        buffer_delete(m, at, 3);
        if (m.cursor > at && m.cursor < at + 3) m.cursor = at;
        else if (m.cursor >= at + 3) m.cursor -= 3;
    }
}

// Our decision for a second swatch: a selection with a colour code (0 to 8)
// right before it and a 0x00 right after it, both bytes of their own and not
// of a sound code, gets the new colour in that code's place. Otherwise both
// codes go in and the selection moves on by one with its characters.
void colour(Model& m, uint32_t& selection_start, uint32_t& selection_end, uint8_t colour) {
    uint32_t lo = selection_start < selection_end ? selection_start : selection_end;
    uint32_t hi = selection_start < selection_end ? selection_end : selection_start;
    m.dirty = 1;
    uint32_t end = 0;
    while (m.buffer[end] != 0xFF && !is_boxend_or_bf(m.buffer[end])) end += m.buffer[end] == 0x1E ? 3 : 1;
    if (hi >= end) return;
    if (lo >= 1 && m.buffer[lo - 1] <= 8 && m.buffer[hi + 1] == 0x00 && unit_start(m, lo - 1) &&
        unit_start(m, hi + 1)) {
        m.buffer[lo - 1] = colour;
        return;
    }
    if (buffer_length(m) + 2 > BufferSize - 1) return;
    if (!unit_start(m, lo) || !unit_start(m, hi + 1)) return;
    buffer_insert(m, lo, colour);
    buffer_insert(m, hi + 2, 0x00);
    selection_start += 1;
    selection_end += 1;
}

void set_box_type(Model& m, uint8_t box_type) {
    m.box_type = box_type;
    m.dirty = 1;
}

void set_box_position(Model& m, uint8_t box_position) {
    m.box_position = box_position;
    m.dirty = 1;
}

void set_icon(Model& m, uint8_t icon) {
    m.icon = icon;
    m.dirty = 1;
}

void set_box_style(Model& m, uint8_t high_nibble) {
    if (m.entry_offset + 8 > m.table.size()) return;
    uint8_t low = m.table[m.entry_offset + 2] % 16;
    m.table[m.entry_offset + 2] = uint8_t(high_nibble * 16 + low);
}

void open_message(Model& m, uint32_t entry_offset) {
    m.entry_offset = entry_offset;
    m.box_index = 0;
    m.dirty = 0;
    m.reload = 1;
}

}  // namespace literal
