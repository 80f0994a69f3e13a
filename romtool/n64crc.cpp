// n64crc.cpp - chip recognition and the header checksum (see n64crc.h).

#include "n64crc.h"

#include <bit>
#include <utility>

ByteOrder image_byte_order(uint8_t first_byte) {
    switch (first_byte) {
    case BigEndianFirstByte: return ByteOrder::BigEndian;
    case ByteSwappedFirstByte: return ByteOrder::ByteSwapped;
    case LittleEndianFirstByte: return ByteOrder::LittleEndian;
    default: return ByteOrder::Unknown;
    }
}

size_t swap_unit(ByteOrder order) {
    switch (order) {
    case ByteOrder::ByteSwapped: return 2;
    case ByteOrder::LittleEndian: return 4;
    default: return 1;
    }
}

// Reverses every whole unit in place, so the first word's bytes 37 80 40 12 (unit 2) or 40 12 37
// 80 (unit 4) both come out as 80 37 12 40; bytes after the last whole unit are left untouched.
void to_big_endian(uint8_t* bytes, size_t count, ByteOrder order) {
    const size_t unit = swap_unit(order);
    if (unit == 1) return;
    for (size_t at = 0; at + unit <= count; at += unit) {
        for (size_t i = 0; i < unit / 2; i++) std::swap(bytes[at + i], bytes[at + unit - 1 - i]);
    }
}

// The size is checked before image[0] is read, so a short buffer is never touched; an Unknown
// first byte passes as None, since only the two swapped orders are refused here.
ImageFault check_image(const uint8_t* image, size_t size) {
    if (size < SummedEnd) return ImageFault::TooShort;
    switch (image_byte_order(image[0])) {
    case ByteOrder::ByteSwapped: return ImageFault::ByteSwapped;
    case ByteOrder::LittleEndian: return ImageFault::LittleEndian;
    default: return ImageFault::None;
    }
}

static uint32_t be32_at(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

static void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

Checksum stored_checksum(const uint8_t* image) { return {be32_at(image + Crc1Offset), be32_at(image + Crc2Offset)}; }

std::array<uint8_t, 8> checksum_bytes(Checksum sum) {
    std::array<uint8_t, 8> bytes{};
    put_be32(bytes.data(), sum.crc1);
    put_be32(bytes.data() + 4, sum.crc2);
    return bytes;
}

// Hashes the boot code between BootCodeOffset and BootCodeEnd and takes the first chip whose
// boot_crc matches; an unmatched hash falls back to Chips[0].
const ChipInfo& recognise_chip(const uint8_t* image) {
    uint32_t crc = crc32(image + BootCodeOffset, BootCodeEnd - BootCodeOffset);
    for (const ChipInfo& info : Chips) {
        if (info.boot_crc == crc) return info;
    }
    return Chips[0];
}

Checksum compute_checksum(const uint8_t* image, const ChipInfo& info) {
    uint32_t s = info.seed;  // sum
    uint32_t c = info.seed;  // carries out of the sum
    uint32_t x = info.seed;  // xor
    uint32_t r = info.seed;  // sum of the self-rotated words
    uint32_t m = info.seed;  // mixed
    uint32_t a = info.seed;  // accumulator

    std::array<uint32_t, MixWords> mix{};
    for (size_t i = 0; i < MixWords; i++) mix[i] = be32_at(image + MixWordsOffset + 4 * i);
    // Only the 6105 feeds the accumulator from the boot-code words; every other chip feeds it from
    // the running rotated sum r.
    bool mixes_boot_code = info.chip == Chip::Cic6105;

    const uint8_t* words = image + SummedOffset;
    for (size_t i = 0; i < SummedWords; i++) {
        uint32_t d = be32_at(words + 4 * i);
        uint32_t sum = s + d;
        // Unsigned addition wraps, so a sum smaller than its old value means a carry out of 32
        // bits, which c counts.
        if (sum < s) c++;
        s = sum;
        x ^= d;
        // The rotation count is the word's own low five bits, so it stays within 0..31.
        uint32_t rotated = std::rotl(d, static_cast<int>(d & 31));
        r += rotated;
        if (m < d) {
            m ^= s ^ d;
        } else {
            m ^= rotated;
        }
        a += mixes_boot_code ? (mix[i % MixWords] ^ d) : (r ^ d);
    }

    // The 6101, 6102, 7102 and 6105 all take the xor combination of the default branch.
    switch (info.chip) {
    case Chip::Cic6103:
        return {(s ^ c) + x, (r ^ m) + a};
    case Chip::Cic6106:
        return {s * c + x, r * m + a};
    default:
        return {s ^ c ^ x, r ^ m ^ a};
    }
}
