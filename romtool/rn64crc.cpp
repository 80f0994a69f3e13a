// rn64crc.cpp - recomputes the two header checksum words of a big-endian
// N64 ROM image, and checks or rewrites them.
//
//   rn64crc ROM       prints the chip and the computed and stored words;
//                     exit 0 when they agree, 1 when they differ
//   rn64crc ROM -u    writes the computed words into the header
//   rn64crc --help    prints the usage
//
// Errors (a file that cannot be opened, one too short to checksum, an image
// in byte-swapped or little-endian order) print one line on standard error,
// exit with 2 and leave the file untouched.
//
// The console's boot code sums the 1 MiB after the 4 KiB header and boot
// code and refuses a ROM whose header words disagree; which variant of the
// sum applies depends on the boot chip, recognised by the boot code's CRC-32.
//
// Index
//   [SECTION] Layout and chips
//   [SECTION] CRC-32 of the boot code
//   [SECTION] The checksum
//   [SECTION] Entry

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <sys/stat.h>

//-----------------------------------------------------------------------------
// [SECTION] Layout and chips
//-----------------------------------------------------------------------------

constexpr size_t Crc1Offset = 0x10;
constexpr size_t Crc2Offset = 0x14;
constexpr size_t BootCodeOffset = 0x40;
constexpr size_t BootCodeEnd = 0x1000;
constexpr size_t SummedOffset = 0x1000;
constexpr size_t SummedSize = 0x100000;
constexpr size_t SummedEnd = SummedOffset + SummedSize;  // also the shortest ROM we accept
constexpr size_t SummedWords = SummedSize / 4;
constexpr size_t MixWordsOffset = 0x750;  // 6105 mixes in these 64 boot code words
constexpr size_t MixWords = 64;

constexpr uint8_t ByteSwappedFirstByte = 0x37;
constexpr uint8_t LittleEndianFirstByte = 0x40;

constexpr int ExitAgree = 0;
constexpr int ExitDiffer = 1;
constexpr int ExitError = 2;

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

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

static uint32_t read_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

static void write_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

//-----------------------------------------------------------------------------
// [SECTION] CRC-32 of the boot code
//-----------------------------------------------------------------------------
// The zlib CRC-32: reflected polynomial 0xEDB88320, start and final xor
// 0xFFFFFFFF.

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = make_crc_table();

static uint32_t crc32(const uint8_t* bytes, size_t count) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) c = (c >> 8) ^ CrcTable[(c ^ bytes[i]) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}

static const ChipInfo& recognise_chip(const uint8_t* rom) {
    uint32_t crc = crc32(rom + BootCodeOffset, BootCodeEnd - BootCodeOffset);
    for (const ChipInfo& info : Chips) {
        if (info.boot_crc == crc) return info;
    }
    return Chips[0];
}

//-----------------------------------------------------------------------------
// [SECTION] The checksum
//-----------------------------------------------------------------------------

struct Checksum {
    uint32_t crc1;
    uint32_t crc2;
};

// `rom` holds at least SummedEnd bytes.
static Checksum compute_checksum(const uint8_t* rom, const ChipInfo& info) {
    uint32_t s = info.seed;  // sum
    uint32_t c = info.seed;  // carries out of the sum
    uint32_t x = info.seed;  // xor
    uint32_t r = info.seed;  // sum of the self-rotated words
    uint32_t m = info.seed;  // mixed
    uint32_t a = info.seed;  // accumulator

    std::array<uint32_t, MixWords> mix{};
    for (size_t i = 0; i < MixWords; i++) mix[i] = read_be32(rom + MixWordsOffset + 4 * i);
    bool mixes_boot_code = info.chip == Chip::Cic6105;

    const uint8_t* words = rom + SummedOffset;
    for (size_t i = 0; i < SummedWords; i++) {
        uint32_t d = read_be32(words + 4 * i);
        uint32_t sum = s + d;
        if (sum < s) c++;
        s = sum;
        x ^= d;
        uint32_t rotated = std::rotl(d, static_cast<int>(d & 31));
        r += rotated;
        if (m < d) {
            m ^= s ^ d;
        } else {
            m ^= rotated;
        }
        a += mixes_boot_code ? (mix[i % MixWords] ^ d) : (r ^ d);
    }

    switch (info.chip) {
    case Chip::Cic6103:
        return {(s ^ c) + x, (r ^ m) + a};
    case Chip::Cic6106:
        return {s * c + x, r * m + a};
    default:
        return {s ^ c ^ x, r ^ m ^ a};
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Entry
//-----------------------------------------------------------------------------

static void print_usage(FILE* to) {
    std::fputs("usage: rn64crc ROM [-u]\n"
               "  Recomputes the two header checksum words of a big-endian N64 ROM image.\n"
               "  Without -u it prints the chip and the computed and stored words and exits\n"
               "  with 0 when they agree, 1 when they differ; with -u it writes them.\n"
               "  Errors exit with 2 and leave the file untouched.\n",
               to);
}

static int fail(const char* path, const char* what) {
    std::fprintf(stderr, "rn64crc: %s: %s\n", path, what);
    return ExitError;
}

static bool is_regular(FILE* f) {
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool update = false;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        print_usage(stdout);
        return ExitAgree;
    }
    // The ROM comes first and "-u" second, the way helper calls us; "-u"
    // first is accepted too. The ROM argument is never taken for an option.
    if (argc == 2) {
        path = argv[1];
    } else if (argc == 3 && std::string_view(argv[2]) == "-u") {
        path = argv[1];
        update = true;
    } else if (argc == 3 && std::string_view(argv[1]) == "-u") {
        path = argv[2];
        update = true;
    } else {
        print_usage(stderr);
        return ExitError;
    }

    File rom(std::fopen(path, update ? "r+b" : "rb"));
    if (!rom) return fail(path, std::strerror(errno));
    if (!is_regular(rom.get())) return fail(path, "not a regular file");

    // The header, the boot code and the summed megabyte, in one read.
    std::vector<uint8_t> image(SummedEnd);
    size_t got = std::fread(image.data(), 1, image.size(), rom.get());
    if (got != image.size()) {
        if (std::ferror(rom.get())) return fail(path, std::strerror(errno));
        return fail(path, "too short to checksum: an N64 ROM image holds at least 0x101000 bytes");
    }
    if (image[0] == ByteSwappedFirstByte) {
        return fail(path, "byte-swapped image (first byte 0x37): convert it to big-endian order first");
    }
    if (image[0] == LittleEndianFirstByte) {
        return fail(path, "little-endian image (first byte 0x40): convert it to big-endian order first");
    }

    const ChipInfo& info = recognise_chip(image.data());
    Checksum computed = compute_checksum(image.data(), info);
    Checksum stored = {read_be32(image.data() + Crc1Offset), read_be32(image.data() + Crc2Offset)};

    if (!update) {
        std::printf("Chip: CIC-NUS-%s\n", info.name);
        std::printf("CRC1: computed 0x%08X, stored 0x%08X\n", static_cast<unsigned>(computed.crc1),
                    static_cast<unsigned>(stored.crc1));
        std::printf("CRC2: computed 0x%08X, stored 0x%08X\n", static_cast<unsigned>(computed.crc2),
                    static_cast<unsigned>(stored.crc2));
        bool agree = computed.crc1 == stored.crc1 && computed.crc2 == stored.crc2;
        std::puts(agree ? "The checksums are correct." : "The checksums differ.");
        return agree ? ExitAgree : ExitDiffer;
    }

    uint8_t words[8];
    write_be32(words, computed.crc1);
    write_be32(words + 4, computed.crc2);
    if (std::fseek(rom.get(), static_cast<long>(Crc1Offset), SEEK_SET) != 0 ||
        std::fwrite(words, 1, sizeof words, rom.get()) != sizeof words) {
        return fail(path, std::strerror(errno));
    }
    FILE* f = rom.release();
    if (std::fclose(f) != 0) return fail(path, std::strerror(errno));
    std::printf("CIC-NUS-%s: CRC1 0x%08X, CRC2 0x%08X written.\n", info.name, static_cast<unsigned>(computed.crc1),
                static_cast<unsigned>(computed.crc2));
    return ExitAgree;
}
