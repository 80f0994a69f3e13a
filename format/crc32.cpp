// crc32.cpp - the CRC-32 (see crc32.h), by slices of eight bytes, and on
// x86-64 processors with carry-less multiplication by folding whole blocks.
#include "crc32.h"

#include <array>

// Slicing by 8: table k gives the CRC of a byte followed by k zero bytes, so
// eight bytes are folded in with eight lookups that do not wait on each
// other. A whole ROM is summed at several times the speed of one table.
constexpr size_t CrcSlices = 8;

static constexpr std::array<std::array<uint32_t, 256>, CrcSlices> make_crc_tables() {
    std::array<std::array<uint32_t, 256>, CrcSlices> tables{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < CrcSlices; k++) {
        for (uint32_t i = 0; i < 256; i++) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    }
    return tables;
}

static constexpr std::array<std::array<uint32_t, 256>, CrcSlices> CrcTables = make_crc_tables();

// On x86-64 processors with carry-less multiplication, whole 16-byte blocks
// are folded four at a time: each block times x^(512) or x^(128) modulo
// the polynomial (the constants below, bit-reflected and shifted by 32 as
// the reflected CRC needs them) is added to the block that far ahead. The
// remainder left in the last 128 bits has the CRC of the whole run, and the
// tables finish it byte by byte from a zero register.
#if defined(__x86_64__) && defined(__GNUC__)
#define INKWRIGHT_CRC_FOLDING 1
#include <immintrin.h>

constexpr size_t FoldBlock = 16;
constexpr size_t FoldStride = 4 * FoldBlock;

__attribute__((target("pclmul,sse2"))) static __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `register_` is the CRC register before the run (not inverted back);
// `count` is a multiple of FoldBlock and at least FoldStride.
__attribute__((target("pclmul,sse2"))) static uint32_t crc32_folded(uint32_t register_, const uint8_t* p, size_t count) {
    const __m128i by_four = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
    const __m128i by_one = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(register_)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    size_t at = FoldStride;
    for (; at + FoldStride <= count; at += FoldStride) {
        x0 = fold(x0, by_four, load(p + at));
        x1 = fold(x1, by_four, load(p + at + 16));
        x2 = fold(x2, by_four, load(p + at + 32));
        x3 = fold(x3, by_four, load(p + at + 48));
    }
    x1 = fold(x0, by_one, x1);
    x2 = fold(x1, by_one, x2);
    x3 = fold(x2, by_one, x3);
    for (; at + FoldBlock <= count; at += FoldBlock) x3 = fold(x3, by_one, load(p + at));
    alignas(16) uint8_t rest[FoldBlock];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
    uint32_t c = 0;
    for (uint8_t b : rest) c = (c >> 8) ^ CrcTables[0][(c ^ b) & 0xFF];
    return c;
}
#endif

uint32_t crc32(const uint8_t* bytes, size_t count) {
    const auto& t = CrcTables;
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
#ifdef INKWRIGHT_CRC_FOLDING
    static const bool can_fold = [] {
        __builtin_cpu_init();  // also when the first sum runs before the runtime's own start-up
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    if (can_fold && count >= FoldStride) {
        i = count / FoldBlock * FoldBlock;
        c = crc32_folded(c, bytes, i);
    }
#endif
    for (; i + CrcSlices <= count; i += CrcSlices) {
        const uint8_t* b = bytes + i;
        const uint32_t lo = c ^ (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][b[4]] ^
            t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    }
    for (; i < count; i++) c = (c >> 8) ^ t[0][(c ^ bytes[i]) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}
