// fuzz_bps.cpp - libFuzzer target for the BPS patch reader and writer that
// inktool's apply, patch-info and patch run.
//
// Each input is used three ways:
//   - as a patch, applied to a fixed small source. An accepted patch's
//     result has the size and CRC-32 the patch records; every action of it
//     passes the bounds walk patch-info runs. The result lies in a buffer of
//     exactly the recorded size, so a write outside it is caught by
//     AddressSanitizer.
//   - as actions: byte 0 sets a source length, the source follows, two
//     bytes give a target size, and the rest is wrapped in a header with
//     sound checksums, so the actions themselves are what is fuzzed. The
//     bounds walk and the application must agree on whether the actions
//     stay in range; when they do, the patch with its result's true CRC-32
//     is accepted and gives the same bytes, which equal those of a plain
//     byte-at-a-time run of the actions (the application copies a
//     repeating TargetCopy in doubling runs). A limit on the result's size
//     below its recorded size refuses the patch.
//   - as a pair of files: byte 0 splits the rest into a source and a
//     target; the patch written between them must give back the target.
// And the CRC-32 every check rests on (folded by carry-less multiplication
// where the processor has it) must equal a plain bit-by-bit CRC-32 of the
// input from every start offset up to 16.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "inktool/bps.h"
#include "romtool/n64crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Results beyond this are not tried: a header may ask for up to 1 GiB.
constexpr uint64_t LargestTriedTarget = 1 << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bps property broken: %s\n", what);
    std::abort();
}

void put_le32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes wrap(const Bytes& source, uint64_t target_size, const uint8_t* actions, size_t count, uint32_t target_crc) {
    Bytes p = {'B', 'P', 'S', '1'};
    put_bps_number(p, source.size());
    put_bps_number(p, target_size);
    put_bps_number(p, 0);
    p.insert(p.end(), actions, actions + count);
    put_le32(p, crc32(source.data(), source.size()));
    put_le32(p, target_crc);
    put_le32(p, crc32(p.data(), p.size()));
    return p;
}

uint32_t crc32_bits(const uint8_t* p, size_t n) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        reg ^= p[i];
        for (int k = 0; k < 8; k++) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
    }
    return ~reg;
}

void checksum(const uint8_t* data, size_t size) {
    for (size_t start = 0; start <= 16 && start <= size; start++) {
        if (crc32(data + start, size - start) != crc32_bits(data + start, size - start)) fail("CRC-32 differs");
    }
}

void as_patch(const uint8_t* data, size_t size) {
    static const Bytes source = [] {
        Bytes s(64);
        for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<uint8_t>(i * 7 + 1);
        return s;
    }();
    const ByteSpan patch(data, size);
    BpsInfo info;
    if (read_bps_header(patch, info) != BpsFault::None || info.target_size > LargestTriedTarget) return;
    const BpsFault walked = count_bps_actions(patch, info);
    Bytes target;
    const BpsFault applied = apply_bps(patch, source, target);
    if (applied != BpsFault::None) return;
    if (walked != BpsFault::None) fail("a patch applied whose actions the walk refused");
    if (target.size() != info.target_size) fail("result of another size than recorded");
    if (crc32(target.data(), target.size()) != info.target_crc) fail("result of another CRC-32 than recorded");
}

// The actions of a patch whose walk passed, one byte at a time, as the
// format describes them.
Bytes plain_apply(const Bytes& patch, const BpsInfo& info, const Bytes& source) {
    Bytes out;
    size_t at = info.actions_begin;
    uint64_t source_cursor = 0, target_cursor = 0;
    while (at < info.actions_end) {
        uint64_t word = 0, step = 0;
        get_bps_number(patch.data(), info.actions_end, at, word);
        const uint64_t length = (word >> 2) + 1;
        switch (word & 3) {
        case 0:
            for (uint64_t i = 0; i < length; i++) out.push_back(source[out.size()]);
            break;
        case 1:
            for (uint64_t i = 0; i < length; i++) out.push_back(patch[at++]);
            break;
        default: {
            get_bps_number(patch.data(), info.actions_end, at, step);
            uint64_t& cursor = (word & 3) == 2 ? source_cursor : target_cursor;
            cursor = step & 1 ? cursor - (step >> 1) : cursor + (step >> 1);
            for (uint64_t i = 0; i < length; i++) out.push_back((word & 3) == 2 ? source[cursor++] : out[cursor++]);
        }
        }
    }
    return out;
}

void as_actions(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const size_t source_size = std::min<size_t>(data[0] % 64, size - 3);
    const Bytes source(data + 1, data + 1 + source_size);
    const uint8_t* rest = data + 1 + source_size;
    const uint64_t target_size = rest[0] | uint64_t{rest[1]} << 8;
    const uint8_t* actions = rest + 2;
    const size_t count = size - 3 - source_size;

    Bytes patch = wrap(source, target_size, actions, count, 0);
    BpsInfo info;
    if (read_bps_header(patch, info) != BpsFault::None) fail("a sound header refused");
    const BpsFault walked = count_bps_actions(patch, info);
    Bytes target;
    const BpsFault applied = apply_bps(patch, source, target);
    if (applied == BpsFault::None || applied == BpsFault::TargetChecksum) {
        if (walked != BpsFault::None) fail("the walk refused actions the application ran");
    } else if (applied != walked) {
        fail("the walk and the application disagree on the actions");
    }
    if (applied != BpsFault::None && applied != BpsFault::TargetChecksum) return;
    const Bytes result = target;
    patch = wrap(source, target_size, actions, count, crc32(result.data(), result.size()));
    if (apply_bps(patch, source, target) != BpsFault::None || target != result) fail("a sound patch refused");
    BpsInfo sound;
    if (read_bps_header(patch, sound) != BpsFault::None || count_bps_actions(patch, sound) != BpsFault::None ||
        plain_apply(patch, sound, source) != result)
        fail("the result differs from the actions run byte by byte");
    if (target_size > 0 && apply_bps(patch, source, target, target_size - 1) != BpsFault::LargerThanImage)
        fail("a result beyond the limit was not refused");
}

void as_pair(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const size_t split = std::min<size_t>(size - 1, (size - 1) * data[0] / 255);
    const Bytes source(data + 1, data + 1 + split);
    const Bytes target(data + 1 + split, data + size);
    const Bytes patch = make_bps(source, target, "fuzz");
    Bytes result;
    if (apply_bps(patch, source, result) != BpsFault::None) fail("a written patch refused");
    if (result != target) fail("a written patch gives other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checksum(data, size);
    as_patch(data, size);
    as_actions(data, size);
    as_pair(data, size);
    return 0;
}
