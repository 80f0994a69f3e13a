// inktool_patch_test.cpp - the real inktool's patch, apply and patch-info on
// small ROM images.
//
// The patches inktool writes are read here by a BPS reader of the test's
// own, written from the format's public description; the patches inktool
// applies are written here by the test's own writer, with only the simple
// actions and with copies that overlap their own output. Every refusal is
// checked for its line, its exit code and for writing nothing.

#include "romtool/romtool_support.h"

#include <algorithm>
#include <optional>
#include <random>

using namespace romtool_test;

namespace {

// Each inktool run gets this many milliseconds through RunOptions::deadline_ms, and the fixture
// fails the test when a run is killed at it.
constexpr int Deadline = 20000;
// 256 KiB is the size of every base image: keep_size edits trim or pad back to it, and the
// wrong-ROM line expects it in decimal.
constexpr size_t RomSize = 256 * 1024;

//-----------------------------------------------------------------------------
// The test's own BPS: CRC-32 bit by bit, numbers, a writer and a reader
//-----------------------------------------------------------------------------

uint32_t crc32_bits(const Bytes& b, size_t count) {
    // Computes the reflected CRC-32 one bit at a time over the first `count` bytes. The register
    // starts all ones and each byte is XORed in. On each of eight shifts, 0u - (reg & 1) is either
    // zero or all ones, so the polynomial is XORed in only when the bit shifted out was 1. The
    // result is inverted at the end. `count` lets the reader check a patch without its last four
    // bytes.
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) {
        reg ^= b[i];
        for (int k = 0; k < 8; k++) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
    }
    return ~reg;
}
// Whole-buffer form, used for sources, targets and built patches.
uint32_t crc32_bits(const Bytes& b) { return crc32_bits(b, b.size()); }

// Appends n in BPS's variable-length form, seven bits per byte with the low group first. The high
// bit is set only on the last byte, and 1 is subtracted after each earlier byte, so every value
// has one encoding. Example: 127 gives 0xFF. 128 gives 0x00, because 128 & 0x7F is 0 and n becomes
// 1, less 1 is 0; that 0 is then written as 0x80.
void number(Bytes& out, uint64_t n) {
    for (;;) {
        uint8_t x = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        n -= 1;
    }
}

// Appends v least significant byte first, the order of the three checksums that end a patch.
void le32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A patch around hand-made actions, with every checksum right unless told.
struct HandPatch {
    uint64_t source_size = 0;
    uint64_t target_size = 0;
    std::string metadata;
    // Already encoded actions, as action() and step() write them, placed between the metadata and
    // the checksums.
    Bytes actions;
    // Stored as given, so a case can record a wrong CRC on purpose.
    uint32_t source_crc = 0;
    uint32_t target_crc = 0;
};

// Lays out the magic, the three sizes as numbers, the metadata bytes, the actions, the source CRC
// and the target CRC.
Bytes build(const HandPatch& h) {
    Bytes p = {'B', 'P', 'S', '1'};
    number(p, h.source_size);
    number(p, h.target_size);
    number(p, h.metadata.size());
    p.insert(p.end(), h.metadata.begin(), h.metadata.end());
    p.insert(p.end(), h.actions.begin(), h.actions.end());
    le32(p, h.source_crc);
    le32(p, h.target_crc);
    // Computed over every byte appended so far, so it must be appended last; any later change to
    // the patch breaks it.
    le32(p, crc32_bits(p));
    return p;
}

// The head packs length-1 above two kind bits: 0 SourceRead, 1 TargetRead, 2 SourceCopy, 3
// TargetCopy, as reference_apply reads them. Example: kind 3 with length 297 gives 296 << 2 | 3 =
// 1187. A length of 0 would wrap, so lengths start at 1.
void action(Bytes& a, int kind, uint64_t length) { number(a, ((length - 1) << 2) | static_cast<uint64_t>(kind)); }
// A copy's offset moves the cursor of its own kind relative to where it stands: the magnitude is
// shifted left one bit, with the sign in the low bit, so -1 is written as 3 and +5 as 10.
void step(Bytes& a, int64_t by) { number(a, by < 0 ? (static_cast<uint64_t>(-by) << 1) | 1 : static_cast<uint64_t>(by) << 1); }

// The reader: nothing from the product, every bound checked; nullopt for
// anything wrong.
struct Number {
    const Bytes& p;
    size_t at;
    // First byte the reader may not touch; reference_apply sets it to the footer's start.
    size_t end;
    // Stays false once set, and callers check it after each read.
    bool ok = true;
    // Undoes number(). Each byte adds its seven bits times shift, and each byte that does not end
    // the number also adds the next shift, which restores the writer's subtraction. A number still
    // open at `end` or after ten bytes clears ok and gives 0. Example: 0x00 then 0x80 gives 0,
    // then 128 after the first byte, and stays 128 after the second.
    uint64_t next() {
        uint64_t data = 0, shift = 1;
        for (int i = 0; i < 10; i++) {
            if (at >= end) break;
            uint8_t x = p[at++];
            data += (x & 0x7F) * shift;
            if (x & 0x80) return data;
            shift <<= 7;
            data += shift;
        }
        ok = false;
        return 0;
    }
};

// Applies a patch with the test's own reader and returns nullopt on any failed bound or checksum.
// A match therefore shows that inktool's patch keeps the format, and not only that inktool can
// read its own output.
std::optional<Bytes> reference_apply(const Bytes& patch, const Bytes& source) {
    // 19 bytes is the least a patch can hold: four of magic, three one-byte numbers and the
    // twelve-byte footer.
    if (patch.size() < 19 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") return std::nullopt;
    auto word = [&](size_t at) {
        return uint32_t{patch[at]} | uint32_t{patch[at + 1]} << 8 | uint32_t{patch[at + 2]} << 16 |
               uint32_t{patch[at + 3]} << 24;
    };
    // The footer holds the source CRC, the target CRC and the patch's own CRC, and the actions
    // stop where it begins.
    const size_t end = patch.size() - 12;
    if (crc32_bits(patch, patch.size() - 4) != word(patch.size() - 4)) return std::nullopt;
    Number r{patch, 4, end};
    const uint64_t ssize = r.next(), tsize = r.next(), msize = r.next();
    // msize is checked against what is left before the footer, so skipping the metadata cannot
    // pass `end`. Target sizes above 1 GiB are refused before anything is appended.
    if (!r.ok || msize > end - r.at || ssize != source.size() || tsize > (1u << 30)) return std::nullopt;
    if (crc32_bits(source) != word(end)) return std::nullopt;
    r.at += msize;
    Bytes t;
    uint64_t src_rel = 0, tgt_rel = 0;
    while (r.at < end) {
        const uint64_t head = r.next();
        const uint64_t len = (head >> 2) + 1;
        // t never grows past tsize, so the subtraction cannot wrap; an action that would overfill
        // the target is refused here.
        if (!r.ok || len > tsize - t.size()) return std::nullopt;
        switch (head & 3) {
        // SourceRead copies from the source at the same offset the target has reached.
        case 0:
            if (t.size() + len > source.size()) return std::nullopt;
            t.insert(t.end(), source.begin() + t.size(), source.begin() + t.size() + len);
            break;
        // TargetRead takes len literal bytes from the patch itself, and they must lie before the
        // footer.
        case 1:
            if (len > end - r.at) return std::nullopt;
            t.insert(t.end(), patch.begin() + r.at, patch.begin() + r.at + len);
            r.at += len;
            break;
        // SourceCopy and TargetCopy each keep their own cursor. The signed step moves that cursor,
        // which must not go below zero.
        default: {
            const uint64_t d = r.next();
            if (!r.ok) return std::nullopt;
            uint64_t& rel = (head & 3) == 2 ? src_rel : tgt_rel;
            const int64_t moved = static_cast<int64_t>(rel) + ((d & 1) ? -1 : 1) * static_cast<int64_t>(d >> 1);
            if (moved < 0) return std::nullopt;
            rel = static_cast<uint64_t>(moved);
            // Bytes are copied one at a time, so a TargetCopy can read bytes that this same action
            // has just appended. From offset 0, with one byte written, it repeats that byte len
            // times.
            for (uint64_t i = 0; i < len; i++) {
                if ((head & 3) == 2) {
                    if (rel >= source.size()) return std::nullopt;
                    t.push_back(source[rel++]);
                } else {
                    if (rel >= t.size()) return std::nullopt;
                    t.push_back(t[rel++]);
                }
            }
        }
        }
    }
    // The result must have exactly the recorded size and the recorded target CRC.
    if (t.size() != tsize || crc32_bits(t) != word(end + 4)) return std::nullopt;
    return t;
}

//-----------------------------------------------------------------------------
// ROM pairs
//-----------------------------------------------------------------------------

// A big-endian image: the first word, then bytes that repeat nowhere, with
// a stretch of zeros and one of 0xFF as dumps have.
Bytes base_rom() {
    Bytes rom = pattern(RomSize, 27);
    // Its first byte 0x80 is the byte inktool's image check looks for, as the notes.txt refusal
    // further down shows.
    rom[0] = 0x80, rom[1] = 0x37, rom[2] = 0x12, rom[3] = 0x40;
    // The zero and 0xFF stretches lie past 0x30000, clear of the edits at 0x10000 and 0x12345 in
    // rom_pairs.
    std::fill(rom.begin() + 0x30000, rom.begin() + 0x34000, 0x00);
    std::fill(rom.begin() + 0x38000, rom.begin() + 0x39000, 0xFF);
    return rom;
}

// With keep_size the image is cut back to RomSize, which drops as many bytes from the end as were
// inserted; without it the image grows. `at` may equal the size, which appends.
Bytes with_inserted(Bytes rom, size_t at, const Bytes& bytes, bool keep_size) {
    rom.insert(rom.begin() + static_cast<ptrdiff_t>(at), bytes.begin(), bytes.end());
    if (keep_size) rom.resize(RomSize);
    return rom;
}

// With keep_size the end is padded back to RomSize with zeros, so erasing 20 bytes leaves 20 zero
// bytes at the end.
Bytes with_erased(Bytes rom, size_t at, size_t count, bool keep_size) {
    rom.erase(rom.begin() + static_cast<ptrdiff_t>(at), rom.begin() + static_cast<ptrdiff_t>(at + count));
    if (keep_size) rom.resize(RomSize, 0);
    return rom;
}

// Forty edits, each an overwrite, insertion or erasure of 1 to 40 bytes, all drawn from the seeded
// mt19937, so a seed always gives the same image.
Bytes random_edits(Bytes rom, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 40; i++) {
        // Offsets start at 4, so the first word survives, and end 61 bytes before the end, so an
        // overwrite of up to 40 bytes stays inside. The size is read again after each insert or
        // erase.
        const size_t at = 4 + rng() % (rom.size() - 64);
        const size_t n = 1 + rng() % 40;
        switch (rng() % 3) {
        case 0:
            for (size_t k = 0; k < n; k++) rom[at + k] = static_cast<uint8_t>(rng());
            break;
        case 1: rom = with_inserted(rom, at, pattern(n, rng()), false); break;
        default: rom = with_erased(rom, at, n, false); break;
        }
    }
    return rom;
}

struct Pair {
    const char* name;
    Bytes modified;
    // Checked with EXPECT_LE against the size of inktool's patch.
    size_t largest_patch;  // what a writer with copies stays under
};

// Each bound leaves room for the header and footer plus whatever must be stored. "ROM made longer"
// adds 0x1000 new bytes that can only be carried literally, hence its bound of 0x1000 + 80.
std::vector<Pair> rom_pairs() {
    const Bytes rom = base_rom();
    Bytes one_byte = rom;
    one_byte[0x12345] ^= 0x5A;
    const Bytes message = pattern(12, 99);
    return {
        {"identical", rom, 40},
        {"one byte changed", one_byte, 60},
        {"message grown, data shifted", with_inserted(rom, 0x10000, message, true), 120},
        {"data shrunk, zeros at the end", with_erased(rom, 0x10000, 20, true), 120},
        {"ROM made longer", with_inserted(rom, RomSize, pattern(0x1000, 5), false), 0x1000 + 80},
        {"ROM made shorter", Bytes(rom.begin(), rom.begin() + RomSize / 2), 60},
        {"random edits at random places", random_edits(rom, 7), 4000},
        {"random edits, another seed", random_edits(rom, 8), 4000},
    };
}

// Gives each test a fresh scratch folder and helpers that run inktool and inspect the folder.
class InktoolPatchTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path dir;

    void SetUp() override { dir = scratch.path; }

    // Runs inktool in the scratch folder with standard input from /dev/null and under the
    // deadline. The result comes back even on a nonzero exit, so tests can check codes and
    // messages.
    RunResult inktool(const std::vector<std::string>& args) {
        RunOptions opt;
        opt.argv = {INKTOOL_PATH};
        opt.argv.insert(opt.argv.end(), args.begin(), args.end());
        opt.cwd = dir;
        opt.stdin_dev_null = true;
        opt.deadline_ms = Deadline;
        RunResult r = run_program(opt);
        EXPECT_FALSE(r.killed_at_deadline);
        return r;
    }

    // Writes the bytes under `name` in the folder and returns the full path.
    std::string put(const char* name, const Bytes& bytes) {
        write_file(dir / name, bytes);
        return (dir / name).string();
    }

    // Sorted names, compared whole to show that a run left nothing extra behind.
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

//-----------------------------------------------------------------------------
// Round trips
//-----------------------------------------------------------------------------

TEST_F(InktoolPatchTest, PatchThenApplyGivesTheModifiedRomOnEveryPair) {
    const Bytes original = base_rom();
    put("original.z64", original);
    for (const Pair& pair : rom_pairs()) {
        SCOPED_TRACE(pair.name);
        // Both outputs are removed each round because neither run passes --force, and an existing
        // output is refused with exit code 2.
        fs::remove(dir / "game.bps");
        fs::remove(dir / "out.z64");
        put("modified.z64", pair.modified);
        RunResult made = inktool({"patch", "original.z64", "modified.z64", "-o", "game.bps"});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const Bytes patch = read_file(dir / "game.bps");
        // Data that moved must come out as copies; storing it literally breaks the per-pair bound.
        EXPECT_LE(patch.size(), pair.largest_patch) << "data that moved was stored, not copied";

        // Our own reader gives the same bytes.
        const std::optional<Bytes> by_reference = reference_apply(patch, original);
        // nullopt means the patch is malformed, or its checksums fail, under the test's own
        // reader.
        ASSERT_TRUE(by_reference.has_value()) << "the patch breaks the format";
        EXPECT_TRUE(*by_reference == pair.modified);

        RunResult applied = inktool({"apply", "game.bps", "original.z64", "-o", "out.z64"});
        ASSERT_EQ(applied.exit_code, 0) << applied.err;
        EXPECT_TRUE(read_file(dir / "out.z64") == pair.modified);
        // apply reports success on standard output.
        EXPECT_NE(applied.out.find("out.z64 written"), std::string::npos) << applied.out;
    }
}

// Data that repeats in what is new and nowhere in the source is copied from
// the target itself; a run longer than its period overlaps its own output.
TEST_F(InktoolPatchTest, NewRepeatedDataIsCopiedFromTheTargetWritten) {
    const Bytes original = base_rom();
    Bytes modified = original;
    const Bytes motif = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03};
    // The 7-byte motif repeated over 0x4000 bytes occurs nowhere in the source. Only a TargetCopy
    // that overlaps its own output keeps the patch under 200 bytes.
    for (size_t i = 0; i < 0x4000; i++) modified[0x20000 + i] = motif[i % motif.size()];
    put("original.z64", original);
    put("modified.z64", modified);
    ASSERT_EQ(inktool({"patch", "original.z64", "modified.z64", "-o", "game.bps"}).exit_code, 0);
    const Bytes patch = read_file(dir / "game.bps");
    EXPECT_LT(patch.size(), 200u);
    const std::optional<Bytes> by_reference = reference_apply(patch, original);
    ASSERT_TRUE(by_reference.has_value());
    EXPECT_TRUE(*by_reference == modified);
    RunResult info = inktool({"patch-info", "game.bps"});
    // "0 TargetCopy" missing from patch-info's counts means at least one TargetCopy was written.
    EXPECT_EQ(info.out.find("0 TargetCopy"), std::string::npos) << info.out;
}

//-----------------------------------------------------------------------------
// Patches written by the test
//-----------------------------------------------------------------------------

TEST_F(InktoolPatchTest, AppliesPatchesWrittenWithOnlyTheSimpleActionsAndWithOverlappingCopies) {
    const Bytes source = base_rom();
    struct Case {
        const char* name;
        Bytes target;
        Bytes actions;
    };
    std::vector<Case> cases;
    {
        // SourceRead and TargetRead only: a linear patch.
        Case c{"SourceRead and TargetRead only", source, {}};
        const Bytes literal = {1, 2, 3, 4, 5};
        std::copy(literal.begin(), literal.end(), c.target.begin() + 1000);
        // 1000 source bytes, then 5 literal bytes, then the rest: 1000 + 5 + (RomSize - 1005) =
        // RomSize.
        action(c.actions, 0, 1000);
        action(c.actions, 1, literal.size());
        c.actions.insert(c.actions.end(), literal.begin(), literal.end());
        action(c.actions, 0, RomSize - 1005);
        cases.push_back(c);
    }
    {
        // One literal byte, then TargetCopy from one byte back: a run of it.
        Case c{"TargetCopy one byte back, overlapping", Bytes(RomSize, 0xA5), {}};
        action(c.actions, 1, 1);
        c.actions.push_back(0xA5);
        // With its cursor at 0, each byte this TargetCopy writes is read back as the next one,
        // giving RomSize bytes of 0xA5.
        action(c.actions, 3, RomSize - 1);
        step(c.actions, 0);
        cases.push_back(c);
    }
    {
        // Three bytes of the source, then TargetCopy of their period past
        // its own end, then a SourceCopy back to the source's start and a
        // TargetCopy that steps backwards.
        Case c{"TargetCopy with a period of three, then copies backwards", {}, {}};
        for (size_t i = 0; i < 300; i++) c.target.push_back(source[i % 3]);
        c.target.insert(c.target.end(), source.begin(), source.begin() + 50);
        c.target.insert(c.target.end(), c.target.begin() + 10, c.target.begin() + 30);
        action(c.actions, 0, 3);
        // The cursor starts at 0, three bytes behind the write position, so 297 bytes extend the
        // period-three run to 300 bytes and leave the cursor at 297.
        action(c.actions, 3, 297);
        step(c.actions, 0);
        // SourceCopy's own cursor is still 0, so this appends the source's first 50 bytes.
        action(c.actions, 2, 50);
        step(c.actions, 0);
        action(c.actions, 3, 20);
        step(c.actions, 10 - 297);  // the target cursor stands at 297
        cases.push_back(c);
    }
    put("rom.z64", source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "out.z64");
        // Both CRCs come from the real source and target, so the patch is right, and the metadata
        // block is not empty.
        HandPatch h{source.size(), c.target.size(), "made by hand", c.actions, crc32_bits(source), crc32_bits(c.target)};
        const Bytes patch = build(h);
        // The hand-made patch is checked by the test's own reader first, so a failure further down
        // belongs to inktool and not to the actions.
        ASSERT_TRUE(reference_apply(patch, source) == c.target) << "the test's own patch is wrong";
        put("hand.bps", patch);
        RunResult r = inktool({"apply", "hand.bps", "rom.z64", "-o", "out.z64"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(dir / "out.z64") == c.target);
    }
}

//-----------------------------------------------------------------------------
// Refusals
//-----------------------------------------------------------------------------

TEST_F(InktoolPatchTest, BadPatchesAndWrongRomsAreRefusedWithTheirLineAndNothingWritten) {
    const Bytes source = base_rom();
    Bytes target = source;
    target[0x100] ^= 1;
    const uint32_t scrc = crc32_bits(source), tcrc = crc32_bits(target);
    // Builds a patch with empty metadata and the right source CRC. Only the actions, the target
    // size and the target CRC vary between cases.
    const auto hand = [&](Bytes actions, uint64_t tsize, uint32_t target_crc) {
        return build({source.size(), tsize, "", std::move(actions), scrc, target_crc});
    };
    Bytes good_actions;
    // SourceRead up to 0x100, the one changed byte as a literal, then SourceRead of the rest.
    action(good_actions, 0, 0x100);
    action(good_actions, 1, 1);
    good_actions.push_back(target[0x100]);
    action(good_actions, 0, RomSize - 0x101);
    const Bytes good = hand(good_actions, RomSize, tcrc);
    ASSERT_TRUE(reference_apply(good, source) == target);

    Bytes flipped = good;
    // Byte 10 lies before the footer, so the patch's own CRC no longer matches.
    flipped[10] ^= 0x40;
    Bytes past_target;
    // A single SourceRead one byte longer than the recorded target size.
    action(past_target, 0, RomSize + 1);
    Bytes short_target;
    // Ends one byte short of the recorded size.
    action(short_target, 0, RomSize - 1);
    Bytes literal_past_end;
    // A TargetRead of 100 bytes with nothing after its head, so it would read into the footer.
    action(literal_past_end, 1, 100);
    Bytes source_read_past;
    // With a target size of RomSize + 8, this length fits the target but not the source.
    action(source_read_past, 0, RomSize + 1);
    Bytes copy_before_start;
    action(copy_before_start, 2, 10);
    // A step of -1 from a cursor at 0 lands before the source.
    step(copy_before_start, -1);
    Bytes copy_past_source;
    action(copy_past_source, 2, 10);
    // The cursor lands 5 bytes before the source's end, and 10 bytes are asked for.
    step(copy_past_source, RomSize - 5);
    Bytes copy_unwritten;
    action(copy_unwritten, 1, 1);
    copy_unwritten.push_back(0);
    action(copy_unwritten, 3, 10);
    // After one literal byte, the TargetCopy cursor moves to 1, the very byte it would be writing.
    step(copy_unwritten, 1);
    // Twelve bytes without the high bit form a number that never ends, and the reader gives up
    // after ten.
    Bytes number_too_long(12, 0x00);

    // ROMs to refuse: the same image in the two other byte orders, and a copy with one bit flipped
    // at 0x200, so that only the CRC differs.
    Bytes little = little_endian(source);
    Bytes swapped = byte_swapped(source);
    Bytes other = source;
    other[0x200] ^= 1;

    struct Case {
        const char* name;
        Bytes patch;
        Bytes rom;
        int exit_code;
        std::string line;
    };
    // inktool's wrong-ROM line up to "yours is ", with the expected CRC as eight uppercase hex
    // digits and the size in decimal. The lambda is called at once, and the ROM's own CRC that
    // follows is checked after the loop.
    const std::string source_line = "this patch is for a ROM with CRC-32 " + [&] {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", scrc);
        return std::string(b);
    }() + " (" + std::to_string(RomSize) + " bytes); yours is ";
    // Exit codes by kind: 16 for a bad patch, 17 for a ROM of the wrong CRC or size, 11 for
    // another byte order, and 18 when the ROM given is the patch's own target.
    const std::vector<Case> cases = {
        {"not a patch", Bytes(40, 'x'), source, 16, "is not a BPS patch"},
        {"too short for a patch", Bytes{'B', 'P', 'S', '1', 0x80, 0x80, 0x80}, source, 16, "is not a BPS patch"},
        {"a byte changed", flipped, source, 16, "its own CRC-32 does not match"},
        {"cut short", Bytes(good.begin(), good.end() - 1), source, 16, "its own CRC-32 does not match"},
        {"writes past the target's size", hand(past_target, RomSize, tcrc), source, 16, "is damaged"},
        {"ends before the target is whole", hand(short_target, RomSize, tcrc), source, 16, "is damaged"},
        {"literal past the patch's end", hand(literal_past_end, 100, tcrc), source, 16, "is damaged"},
        {"SourceRead past the source", hand(source_read_past, RomSize + 8, tcrc), source, 16, "is damaged"},
        {"SourceCopy before the source's start", hand(copy_before_start, 10, tcrc), source, 16, "is damaged"},
        {"SourceCopy past the source's end", hand(copy_past_source, 10, tcrc), source, 16, "is damaged"},
        {"TargetCopy of bytes not written yet", hand(copy_unwritten, 11, tcrc), source, 16, "is damaged"},
        {"a number without its last byte", hand(number_too_long, 10, tcrc), source, 16, "is damaged"},
        {"result of the wrong CRC-32", hand(good_actions, RomSize, tcrc ^ 1), source, 16,
         "its result does not have the CRC-32 it records"},
        {"another ROM of the same size", good, other, 17, source_line},
        {"a ROM of another size", good, Bytes(source.begin(), source.end() - 4), 17, source_line},
        {"byte-swapped ROM", good, swapped, 11, "is a byte-swapped ROM image (.v64)"},
        {"little-endian ROM", good, little, 11, "is a little-endian ROM image (.n64)"},
        {"ROM already patched", good, target, 18, "is already patched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("rom.z64", c.rom);
        put("game.bps", c.patch);
        RunResult r = inktool({"apply", "game.bps", "rom.z64", "-o", "out.z64"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Each refusal is exactly one line on standard error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Only the two inputs remain, so neither out.z64 nor any other file was left.
        EXPECT_EQ(names(), (std::vector<std::string>{"game.bps", "rom.z64"})) << "something was written";
    }
    // The wrong ROM's own CRC-32 and the hint for a converted image.
    put("rom.z64", other);
    // game.bps still holds `good` from the last case, so only the ROM is wrong here.
    RunResult wrong = inktool({"apply", "game.bps", "rom.z64", "-o", "out.z64"});
    char yours[16];
    std::snprintf(yours, sizeof yours, "%08X", crc32_bits(other));
    EXPECT_NE(wrong.err.find(source_line + yours), std::string::npos) << wrong.err;
    put("rom.z64", swapped);
    // The byte-swapped refusal also points to the to-z64 command.
    EXPECT_NE(inktool({"apply", "game.bps", "rom.z64", "-o", "out.z64"}).err.find("inktool to-z64"), std::string::npos);
}

TEST_F(InktoolPatchTest, AnExistingOutputIsReplacedOnlyWithForce) {
    const Bytes source = base_rom();
    Bytes target = source;
    target[7] = 0;
    put("a.z64", source);
    put("b.z64", target);
    put("game.bps", {'o', 'l', 'd'});
    put("out.z64", {'k', 'e', 'e', 'p'});
    RunResult r = inktool({"patch", "a.z64", "b.z64", "-o", "game.bps"});
    // Without --force the run exits with code 2 and leaves the existing file as it was.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("game.bps exists already; --force replaces it"), std::string::npos) << r.err;
    EXPECT_EQ(text_of(read_file(dir / "game.bps")), "old");
    ASSERT_EQ(inktool({"patch", "a.z64", "b.z64", "-o", "game.bps", "--force"}).exit_code, 0);

    r = inktool({"apply", "game.bps", "a.z64", "-o", "out.z64"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(text_of(read_file(dir / "out.z64")), "keep");
    // The ROM itself may be the output, with --force.
    r = inktool({"apply", "game.bps", "a.z64", "-o", "a.z64", "--force"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_file(dir / "a.z64") == target);
    // out.z64 still holds "keep", and the in-place write added no other file.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.z64", "b.z64", "game.bps", "out.z64"}));
}

TEST_F(InktoolPatchTest, PatchTakesOnlyBigEndianImagesUnlessAnyFile) {
    const Bytes rom = base_rom();
    put("good.z64", rom);
    put("swapped.v64", byte_swapped(rom));
    put("little.n64", little_endian(rom));
    put("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    put("empty", {});
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string line;
    };
    // Exit codes: 11 for another byte order, 13 for a file that is not an image, 1 for a file that
    // cannot be read.
    const std::vector<Case> cases = {
        {{"swapped.v64", "good.z64"}, 11, "swapped.v64 is a byte-swapped ROM image (.v64); patches are made between "
                                          "big-endian (.z64) images: convert it first with inktool to-z64"},
        {{"good.z64", "little.n64"}, 11, "little.n64 is a little-endian ROM image (.n64)"},
        {{"notes.txt", "good.z64"}, 13, "notes.txt is not an N64 ROM image (its first byte is 0x68, not 0x80)"},
        {{"good.z64", "empty"}, 13, "empty is not an N64 ROM image (it is empty)"},
        {{"good.z64", "missing.z64"}, 1, "cannot read missing.z64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunResult r = inktool({"patch", c.args[0], c.args[1], "-o", "x.bps"});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // No refusal creates the patch file.
        EXPECT_FALSE(fs::exists(dir / "x.bps"));
    }
    // Any two files with --any-file, and the patch carries them exactly.
    RunResult r = inktool({"patch", "notes.txt", "swapped.v64", "-o", "x.bps", "--any-file"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The patch's source is exactly the five text bytes, so the reference reader applies it to
    // them.
    EXPECT_TRUE(reference_apply(read_file(dir / "x.bps"), {'h', 'e', 'l', 'l', 'o'}) == byte_swapped(rom));
}

TEST_F(InktoolPatchTest, PatchInfoShowsSizesChecksumsMetadataAndActions) {
    const Bytes source = base_rom();
    put("a.z64", source);
    Bytes target = source;
    target[0x100] = 0x42;
    // The target changes one byte at 0x100 and gains three bytes at 0x1000, trimmed back to
    // RomSize at the end.
    put("b.z64", with_inserted(target, 0x1000, {9, 9, 9}, true));
    // The metadata holds a tab, which the info line must show as it is.
    ASSERT_EQ(inktool({"patch", "a.z64", "b.z64", "-o", "game.bps", "--metadata", "Brindle v1.1\tteam"}).exit_code, 0);
    const Bytes patch = read_file(dir / "game.bps");
    RunResult r = inktool({"patch-info", "game.bps"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    char line[128];
    // Sizes are printed in decimal and CRCs as eight uppercase hex digits.
    std::snprintf(line, sizeof line, "source: %zu bytes, CRC-32 %08X\n", RomSize, crc32_bits(source));
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    std::snprintf(line, sizeof line, "target: %zu bytes, CRC-32 %08X\n", RomSize,
                  crc32_bits(read_file(dir / "b.z64")));
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("metadata: Brindle v1.1\tteam\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BPS patch, " + std::to_string(patch.size()) + " bytes"), std::string::npos);
    // SourceRead to 0x100, the new byte, SourceRead to the inserted bytes,
    // them, then the rest moved: a SourceCopy.
    EXPECT_NE(r.out.find("actions: 2 SourceRead, 2 TargetRead, 1 SourceCopy, 0 TargetCopy"), std::string::npos) << r.out;

    // Metadata that would steer a terminal is shown escaped.
    put("esc.bps", build({1, 1, "a\x1b[2Jb", {0x80}, crc32_bits(Bytes{0}), crc32_bits(Bytes{0})}));
    r = inktool({"patch-info", "esc.bps"});
    EXPECT_NE(r.out.find("metadata: a\\x1B[2Jb\n"), std::string::npos) << r.out;
    // A damaged patch is named as such.
    put("bad.bps", Bytes(patch.begin(), patch.end() - 1));
    r = inktool({"patch-info", "bad.bps"});
    // patch-info calls a cut patch damaged and exits with code 16.
    EXPECT_EQ(r.exit_code, 16);
    EXPECT_NE(r.err.find("bad.bps is damaged"), std::string::npos) << r.err;
}

TEST_F(InktoolPatchTest, HelpListsTheCommandsAndAWrongCommandLineWritesNothing) {
    RunResult r = inktool({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* part : {"patch ORIGINAL MODIFIED -o OUT.bps [--metadata TEXT] [--any-file] [--force]",
                             "apply PATCH ROM -o OUT [--any-file] [--force]", "patch-info PATCH"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    put("a.z64", base_rom());
    const std::pair<std::vector<std::string>, const char*> wrong[] = {
        {{"patch", "a.z64", "a.z64"}, "patch needs -o OUT.bps"},
        {{"patch", "a.z64", "-o", "x.bps"}, "patch takes ORIGINAL and MODIFIED"},
        {{"patch", "a.z64", "a.z64", "-o", "x.bps", "--metadata"}, "--metadata needs a value"},
        {{"apply", "a.z64", "-o", "x.z64"}, "apply takes PATCH and ROM"},
        {{"apply", "a.z64", "a.z64"}, "apply needs -o OUT"},
        {{"apply", "a.z64", "a.z64", "-o", "x.z64", "--metadata", "v"}, "unknown option --metadata"},
        {{"patch-info"}, "patch-info takes one PATCH"},
        {{"patch-info", "a.z64", "-o", "x.bps"}, "unknown option -o"},
    };
    for (const auto& [args, line] : wrong) {
        SCOPED_TRACE(line);
        r = inktool(args);
        // Each wrong command line exits with code 64 and an "inktool: " line, and leaves only
        // a.z64 in the folder.
        EXPECT_EQ(r.exit_code, 64);
        EXPECT_NE(r.err.find(std::string("inktool: ") + line), std::string::npos) << r.err;
        EXPECT_EQ(names(), std::vector<std::string>{"a.z64"});
    }
    // --metadata=TEXT and options after "--" taken as names.
    ASSERT_EQ(inktool({"patch", "a.z64", "a.z64", "-o", "x.bps", "--metadata=v2"}).exit_code, 0);
    EXPECT_NE(inktool({"patch-info", "x.bps"}).out.find("metadata: v2\n"), std::string::npos);
    // After "--", "--any-file" is taken as a file name, so patch fails to read it and exits with
    // code 1.
    r = inktool({"patch", "a.z64", "-o", "y.bps", "--", "--any-file"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot read --any-file"), std::string::npos) << r.err;
}

}  // namespace
