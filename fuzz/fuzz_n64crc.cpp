// fuzz_n64crc.cpp - libFuzzer target for the ROM header checksum of rn64crc:
// chip recognition and the two checksum words, compared with a plain second
// computation written here from the published rules.
//
// Input layout:
//   byte 0      bits 0..2, which boot chip: 0..5 the boot code is given the
//               CRC-32 of that chip (by choosing its last four bytes), 6 and
//               7 it is left as it comes (almost always unrecognised: 6105);
//               bits 3..7, k: when not 0, every kth summed word is chosen to
//               sit on an edge of the rules (equal to the mixed value M, or
//               making the sum wrap to exactly 0), which random words all but
//               never do
//   bytes 1..8  seed of the generator that fills the 0x101000-byte image
//   bytes 9..11 where the rest of the input is copied into the image, so the
//               fuzzer can place its own words in the summed megabyte or the
//               boot code
//   byte 12     the first byte of the image (0x37 and 0x40 mark images in
//               the wrong byte order)
//   bytes 13,14 a byte of the image outside the summed megabyte to change
//   then        the bytes copied into the image
//
// Checked: the image checks refuse what is too short or in the wrong byte
// order without reading past the buffer; the chip is the one whose CRC the
// boot code has; the words equal the plain computation, for the chip found
// and for 6102 and 6105 on the same image; a change of a byte outside the
// summed megabyte (and, for 6105, outside its 64 mixed boot code words)
// leaves the words as they were. The image lies in a buffer of exactly
// 0x101000 bytes, so reading a byte past it is caught by AddressSanitizer.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "romtool/n64crc.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "n64crc property broken: %s\n", what);
    std::abort();
}

//-----------------------------------------------------------------------------
// The plain computation
//-----------------------------------------------------------------------------

uint32_t word_at(const uint8_t* p, size_t at) {
    return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
           static_cast<uint32_t>(p[at + 2]) << 8 | static_cast<uint32_t>(p[at + 3]);
}

// Bit by bit, no table.
uint32_t plain_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int b = 0; b < 8; b++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

struct Plain {
    uint32_t crc1, crc2;
};

enum class Variant { Xor, Add6103, Mul6106 };

Plain plain_checksum(const uint8_t* img, uint32_t seed, bool mixes_boot_code, Variant variant) {
    uint64_t s = seed, c = seed, x = seed, r = seed, m = seed, a = seed;
    const uint64_t mask = 0xFFFFFFFFu;
    for (size_t i = 0; i < 0x40000; i++) {
        uint64_t d = word_at(img, 0x1000 + 4 * i);
        uint64_t wide = s + d;
        if (wide > mask) c = (c + 1) & mask;
        s = wide & mask;
        x ^= d;
        unsigned n = static_cast<unsigned>(d & 31);
        uint64_t rot = n == 0 ? d : (((d << n) | (d >> (32 - n))) & mask);
        r = (r + rot) & mask;
        m = m < d ? (m ^ s ^ d) : (m ^ rot);
        uint64_t addend = mixes_boot_code ? (word_at(img, 0x750 + 4 * (i % 64)) ^ d) : (r ^ d);
        a = (a + addend) & mask;
    }
    switch (variant) {
    case Variant::Add6103:
        return {static_cast<uint32_t>(((s ^ c) + x) & mask), static_cast<uint32_t>(((r ^ m) + a) & mask)};
    case Variant::Mul6106:
        return {static_cast<uint32_t>((s * c + x) & mask), static_cast<uint32_t>((r * m + a) & mask)};
    default:
        return {static_cast<uint32_t>(s ^ c ^ x), static_cast<uint32_t>(r ^ m ^ a)};
    }
}

// The published table of chips, written out again.
struct PlainChip {
    Chip chip;
    uint32_t boot_crc;
    uint32_t seed;
    Variant variant;
};

constexpr PlainChip PlainChips[] = {
    {Chip::Cic6101, 0x6170A4A1, 0xF8CA4DDC, Variant::Xor},     {Chip::Cic6102, 0x90BB6CB5, 0xF8CA4DDC, Variant::Xor},
    {Chip::Cic7102, 0x009E9EA3, 0xF8CA4DDC, Variant::Xor},     {Chip::Cic6103, 0x0B050EE0, 0xA3886759, Variant::Add6103},
    {Chip::Cic6105, 0x98BC2C86, 0xDF26F436, Variant::Xor},     {Chip::Cic6106, 0xACC8580A, 0x1FEA617A, Variant::Mul6106},
};

const PlainChip& plain_chip(Chip chip) {
    for (const PlainChip& p : PlainChips) {
        if (p.chip == chip) return p;
    }
    fail("unknown chip");
}

const PlainChip& plain_recognise(const uint8_t* img) {
    uint32_t crc = plain_crc32(img + 0x40, 0xFC0);
    for (const PlainChip& p : PlainChips) {
        if (p.boot_crc == crc) return p;
    }
    return plain_chip(Chip::Cic6105);
}

const ChipInfo& library_chip(Chip chip) {
    for (const ChipInfo& info : Chips) {
        if (info.chip == chip) return info;
    }
    fail("chip missing from the library's table");
}

//-----------------------------------------------------------------------------
// A boot code with a chosen CRC-32
//-----------------------------------------------------------------------------
// Four bytes appended to a CRC register can move it to any value: each table
// entry has its own top byte, so the entries to xor in are found from the
// top down, and the bytes follow from them.

void forge_boot_crc(uint8_t* img, uint32_t want) {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    std::array<uint32_t, 256> by_top{};
    for (uint32_t i = 0; i < 256; i++) by_top[table[i] >> 24] = i;

    uint32_t rem = ~want;
    std::array<uint32_t, 4> idx{};
    for (int k = 3; k >= 0; k--) {
        int shift = 8 * (3 - k);
        idx[k] = by_top[(rem >> (24 - shift)) & 0xFF];
        rem ^= table[idx[k]] >> shift;
    }
    uint32_t reg = ~plain_crc32(img + 0x40, 0xFFC - 0x40);
    for (int k = 0; k < 4; k++) {
        img[0xFFC + k] = static_cast<uint8_t>((reg ^ idx[k]) & 0xFF);
        reg = (reg >> 8) ^ table[idx[k]];
    }
    if (plain_crc32(img + 0x40, 0xFC0) != want) fail("could not forge the boot code's CRC");
}

//-----------------------------------------------------------------------------
// The target
//-----------------------------------------------------------------------------

void put_word(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Rewrites every kth summed word, following S and M through the loop for
// the given seed: alternately a word equal to M (the edge between the two
// ways M is mixed) and one that brings S to exactly 2^32 (a carry with a
// zero sum).
void place_edge_words(uint8_t* img, uint32_t seed, unsigned k) {
    uint32_t s = seed, m = seed;
    bool equal_next = true;
    for (size_t i = 0; i < 0x40000; i++) {
        uint8_t* at = img + 0x1000 + 4 * i;
        if (i % k == k - 1) {
            put_word(at, equal_next ? m : 0u - s);
            equal_next = !equal_next;
        }
        uint32_t d = word_at(at, 0);
        uint32_t sum = s + d;
        s = sum;
        unsigned n = d & 31;
        uint32_t rot = n == 0 ? d : (d << n) | (d >> (32 - n));
        m = m < d ? (m ^ s ^ d) : (m ^ rot);
    }
}

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Checksum check_library_against_plain(const uint8_t* img, const PlainChip& chip) {
    Checksum got = compute_checksum(img, library_chip(chip.chip));
    Plain want = plain_checksum(img, chip.seed, chip.chip == Chip::Cic6105, chip.variant);
    if (got.crc1 != want.crc1) fail("CRC1 differs from the plain computation");
    if (got.crc2 != want.crc2) fail("CRC2 differs from the plain computation");
    return got;
}

void check_short_images(const uint8_t* data, size_t size) {
    // Any length below 0x101000 is too short, whatever the bytes; a zero
    // length must not even look at the first byte.
    size_t n = size < 64 ? size : 64;
    std::unique_ptr<uint8_t[]> small(new uint8_t[n == 0 ? 1 : n]);
    if (n > 0) std::memcpy(small.get(), data, n);
    if (check_image(small.get() + (n == 0 ? 1 : 0), n) != ImageFault::TooShort) fail("a short image was accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_short_images(data, size);
    if (size < 15) return 0;

    uint8_t choice = data[0] % 8;
    unsigned edge_every = data[0] >> 3;
    uint64_t state = 0;
    for (int i = 1; i <= 8; i++) state = (state << 8) | data[i];
    size_t place = (size_t{data[9]} << 16 | size_t{data[10]} << 8 | data[11]) % SummedEnd;
    uint8_t first = data[12];
    size_t outside = (size_t{data[13]} << 8 | data[14]) % BootCodeEnd;  // header and boot code

    std::unique_ptr<uint8_t[]> img(new uint8_t[SummedEnd]);
    for (size_t i = 0; i < SummedEnd; i += 8) {
        uint64_t v = next_random(state);
        std::memcpy(img.get() + i, &v, 8);
    }
    size_t extra = size - 15;
    if (extra > SummedEnd - place) extra = SummedEnd - place;
    std::memcpy(img.get() + place, data + 15, extra);
    img[0] = first;
    if (choice < 6) forge_boot_crc(img.get(), PlainChips[choice].boot_crc);
    const PlainChip& want_chip = choice < 6 ? PlainChips[choice] : plain_recognise(img.get());
    if (edge_every != 0) place_edge_words(img.get(), want_chip.seed, edge_every);

    ImageFault fault = check_image(img.get(), SummedEnd);
    ImageFault want_fault = first == 0x37   ? ImageFault::ByteSwapped
                            : first == 0x40 ? ImageFault::LittleEndian
                                            : ImageFault::None;
    if (fault != want_fault) fail("byte order misjudged");

    const ChipInfo& found = recognise_chip(img.get());
    if (found.chip != want_chip.chip || found.seed != want_chip.seed || found.boot_crc != want_chip.boot_crc)
        fail("wrong chip recognised");

    Checksum before = check_library_against_plain(img.get(), want_chip);
    // The other common variant on the same bytes: the boot code mixed in or not.
    check_library_against_plain(img.get(),
                                plain_chip(want_chip.chip == Chip::Cic6105 ? Chip::Cic6102 : Chip::Cic6105));

    // A byte of the header or the boot code that the sum does not read: for
    // the chip as found, the words stay.
    bool mixed = found.chip == Chip::Cic6105 && outside >= MixWordsOffset && outside < MixWordsOffset + 4 * MixWords;
    if (!mixed) {
        img[outside] ^= static_cast<uint8_t>(1 + data[size - 1] % 255);
        Checksum after = compute_checksum(img.get(), found);
        if (after.crc1 != before.crc1 || after.crc2 != before.crc2) fail("a byte outside the sum changed the words");
    }

    Checksum stored = stored_checksum(img.get());
    if (stored.crc1 != word_at(img.get(), 0x10) || stored.crc2 != word_at(img.get(), 0x14)) fail("stored words misread");
    std::array<uint8_t, 8> bytes = checksum_bytes(before);
    if (word_at(bytes.data(), 0) != before.crc1 || word_at(bytes.data(), 4) != before.crc2)
        fail("words not laid out big-endian");
    return 0;
}
