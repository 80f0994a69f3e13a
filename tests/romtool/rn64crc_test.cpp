// rn64crc_test.cpp - runs the real rn64crc on small ROM images: the worked
// examples, every chip variant, which bytes count, and the errors.

#include "romtool/romtool_support.h"

#include <array>
#include <bit>

using namespace romtool_test;

namespace {

constexpr size_t SummedEnd = 0x101000;

// The first worked example: byte k is (31k + 7) mod 256 behind the header word.
Bytes example_one() {
    Bytes rom(SummedEnd);
    for (size_t k = 0; k < rom.size(); k++) rom[k] = static_cast<uint8_t>((31 * k + 7) & 0xFF);
    put_be32(rom, 0, 0x80371240);
    return rom;
}

// The second: twice as long, zero but for the header word and the words
// (k / 4) * 0x9E3779B1 over the summed megabyte.
Bytes example_two() {
    Bytes rom(2 * SummedEnd, 0);
    put_be32(rom, 0, 0x80371240);
    for (size_t k = 0x1000; k < SummedEnd; k += 4) put_be32(rom, k, static_cast<uint32_t>((k / 4) * 0x9E3779B1u));
    return rom;
}

//-----------------------------------------------------------------------------
// A boot code with a chosen CRC-32
//-----------------------------------------------------------------------------
// The chips are told apart by the boot code's CRC-32, and we have no real
// boot code: the last four bytes of the boot code are chosen so that the
// whole has the CRC of the wanted chip.

std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

uint32_t crc32_bitwise(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int b = 0; b < 8; b++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Sets rom[0xFFC..0xFFF] so that the CRC-32 of 0x40..0xFFF is `want`.
void forge_boot_crc(Bytes& rom, uint32_t want) {
    auto t = crc_table();
    auto index_with_top = [&](uint32_t top) {
        for (uint32_t i = 0; i < 256; i++) {
            if ((t[i] >> 24) == top) return i;
        }
        return 0u;
    };
    // The register after the four bytes is the xor of four table entries,
    // shifted by 0, 8, 16 and 24 bits; their top bytes fix the indexes.
    uint32_t target = ~want;
    std::array<uint32_t, 4> idx{};
    uint32_t rem = target;
    for (int k = 3; k >= 0; k--) {
        int shift = 8 * (3 - k);
        idx[k] = index_with_top((rem >> (24 - shift)) & 0xFF);
        rem ^= t[idx[k]] >> shift;
    }
    uint32_t reg = ~crc32_bitwise(rom.data() + 0x40, 0xFFC - 0x40);
    for (int k = 0; k < 4; k++) {
        rom[0xFFC + k] = static_cast<uint8_t>((reg ^ idx[k]) & 0xFF);
        reg = (reg >> 8) ^ t[idx[k]];
    }
    ASSERT_EQ(crc32_bitwise(rom.data() + 0x40, 0xFC0), want);
}

//-----------------------------------------------------------------------------
// A second, plain computation of the sums, used for the chips that the worked
// examples do not cover; it is first checked against those examples.
//-----------------------------------------------------------------------------

struct Words {
    uint32_t crc1, crc2;
};

Words reference(const Bytes& rom, uint32_t seed, bool boot_code_mix, int variant) {
    uint32_t s = seed, c = seed, x = seed, r = seed, m = seed, a = seed;
    for (size_t i = 0; i < 0x40000; i++) {
        uint32_t d = be32(rom, 0x1000 + 4 * i);
        uint64_t wide = uint64_t{s} + d;
        if (wide >> 32) c++;
        s = static_cast<uint32_t>(wide);
        x ^= d;
        uint32_t rot = std::rotl(d, static_cast<int>(d & 31));
        r += rot;
        m ^= (m < d) ? (s ^ d) : rot;
        a += boot_code_mix ? (be32(rom, 0x750 + 4 * (i % 64)) ^ d) : (r ^ d);
    }
    if (variant == 6103) return {(s ^ c) + x, (r ^ m) + a};
    if (variant == 6106) return {s * c + x, r * m + a};
    return {s ^ c ^ x, r ^ m ^ a};
}

//-----------------------------------------------------------------------------
// Running rn64crc
//-----------------------------------------------------------------------------

class Rn64crcTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path rom_path;

    void SetUp() override { rom_path = scratch.path / "rom.z64"; }

    RunResult rn64crc(const std::vector<std::string>& args) {
        RunOptions opt;
        opt.argv = {RN64CRC_PATH};
        opt.argv.insert(opt.argv.end(), args.begin(), args.end());
        opt.cwd = scratch.path;
        opt.stdin_dev_null = true;
        return run_program(opt);
    }

    // Writes the image, lets rn64crc update it and returns the new words;
    // every other byte must stay.
    Words update(const Bytes& rom) {
        write_file(rom_path, rom);
        RunResult r = rn64crc({rom_path.string(), "-u"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Bytes after = read_file(rom_path);
        EXPECT_EQ(after.size(), rom.size());
        Bytes expected = rom;
        if (after.size() == rom.size()) {
            for (size_t i = 0x10; i < 0x18; i++) expected[i] = after[i];
        }
        EXPECT_TRUE(after == expected) << "bytes outside the two words changed";
        return {be32(after, 0x10), be32(after, 0x14)};
    }
};

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

TEST_F(Rn64crcTest, WorkedExamplesCheckThenUpdateThenAgree) {
    struct Case {
        const char* name;
        Bytes rom;
        uint32_t crc1, crc2;
    };
    const Case cases[] = {
        {"example one", example_one(), 0xDD10FA38, 0x7B639060},
        {"example two", example_two(), 0x69EAF437, 0x48E6DCE5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(rom_path, c.rom);
        RunResult check = rn64crc({rom_path.string()});
        EXPECT_EQ(check.exit_code, 1);
        EXPECT_EQ(check.out, "Chip: CIC-NUS-6105\nCRC1: computed " + hex(c.crc1) + ", stored " + hex(be32(c.rom, 0x10)) +
                                 "\nCRC2: computed " + hex(c.crc2) + ", stored " + hex(be32(c.rom, 0x14)) +
                                 "\nThe checksums differ.\n");
        Words w = update(c.rom);
        EXPECT_EQ(w.crc1, c.crc1);
        EXPECT_EQ(w.crc2, c.crc2);
        RunResult again = rn64crc({rom_path.string()});
        EXPECT_EQ(again.exit_code, 0);
        EXPECT_NE(again.out.find("The checksums are correct."), std::string::npos);
    }
}

TEST_F(Rn64crcTest, TheSecondComputationReproducesTheWorkedExamples) {
    Bytes one = example_one();
    Words w = reference(one, 0xDF26F436, true, 6105);
    EXPECT_EQ(w.crc1, 0xDD10FA38u);
    EXPECT_EQ(w.crc2, 0x7B639060u);
    Bytes two = example_two();
    w = reference(two, 0xF8CA4DDC, false, 6102);
    EXPECT_EQ(w.crc1, 0x874E4DDEu);
    EXPECT_EQ(w.crc2, 0x3F1E2BCAu);
}

TEST_F(Rn64crcTest, EachChipIsRecognisedAndComputedItsOwnWay) {
    struct Case {
        const char* chip;
        uint32_t boot_crc;
        uint32_t seed;
        int variant;
    };
    const Case cases[] = {
        {"6101", 0x6170A4A1, 0xF8CA4DDC, 6101}, {"6102", 0x90BB6CB5, 0xF8CA4DDC, 6102},
        {"7102", 0x009E9EA3, 0xF8CA4DDC, 7102}, {"6103", 0x0B050EE0, 0xA3886759, 6103},
        {"6105", 0x98BC2C86, 0xDF26F436, 6105}, {"6106", 0xACC8580A, 0x1FEA617A, 6106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        Bytes rom = example_two();
        // A boot code that is not all zero, so 6105's mixed-in words count.
        Bytes boot = pattern(0xFBC, 90);
        std::copy(boot.begin(), boot.end(), rom.begin() + 0x40);
        forge_boot_crc(rom, c.boot_crc);
        write_file(rom_path, rom);
        RunResult check = rn64crc({rom_path.string()});
        EXPECT_EQ(check.out.rfind(std::string("Chip: CIC-NUS-") + c.chip + "\n", 0), 0u) << check.out;
        Words want = reference(rom, c.seed, c.variant == 6105, c.variant);
        Words got = update(rom);
        EXPECT_EQ(got.crc1, want.crc1);
        EXPECT_EQ(got.crc2, want.crc2);
    }
    // 6101, 6102 and 7102 share the computation the example gives for 6102.
    Bytes rom = example_two();
    forge_boot_crc(rom, 0x009E9EA3);
    Words w = update(rom);
    EXPECT_EQ(w.crc1, 0x874E4DDEu);
    EXPECT_EQ(w.crc2, 0x3F1E2BCAu);
    // The forged bytes lie outside 6105's mixed-in words: a recognised 6105
    // gives the example's numbers too.
    rom = example_two();
    forge_boot_crc(rom, 0x98BC2C86);
    w = update(rom);
    EXPECT_EQ(w.crc1, 0x69EAF437u);
    EXPECT_EQ(w.crc2, 0x48E6DCE5u);
}

TEST_F(Rn64crcTest, OnlyTheSummedBytesAndTheMixedBootCodeCount) {
    const Bytes base = example_two();
    const Words original = {0x69EAF437, 0x48E6DCE5};
    struct Case {
        size_t offset;
        bool counts;
    };
    const Case cases[] = {
        {0x1000, true},        {0x1003, true},     {0x80001, true},   {0x100FFF, true},
        {0x750, true},         {0x84F, true},      // 6105 mixes these boot code words in
        {0x4, false},          {0x20, false},      {0x3F, false},     {0x900, false},
        {0x74F, false},        {0x850, false},     {0x101000, false}, {2 * SummedEnd - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes rom = base;
        rom[c.offset] ^= 0x01;
        Words w = update(rom);
        if (c.counts) {
            EXPECT_TRUE(w.crc1 != original.crc1 || w.crc2 != original.crc2);
        } else {
            EXPECT_EQ(w.crc1, original.crc1);
            EXPECT_EQ(w.crc2, original.crc2);
        }
    }
}

TEST_F(Rn64crcTest, ErrorsPrintOneLineExitTwoAndLeaveTheFile) {
    struct Case {
        const char* name;
        Bytes rom;  // empty: no file at all
    };
    Bytes short_rom = example_one();
    short_rom.resize(SummedEnd - 1);
    Bytes swapped = example_one();
    swapped[0] = 0x37;
    swapped[1] = 0x80;
    Bytes little = example_one();
    little[0] = 0x40;
    little[3] = 0x80;
    const Case cases[] = {
        {"missing file", {}},
        {"one byte too short", short_rom},
        {"a single byte", Bytes{0x80}},
        {"byte-swapped", swapped},
        {"little-endian", little},
    };
    for (const Case& c : cases) {
        for (bool with_update : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with_update ? " -u" : ""));
            fs::remove(rom_path);
            if (!c.rom.empty()) write_file(rom_path, c.rom);
            std::vector<std::string> args = {rom_path.string()};
            if (with_update) args.push_back("-u");
            RunResult r = rn64crc(args);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind("rn64crc: " + rom_path.string() + ": ", 0), 0u) << r.err;
            if (c.rom.empty()) {
                EXPECT_FALSE(fs::exists(rom_path));
            } else {
                EXPECT_TRUE(read_file(rom_path) == c.rom);
            }
        }
    }
}

TEST_F(Rn64crcTest, ReadOnlyRomIsAnErrorForUpdate) {
    SKIP_IF_NO_UNPRIVILEGED_RUN();
    Bytes rom = example_one();
    write_file(rom_path, rom);
    chmod(rom_path.c_str(), 0444);
    RunOptions opt;
    opt.argv = unprivileged({RN64CRC_PATH, rom_path.string(), "-u"});
    opt.stdin_dev_null = true;
    RunResult r = run_program(opt);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "rn64crc: " + rom_path.string() + ": Permission denied\n");
    EXPECT_TRUE(read_file(rom_path) == rom);
}

// gen_sample's ROM, the one the README's first ten minutes start from,
// carries its true header words: rn64crc agrees with it as written, and the
// words are those of the plain computation here (6105, the chip of a boot
// code that is filler). Two seeds and two sizes, so no stored pair of words
// could pass.
TEST_F(Rn64crcTest, TheSampleRomCarriesItsTrueChecksums) {
    struct Case {
        const char* seed;
        const char* size;
    };
    const Case cases[] = {{"0x1A6D0C5D", "16777216"}, {"7", "33554432"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("seed ") + c.seed + ", size " + c.size);
        RunOptions gen;
        gen.argv = {GEN_SAMPLE_PATH, "--entries", "40", "--seed", c.seed, "--out", (scratch.path / "set").string(),
                    "--rom", rom_path.string(), "--rom-size", c.size};
        gen.stdin_dev_null = true;
        RunResult g = run_program(gen);
        ASSERT_EQ(g.exit_code, 0) << g.err;
        Bytes rom = read_file(rom_path);
        const Words want = reference(rom, 0xDF26F436, true, 6105);
        EXPECT_EQ(be32(rom, 0x10), want.crc1);
        EXPECT_EQ(be32(rom, 0x14), want.crc2);
        RunResult check = rn64crc({rom_path.string()});
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_NE(check.out.find("Chip: CIC-NUS-6105\n"), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("The checksums are correct."), std::string::npos) << check.out;
    }
}

TEST_F(Rn64crcTest, ArgumentForms) {
    // A ROM named like the option is still the ROM when it comes first.
    Bytes rom = example_two();
    write_file(scratch.path / "-u", rom);
    RunResult r = rn64crc({"-u", "-u"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(be32(read_file(scratch.path / "-u"), 0x10), 0x69EAF437u);
    // The option first works too.
    write_file(rom_path, rom);
    r = rn64crc({"-u", rom_path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(be32(read_file(rom_path), 0x14), 0x48E6DCE5u);

    RunResult help = rn64crc({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: rn64crc ROM [-u]\n", 0), 0u);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a", "-u", "c"}}) {
        RunResult u = rn64crc(bad);
        EXPECT_EQ(u.exit_code, 2);
        EXPECT_EQ(u.err.rfind("usage: rn64crc ROM [-u]\n", 0), 0u);
    }
}

}  // namespace
