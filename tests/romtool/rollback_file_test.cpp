// rollback_file_test.cpp - what the reader of an injection's rollback file
// makes of whole, cut and forged files, and which images a whole one fits.
// Only a sealed file of ours may hand out regions, and only an image that
// is the old one, the new one or one a cut write left may take them back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "romtool/n64crc.h"
#include "romtool/rollback.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint64_t RomSize = 0x2000;
// A short region inside one chunk, and one that starts and ends inside
// chunks and covers three whole ones between.
constexpr uint64_t SmallAt = 0x10, SmallSize = 8;
constexpr uint64_t LargeAt = 0x1F0, LargeSize = 0x620;

Bytes pattern(size_t size, unsigned seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = static_cast<unsigned char>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return b;
}

// The ROM before the injection, the one after it, and the rollback file.
struct Injection {
    Bytes old_rom = pattern(RomSize, 1);
    Bytes new_rom = old_rom;
    Bytes file;
    Injection() {
        const Bytes small = pattern(SmallSize, 2), large = pattern(LargeSize, 3);
        std::copy(small.begin(), small.end(), new_rom.begin() + SmallAt);
        std::copy(large.begin(), large.end(), new_rom.begin() + LargeAt);
        const RegionChange changes[] = {{SmallAt, SmallSize, old_rom.data() + SmallAt, new_rom.data() + SmallAt},
                                        {LargeAt, LargeSize, old_rom.data() + LargeAt, new_rom.data() + LargeAt}};
        file = encode_rollback(RomSize, outside_hash(old_rom.data(), RomSize, changes, 2), changes, 2);
    }
    // The old ROM with the new bytes of [from, to) laid over it.
    Bytes with_new(uint64_t from, uint64_t to) const {
        Bytes rom = old_rom;
        std::copy(new_rom.begin() + from, new_rom.begin() + to, rom.begin() + from);
        return rom;
    }
};

// The file with its body changed by `change` and the trailer's CRC-32 made
// right again, as a forger (or a fault in the writer) would.
Bytes resealed(Bytes file, void (*change)(Bytes&)) {
    file.resize(file.size() - 8);
    change(file);
    const uint32_t crc = crc32(file.data(), file.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(crc >> shift));
    for (char c : std::string("DONE")) file.push_back(static_cast<unsigned char>(c));
    return file;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(RollbackFile, AWholeFileGivesBackItsRegions) {
    const Injection inj;
    RollbackRecord record;
    ASSERT_EQ(parse_rollback(inj.file.data(), inj.file.size(), record), RollbackFile::Complete);
    EXPECT_EQ(record.rom_size, RomSize);
    ASSERT_EQ(record.regions.size(), 2u);
    EXPECT_EQ(record.regions[0].offset, SmallAt);
    EXPECT_EQ(record.regions[1].offset, LargeAt);
    ASSERT_EQ(record.regions[1].size, LargeSize);
    EXPECT_EQ(std::memcmp(record.regions[1].old_bytes, inj.old_rom.data() + LargeAt, LargeSize), 0);
    EXPECT_EQ(chunks_of(LargeAt, LargeSize), 5u);
}

// Nothing but a sealed file is ours: the user's files by that name (empty,
// "IW", our tag followed by notes) and every cut file are left alone.
TEST(RollbackFile, EveryOtherFileGivesNoRegions) {
    const Injection inj;
    const Bytes& whole = inj.file;
    // The previous release's layout: tag, length, no regions, trailer.
    Bytes old_format = text("IWROLLB1");
    old_format.resize(8 + 8 + 4 + 8, 0);
    old_format = resealed(old_format, [](Bytes&) {});
    struct Case {
        const char* what;
        Bytes file;
        RollbackFile expected;
    };
    const Case cases[] = {
        {"empty", {}, RollbackFile::NotOurs},
        {"IW", text("IW"), RollbackFile::NotOurs},
        {"the start of the tag", Bytes(whole.begin(), whole.begin() + 3), RollbackFile::NotOurs},
        {"the tag and a user's notes", text("IWROLLB2 notes: keep the Brindle translation"), RollbackFile::NotOurs},
        {"cut before its trailer", Bytes(whole.begin(), whole.end() - 5), RollbackFile::NotOurs},
        {"cut after its head", Bytes(whole.begin(), whole.begin() + 40), RollbackFile::NotOurs},
        {"someone else's", text("hello world"), RollbackFile::NotOurs},
        {"the previous release's, sealed", old_format, RollbackFile::OldFormat},
        // Sealed with a right CRC-32, yet the regions do not add up.
        {"a count past its regions", resealed(whole, [](Bytes& f) { f[8 + 16 + 3] = 3; }), RollbackFile::NotOurs},
        {"a count short of its regions", resealed(whole, [](Bytes& f) { f[8 + 16 + 3] = 1; }), RollbackFile::NotOurs},
        {"a region past the ROM's end", resealed(whole, [](Bytes& f) { f[28 + 16 + 8 + 8 + 5] = 0x01; }),
         RollbackFile::NotOurs},
        // The first region moved into the second.
        {"overlapping regions", resealed(whole, [](Bytes& f) { f[28 + 6] = 0x01, f[28 + 7] = 0xF4; }),
         RollbackFile::NotOurs},
    };
    for (const Case& c : cases) {
        RollbackRecord record;
        EXPECT_EQ(parse_rollback(c.file.data(), c.file.size(), record), c.expected) << c.what;
        EXPECT_TRUE(record.regions.empty()) << c.what;
    }
}

// The rule for the images a rollback file fits (rollback.cpp).
TEST(RollbackFile, ItFitsOnlyTheImagesTheInjectionCanLeave) {
    const Injection inj;
    RollbackRecord record;
    ASSERT_EQ(parse_rollback(inj.file.data(), inj.file.size(), record), RollbackFile::Complete);
    const uint64_t large_end = LargeAt + LargeSize;
    Bytes outside_changed = inj.old_rom;
    outside_changed[0x1000] ^= 1;
    // Another hand's change in one chunk cannot be told from a cut write
    // (its bytes before the cut are taken on trust); in two chunks it can.
    Bytes one_other = inj.old_rom;
    one_other[0x300] ^= 0x55;
    Bytes two_other = one_other;
    two_other[0x500] ^= 0x55;
    Bytes two_cut = inj.with_new(LargeAt, 0x280);     // cut inside the first whole chunk...
    std::copy(inj.new_rom.begin() + 0x600, inj.new_rom.begin() + 0x680, two_cut.begin() + 0x600);  // ...and again
    Bytes pages = inj.with_new(0x200, 0x400);         // a power cut kept one page of the writes
    std::copy(inj.new_rom.begin() + SmallAt, inj.new_rom.begin() + SmallAt + SmallSize, pages.begin() + SmallAt);
    Bytes longer = inj.old_rom;
    longer.push_back(0);
    struct Case {
        const char* what;
        Bytes image;
        bool fits;
    };
    const Case cases[] = {
        {"the old image", inj.old_rom, true},
        {"the new image", inj.new_rom, true},
        {"the first region written, the second not", inj.with_new(SmallAt, SmallAt + SmallSize), true},
        {"cut on a chunk's edge", inj.with_new(LargeAt, 0x400), true},
        {"cut inside a chunk", inj.with_new(LargeAt, 0x433), true},
        {"cut one byte before the end", inj.with_new(LargeAt, large_end - 1), true},
        {"whole chunks kept in any order", pages, true},
        {"a byte outside the regions changed", outside_changed, false},
        {"one chunk neither old nor new", one_other, true},
        {"two chunks neither old nor new", two_other, false},
        {"two cut chunks", two_cut, false},
        {"another length", longer, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_fits_rollback(record, c.image.data(), c.image.size()), c.fits) << c.what;
    }
}

}  // namespace
