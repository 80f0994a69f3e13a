// crc32.h - the zlib CRC-32 (the reflected IEEE polynomial, start and
// final xor 0xFFFFFFFF): the N64 boot code's recognition and the journal's
// record checksums use this one implementation. Pure computation.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32(const uint8_t* bytes, size_t count);
