// bps.cpp - reading, applying and writing BPS patches (see bps.h).
//
// Index
//   [SECTION] Numbers and checksums
//   [SECTION] Reading a patch
//   [SECTION] Writing a patch

#include "bps.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "n64crc.h"

//-----------------------------------------------------------------------------
// [SECTION] Numbers and checksums
//-----------------------------------------------------------------------------

void put_bps_number(std::vector<uint8_t>& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        value -= 1;
    }
}

bool get_bps_number(const uint8_t* bytes, size_t end, size_t& at, uint64_t& value) {
    uint64_t data = 0;
    uint64_t shift = 1;
    for (;;) {
        if (at >= end) return false;
        const uint8_t x = bytes[at++];
        const uint64_t part = x & 0x7F;
        if (part > (UINT64_MAX - data) / shift) return false;
        data += part * shift;
        if (x & 0x80) break;
        if (shift > (UINT64_MAX >> 7)) return false;
        shift <<= 7;
        if (data > UINT64_MAX - shift) return false;
        data += shift;
    }
    value = data;
    return true;
}

// Bytes the encoding of `value` takes.
static size_t bps_number_size(uint64_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value = (value >> 7) - 1;
        n++;
    }
    return n;
}

static uint32_t get_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

static void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

const char* bps_fault_text(BpsFault fault) {
    switch (fault) {
    case BpsFault::None: return "is sound";
    case BpsFault::NotBps: return "is not a BPS patch (it does not start with \"BPS1\")";
    case BpsFault::PatchChecksum: return "is damaged: its own CRC-32 does not match (download it again)";
    case BpsFault::Damaged: return "is damaged: an action reaches past the patch, the source or the result";
    case BpsFault::TooLarge: return "describes a file larger than 1 GiB";
    case BpsFault::LargerThanImage:
        return "describes a result larger than the largest N64 image (64 MiB); --any-file applies it all the same";
    case BpsFault::WrongSize: return "is damaged: its actions do not write a result of the size it records";
    case BpsFault::SourceMismatch: return "is for another file";
    case BpsFault::TargetChecksum: return "is damaged: its result does not have the CRC-32 it records";
    }
    return "is damaged";
}

//-----------------------------------------------------------------------------
// [SECTION] Reading a patch
//-----------------------------------------------------------------------------

BpsFault read_bps_header(ByteSpan patch, BpsInfo& info, uint64_t largest_target) {
    const uint8_t* p = patch.data();
    const size_t size = patch.size();
    if (size < BpsSmallestPatch || std::memcmp(p, BpsMagic.data(), BpsMagic.size()) != 0) return BpsFault::NotBps;
    const size_t end = size - BpsChecksumsSize;
    info.source_crc = get_le32(p + end);
    info.target_crc = get_le32(p + end + 4);
    info.patch_crc = get_le32(p + end + 8);
    if (crc32(p, size - 4) != info.patch_crc) return BpsFault::PatchChecksum;

    size_t at = BpsMagic.size();
    uint64_t metadata_size = 0;
    if (!get_bps_number(p, end, at, info.source_size) || !get_bps_number(p, end, at, info.target_size) ||
        !get_bps_number(p, end, at, metadata_size) || metadata_size > end - at) {
        return BpsFault::Damaged;
    }
    info.metadata.assign(reinterpret_cast<const char*>(p + at), static_cast<size_t>(metadata_size));
    at += static_cast<size_t>(metadata_size);
    info.actions_begin = at;
    info.actions_end = end;
    if (info.source_size > BpsLargestFile || info.target_size > BpsLargestFile) return BpsFault::TooLarge;
    if (info.target_size > largest_target) return BpsFault::LargerThanImage;
    return BpsFault::None;
}

// Runs the actions of a patch whose header was read. Every bound is checked
// whether or not bytes are moved: `target` (target_size bytes) and `source`
// (source_size bytes) may both be null, which only counts and checks.
static BpsFault run_actions(ByteSpan patch, BpsInfo& info, const uint8_t* source, uint8_t* target) {
    const uint8_t* p = patch.data();
    const size_t end = info.actions_end;
    const uint64_t source_size = info.source_size;
    const uint64_t target_size = info.target_size;
    size_t at = info.actions_begin;
    uint64_t out = 0;
    // Invariants: source_cursor <= source_size, target_cursor <= out.
    uint64_t source_cursor = 0;
    uint64_t target_cursor = 0;
    info.actions = {};
    while (at < end) {
        uint64_t word = 0;
        if (!get_bps_number(p, end, at, word)) return BpsFault::Damaged;
        const auto kind = static_cast<BpsAction>(word & 3);
        const uint64_t length = (word >> 2) + 1;
        if (length > target_size - out) return BpsFault::Damaged;
        info.actions[word & 3]++;
        switch (kind) {
        case BpsAction::SourceRead:
            if (out + length > source_size) return BpsFault::Damaged;
            if (target) std::memcpy(target + out, source + out, length);
            break;
        case BpsAction::TargetRead:
            if (length > end - at) return BpsFault::Damaged;
            if (target) std::memcpy(target + out, p + at, length);
            at += length;
            break;
        case BpsAction::SourceCopy:
        case BpsAction::TargetCopy: {
            const bool from_source = kind == BpsAction::SourceCopy;
            uint64_t step = 0;
            if (!get_bps_number(p, end, at, step)) return BpsFault::Damaged;
            uint64_t& cursor = from_source ? source_cursor : target_cursor;
            const uint64_t limit = from_source ? source_size : out;
            const uint64_t distance = step >> 1;
            if (step & 1) {
                if (distance > cursor) return BpsFault::Damaged;
                cursor -= distance;
            } else {
                if (distance > limit - cursor) return BpsFault::Damaged;
                cursor += distance;
            }
            if (from_source) {
                if (length > source_size - cursor) return BpsFault::Damaged;
                if (target) std::memcpy(target + out, source + cursor, length);
            } else {
                // Only bytes already written may be read; the run itself may
                // reach into what it writes.
                if (cursor >= out) return BpsFault::Damaged;
                if (target) {
                    if (cursor + length <= out) {
                        std::memcpy(target + out, target + cursor, length);
                    } else {
                        // The run repeats target[cursor, out) with period
                        // out - cursor: once `done` is a multiple of it,
                        // everything from `cursor` to what is written is
                        // that pattern, so each step copies all of it,
                        // doubling, instead of one byte at a time.
                        for (uint64_t done = 0; done < length;) {
                            const uint64_t n = std::min(length - done, out + done - cursor);
                            std::memcpy(target + out + done, target + cursor, n);
                            done += n;
                        }
                    }
                }
            }
            cursor += length;
            break;
        }
        }
        out += length;
    }
    return out == target_size ? BpsFault::None : BpsFault::WrongSize;
}

BpsFault count_bps_actions(ByteSpan patch, BpsInfo& info) { return run_actions(patch, info, nullptr, nullptr); }

BpsFault apply_bps(ByteSpan patch, ByteSpan source, std::vector<uint8_t>& target, uint64_t largest_target) {
    BpsInfo info;
    if (BpsFault fault = read_bps_header(patch, info, largest_target); fault != BpsFault::None) return fault;
    if (source.size() != info.source_size || crc32(source.data(), source.size()) != info.source_crc) {
        return BpsFault::SourceMismatch;
    }
    // Memory only for a result the actions write whole.
    if (BpsFault fault = count_bps_actions(patch, info); fault != BpsFault::None) return fault;
    target.resize(static_cast<size_t>(info.target_size));
    if (BpsFault fault = run_actions(patch, info, source.data(), target.data()); fault != BpsFault::None) return fault;
    if (crc32(target.data(), target.size()) != info.target_crc) return BpsFault::TargetChecksum;
    return BpsFault::None;
}

//-----------------------------------------------------------------------------
// [SECTION] Writing a patch
//-----------------------------------------------------------------------------
// The writer walks the target from front to back. At each position it looks
// at a few places the bytes may come from: the source at the same position
// (SourceRead), the source where the last source action left off, shifted
// by what has been written since (data moved by a grown message continues
// there), and the places a hash of the next HashWindow bytes points at in
// the source and in the new bytes of the target written so far. Each is
// extended forwards and backwards (into bytes not yet written out); the one
// that saves the most patch bytes is taken, or else the byte stays a
// literal for a TargetRead. The source is indexed every SourceStep bytes,
// which finds any shift within SourceStep target positions; the backward
// extension then recovers the bytes passed.

namespace {

constexpr size_t HashWindow = 8;
constexpr size_t SourceStep = 4;
constexpr unsigned SmallestTableBits = 12;
constexpr unsigned LargestTableBits = 23;
constexpr uint32_t NoPosition = UINT32_MAX;
// A copy is taken only when it saves at least this many patch bytes over
// literals: one more than the TargetRead it may split in two.
constexpr size_t LeastSaving = 2;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bytes equal at the start of a and b, at most `most`.
size_t forward_match(const uint8_t* a, const uint8_t* b, size_t most) {
    size_t n = 0;
    while (n + 8 <= most) {
        const uint64_t x = load64(a + n) ^ load64(b + n);
        if (x != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x);
            return n + static_cast<size_t>(bit) / 8;
        }
        n += 8;
    }
    while (n < most && a[n] == b[n]) n++;
    return n;
}

// Bytes equal just before a and b, at most `most`.
size_t backward_match(const uint8_t* a, const uint8_t* b, size_t most) {
    size_t n = 0;
    while (n < most && a[-1 - static_cast<ptrdiff_t>(n)] == b[-1 - static_cast<ptrdiff_t>(n)]) n++;
    return n;
}

struct WindowTable {
    unsigned bits = SmallestTableBits;
    std::vector<uint32_t> slots;
};

WindowTable make_table(size_t entries) {
    WindowTable t;
    t.bits = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(entries)), SmallestTableBits, LargestTableBits);
    t.slots.assign(size_t{1} << t.bits, NoPosition);
    return t;
}

uint32_t& slot(WindowTable& t, const uint8_t* window) {
    return t.slots[(load64(window) * 0x9E3779B97F4A7C15ull) >> (64 - t.bits)];
}

struct Choice {
    BpsAction kind = BpsAction::TargetRead;
    size_t from = 0;    // where the copy starts, after the backward extension
    size_t length = 0;  // with the backward extension
    size_t back = 0;    // target bytes before the current position it covers
    size_t saving = 0;
};

struct PatchWriter {
    std::vector<uint8_t> out;
    uint64_t source_cursor = 0;
    uint64_t target_cursor = 0;
};

uint64_t step_number(uint64_t cursor, uint64_t to) {
    return to >= cursor ? (to - cursor) << 1 : ((cursor - to) << 1) | 1;
}

void put_action(PatchWriter& w, BpsAction kind, uint64_t length) {
    put_bps_number(w.out, ((length - 1) << 2) | static_cast<uint64_t>(kind));
}

void put_literal(PatchWriter& w, const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    put_action(w, BpsAction::TargetRead, length);
    w.out.insert(w.out.end(), bytes, bytes + length);
}

void put_copy(PatchWriter& w, const Choice& c) {
    put_action(w, c.kind, c.length);
    if (c.kind == BpsAction::SourceRead) return;
    uint64_t& cursor = c.kind == BpsAction::SourceCopy ? w.source_cursor : w.target_cursor;
    put_bps_number(w.out, step_number(cursor, c.from));
    cursor = c.from + c.length;
}

}  // namespace

std::vector<uint8_t> make_bps(ByteSpan source, ByteSpan target, std::string_view metadata) {
    const uint8_t* s = source.data();
    const uint8_t* t = target.data();
    const size_t source_size = source.size();
    const size_t target_size = target.size();

    PatchWriter w;
    w.out.assign(BpsMagic.begin(), BpsMagic.end());
    put_bps_number(w.out, source_size);
    put_bps_number(w.out, target_size);
    put_bps_number(w.out, metadata.size());
    w.out.insert(w.out.end(), metadata.begin(), metadata.end());

    WindowTable source_table = make_table(source_size / SourceStep);
    for (size_t p = 0; p + HashWindow <= source_size; p += SourceStep) slot(source_table, s + p) = static_cast<uint32_t>(p);
    WindowTable target_table = make_table(std::min(target_size, size_t{1} << LargestTableBits) / SourceStep);

    size_t out = 0;      // the target position looked at
    size_t literal = 0;  // the first target byte not yet written out
    // Where the last source action's bytes lie against the target's: the
    // source position that continues it is out + shift.
    int64_t shift = 0;
    while (out < target_size) {
        Choice best;
        auto consider = [&](BpsAction kind, size_t from) {
            const bool in_target = kind == BpsAction::TargetCopy;
            const uint8_t* base = in_target ? t : s;
            const size_t base_size = in_target ? target_size : source_size;
            if (from >= base_size) return;
            if (kind == BpsAction::SourceCopy && from == out) kind = BpsAction::SourceRead;
            const size_t ahead = forward_match(base + from, t + out, std::min(target_size - out, base_size - from));
            if (ahead == 0) return;
            const size_t back = backward_match(base + from, t + out, std::min(from, out - literal));
            const size_t length = ahead + back;
            size_t cost = bps_number_size(uint64_t{length - 1} << 2);
            if (kind != BpsAction::SourceRead) {
                const uint64_t cursor = in_target ? w.target_cursor : w.source_cursor;
                cost += bps_number_size(step_number(cursor, from - back));
            }
            if (length < cost + LeastSaving || length - cost <= best.saving) return;
            best = {kind, from - back, length, back, length - cost};
        };
        consider(BpsAction::SourceRead, out);
        const int64_t continued = static_cast<int64_t>(out) + shift;
        if (shift != 0 && continued >= 0) consider(BpsAction::SourceCopy, static_cast<size_t>(continued));
        uint32_t* target_slot = nullptr;
        if (out + HashWindow <= target_size) {
            if (uint32_t p = slot(source_table, t + out); p != NoPosition) consider(BpsAction::SourceCopy, p);
            target_slot = &slot(target_table, t + out);
            if (*target_slot != NoPosition) consider(BpsAction::TargetCopy, *target_slot);
        }
        if (best.length == 0) {
            if (target_slot) *target_slot = static_cast<uint32_t>(out);
            out++;
            continue;
        }
        const size_t start = out - best.back;
        put_literal(w, t + literal, start - literal);
        put_copy(w, best);
        if (best.kind != BpsAction::TargetCopy)
            shift = static_cast<int64_t>(best.from) - static_cast<int64_t>(start);
        out = literal = start + best.length;
    }
    put_literal(w, t + literal, target_size - literal);

    put_le32(w.out, crc32(s, source_size));
    put_le32(w.out, crc32(t, target_size));
    put_le32(w.out, crc32(w.out.data(), w.out.size()));
    return w.out;
}
