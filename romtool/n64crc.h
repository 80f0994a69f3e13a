// n64crc.h - the N64 ROM header checksum: which boot chip an image has, and
// the two words the console's boot code expects at 0x10 and 0x14.
//
// The console's boot code sums the 1 MiB after the 4 KiB header and boot
// code and refuses a ROM whose header words disagree; which variant of the
// sum applies depends on the boot chip, recognised by the boot code's CRC-32.
// rn64crc, inktool's inject and the fuzz target share these; helper and
// inktool also tell an image's byte order by them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/crc32.h"

constexpr size_t Crc1Offset = 0x10;
constexpr size_t Crc2Offset = 0x14;
constexpr size_t BootCodeOffset = 0x40;
constexpr size_t BootCodeEnd = 0x1000;
constexpr size_t SummedOffset = 0x1000;
constexpr size_t SummedSize = 0x100000;
constexpr size_t SummedEnd = SummedOffset + SummedSize;  // also the shortest image we accept
constexpr size_t SummedWords = SummedSize / 4;
constexpr size_t MixWordsOffset = 0x750;  // 6105 mixes in these 64 boot code words
constexpr size_t MixWords = 64;

// The image's first word is 0x80371240; where its 0x80 lands tells the
// order in which the image was dumped.
constexpr uint8_t BigEndianFirstByte = 0x80;
constexpr uint8_t ByteSwappedFirstByte = 0x37;
constexpr uint8_t LittleEndianFirstByte = 0x40;

enum class ByteOrder { BigEndian, ByteSwapped, LittleEndian, Unknown };

ByteOrder image_byte_order(uint8_t first_byte);

// The bytes an image of this order swaps together: 2 or 4 (1 for the rest).
size_t swap_unit(ByteOrder order);

// Puts `count` bytes (a multiple of swap_unit) of an image in `order` into
// big-endian order, in place.
void to_big_endian(uint8_t* bytes, size_t count, ByteOrder order);

enum class Chip { Cic6101, Cic6102, Cic7102, Cic6103, Cic6105, Cic6106 };

struct ChipInfo {
    Chip chip;
    const char* name;
    uint32_t boot_crc;  // CRC-32 of the boot code at 0x40..0xFFF
    uint32_t seed;      // start value of the six accumulators
};

// 6105 comes first: it is also the answer for a boot code we do not know.
constexpr std::array<ChipInfo, 6> Chips = {{
    {Chip::Cic6105, "6105", 0x98BC2C86, 0xDF26F436},
    {Chip::Cic6101, "6101", 0x6170A4A1, 0xF8CA4DDC},
    {Chip::Cic6102, "6102", 0x90BB6CB5, 0xF8CA4DDC},
    {Chip::Cic7102, "7102", 0x009E9EA3, 0xF8CA4DDC},
    {Chip::Cic6103, "6103", 0x0B050EE0, 0xA3886759},
    {Chip::Cic6106, "6106", 0xACC8580A, 0x1FEA617A},
}};

struct Checksum {
    uint32_t crc1;
    uint32_t crc2;
};

// The line a program prints after writing the words (chip name, CRC1, CRC2).
constexpr const char* ChecksumWrittenFormat = "CIC-NUS-%s: CRC1 0x%08X, CRC2 0x%08X written.\n";

// Why an image cannot be checksummed.
enum class ImageFault { None, TooShort, ByteSwapped, LittleEndian };

// Reads at most the first byte, and only when `size` is large enough.
ImageFault check_image(const uint8_t* image, size_t size);

// The words stored at 0x10 and 0x14 (`image` holds at least 0x18 bytes),
// and the eight bytes that hold `sum` there.
Checksum stored_checksum(const uint8_t* image);
std::array<uint8_t, 8> checksum_bytes(Checksum sum);

// crc32(), the zlib CRC-32, is format/crc32.h's.

// `image` holds at least BootCodeEnd bytes.
const ChipInfo& recognise_chip(const uint8_t* image);

// `image` holds at least SummedEnd bytes.
Checksum compute_checksum(const uint8_t* image, const ChipInfo& info);
