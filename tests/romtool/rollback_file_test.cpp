// rollback_file_test.cpp - what the reader of an injection's rollback file
// makes of whole, cut and forged files. Only a whole file of ours may hand
// out regions to put back into a ROM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "romtool/n64crc.h"
#include "romtool/rollback.h"

namespace {

using Bytes = std::vector<unsigned char>;

const unsigned char First[] = {1, 2, 3, 4};
const unsigned char Second[] = {9, 8, 7};
const KeptBytes Kept[] = {{0x10, First, sizeof First}, {0x1000, Second, sizeof Second}};
constexpr uint64_t RomSize = 0x2000;

// The encoded file with its body changed by `change` and the trailer's
// CRC-32 made right again, as a forger (or a fault in the writer) would.
Bytes resealed(void (*change)(Bytes&)) {
    Bytes file = encode_rollback(RomSize, Kept, 2);
    file.resize(file.size() - 8);
    change(file);
    const uint32_t crc = crc32(file.data(), file.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(crc >> shift));
    for (char c : std::string("DONE")) file.push_back(static_cast<unsigned char>(c));
    return file;
}

TEST(RollbackFile, AWholeFileGivesBackItsRegions) {
    const Bytes file = encode_rollback(RomSize, Kept, 2);
    uint64_t rom_size = 0;
    std::vector<KeptBytes> regions;
    ASSERT_EQ(parse_rollback(file.data(), file.size(), rom_size, regions), RollbackFile::Complete);
    EXPECT_EQ(rom_size, RomSize);
    ASSERT_EQ(regions.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(regions[i].offset, Kept[i].offset);
        ASSERT_EQ(regions[i].size, Kept[i].size);
        EXPECT_EQ(std::memcmp(regions[i].bytes, Kept[i].bytes, Kept[i].size), 0);
    }
}

TEST(RollbackFile, EveryOtherFileGivesNoRegions) {
    const Bytes whole = encode_rollback(RomSize, Kept, 2);
    struct Case {
        const char* what;
        Bytes file;
        RollbackFile expected;
    };
    const Case cases[] = {
        {"empty", {}, RollbackFile::Unfinished},
        {"the start of the tag", Bytes(whole.begin(), whole.begin() + 3), RollbackFile::Unfinished},
        {"cut before its trailer", Bytes(whole.begin(), whole.end() - 5), RollbackFile::Unfinished},
        {"someone else's", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, RollbackFile::NotOurs},
        // Sealed with a right CRC-32, yet the regions do not add up.
        {"a count past its regions",
         resealed([](Bytes& f) { f[8 + 8 + 3] = 3; }), RollbackFile::Unfinished},
        {"a count short of its regions",
         resealed([](Bytes& f) { f[8 + 8 + 3] = 1; }), RollbackFile::Unfinished},
        {"a region past the ROM's end",
         resealed([](Bytes& f) { f[20 + 16 + 4 + 5] = 0x01; }), RollbackFile::Unfinished},
    };
    for (const Case& c : cases) {
        uint64_t rom_size = 0;
        std::vector<KeptBytes> regions{{1, First, 1}};
        EXPECT_EQ(parse_rollback(c.file.data(), c.file.size(), rom_size, regions), c.expected) << c.what;
        EXPECT_TRUE(regions.empty()) << c.what;
    }
}

}  // namespace
