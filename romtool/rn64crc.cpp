// rn64crc.cpp - recomputes the two header checksum words of a big-endian
// N64 ROM image, and checks or rewrites them.
//
//   rn64crc ROM       prints the chip and the computed and stored words;
//                     exit 0 when they agree, 1 when they differ
//   rn64crc ROM -u    writes the computed words into the header
//   rn64crc --help    prints the usage
//   rn64crc --version prints the version and the licence
//
// Errors (a file that cannot be opened, one too short to checksum, an image
// in byte-swapped or little-endian order) print one line on standard error,
// exit with 2 and leave the file untouched.
//
// Index
//   [SECTION] Files and exit codes
//   [SECTION] Entry

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "assets/about.h"
#include "n64crc.h"
#include "platform.h"
#include "rollback.h"

//-----------------------------------------------------------------------------
// [SECTION] Files and exit codes
//-----------------------------------------------------------------------------
// The chips, the CRC-32 and the checksum itself live in n64crc.cpp; opening
// only regular files, without waiting on a FIFO, in platform.cpp.

constexpr int ExitAgree = 0;
constexpr int ExitDiffer = 1;
constexpr int ExitError = 2;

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

int main(int argc, char** argv) {
    // The arguments in UTF-8 on every system (os.h).
    std::vector<std::string> arguments = program_arguments(argc, argv);
    std::vector<char*> utf8;
    for (std::string& argument : arguments) utf8.push_back(argument.data());
    utf8.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8.data();
    const char* path = nullptr;
    bool update = false;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        print_usage(stdout);
        return ExitAgree;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("rn64crc (Inkwright) %s\n%s", INKWRIGHT_VERSION, LicenceNotice);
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

    // An injection a killed run left unfinished is finished by an injection
    // only: checksums written over a mixed ROM would seal it, and sums read
    // from it mean nothing. So with a rollback file beside it the ROM is
    // neither read nor changed.
    {
        std::string line;
        if (recover_rom(path, RomUse::Reads, line) != Recovery::Nothing) {
            std::fprintf(stderr, "rn64crc: %s\n", line.c_str());
            return ExitError;
        }
    }

    FileIdentity id;
    OpenFault fault;
    File rom = open_regular_file(path, update ? OpenFor::Update : OpenFor::Reading, id, fault);
    if (!rom) return fail(path, fault == OpenFault::NotRegular ? "not a regular file" : std::strerror(errno));

    // The header, the boot code and the summed megabyte, in one read.
    std::vector<uint8_t> image(SummedEnd);
    size_t got = std::fread(image.data(), 1, image.size(), rom.get());
    if (got != image.size()) {
        if (std::ferror(rom.get())) return fail(path, std::strerror(errno));
        return fail(path, "too short to checksum: an N64 ROM image holds at least 0x101000 bytes");
    }
    switch (check_image(image.data(), got)) {
    case ImageFault::None:
        break;
    case ImageFault::TooShort:  // the read above already refused it
        return fail(path, "too short to checksum: an N64 ROM image holds at least 0x101000 bytes");
    case ImageFault::ByteSwapped:
        return fail(path, "byte-swapped image (first byte 0x37): convert it to big-endian order first");
    case ImageFault::LittleEndian:
        return fail(path, "little-endian image (first byte 0x40): convert it to big-endian order first");
    }

    const ChipInfo& info = recognise_chip(image.data());
    Checksum computed = compute_checksum(image.data(), info);
    Checksum stored = stored_checksum(image.data());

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

    std::array<uint8_t, 8> words = checksum_bytes(computed);
    if (std::fseek(rom.get(), static_cast<long>(Crc1Offset), SEEK_SET) != 0 ||
        std::fwrite(words.data(), 1, words.size(), rom.get()) != words.size()) {
        return fail(path, std::strerror(errno));
    }
    FILE* f = rom.release();
    if (std::fclose(f) != 0) return fail(path, std::strerror(errno));
    std::printf(ChecksumWrittenFormat, info.name, static_cast<unsigned>(computed.crc1),
                static_cast<unsigned>(computed.crc2));
    return ExitAgree;
}
