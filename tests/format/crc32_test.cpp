// crc32_test.cpp - the CRC-32 against the standard check value and a plain
// bit-by-bit sum, over lengths that take every path (the byte loop, the
// slices of eight, and the folding of whole blocks with their tail).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format/crc32.h"

namespace {

// The IEEE polynomial as it is usually written, reflected bit by bit here.
constexpr uint32_t reflected(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

uint32_t bitwise_crc32(const uint8_t* p, size_t n) {
    constexpr uint32_t Poly = reflected(0x04C11DB7u);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ Poly : c >> 1;
    }
    return ~c;
}

TEST(Crc32, CheckValueAndEmpty) {
    const char* check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check), std::strlen(check)), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
}

TEST(Crc32, EveryLengthMatchesTheBitwiseSum) {
    std::vector<uint8_t> bytes(1104);  // the longest length from the furthest start
    uint32_t x = 12345;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // Short lengths step one by one; longer ones cross the block sizes.
    const size_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 1000, 1099};
    for (size_t n : lengths)
        for (size_t skew : {0, 1, 3}) {  // unaligned starts too
            SCOPED_TRACE(testing::Message() << "length " << n << " from " << skew);
            EXPECT_EQ(crc32(bytes.data() + skew, n), bitwise_crc32(bytes.data() + skew, n));
        }
}

}  // namespace
