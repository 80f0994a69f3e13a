// fuzz_rollback.cpp - libFuzzer target for the reader of an injection's
// rollback file, which any program that opens a ROM runs on whatever lies
// beside it by that name.
//
// Each input is used twice:
//   - as a file: it is read in a buffer of its own size (a read past its end
//     is caught by AddressSanitizer); a complete file's regions must lie
//     inside the file's bytes and inside the ROM length it names;
//   - as regions: byte 0 gives a count, the rest is cut into regions whose
//     offsets and sizes are taken from it; their encoding must read back as
//     complete with the same regions, and every shorter cut of it as
//     unfinished, never as complete or as someone else's file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "romtool/rollback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::unique_ptr<unsigned char[]> file(new unsigned char[size ? size : 1]);
        if (size) std::memcpy(file.get(), data, size);
        uint64_t rom_size = 0;
        std::vector<KeptBytes> regions;
        if (parse_rollback(file.get(), size, rom_size, regions) == RollbackFile::Complete) {
            for (const KeptBytes& r : regions) {
                if (r.bytes < file.get() || r.bytes + r.size > file.get() + size) std::abort();
                if (r.offset > rom_size || r.size > rom_size - r.offset) std::abort();
            }
        } else if (!regions.empty()) {
            std::abort();
        }
    }
    if (size == 0) return 0;

    const size_t count = data[0] % 6;
    const uint64_t rom_size = 0x2000000;
    std::vector<KeptBytes> kept;
    size_t at = 1;
    for (size_t i = 0; i < count && at < size; i++) {
        const size_t n = data[at] % 32;
        at++;
        const size_t take = n < size - at ? n : size - at;
        kept.push_back({static_cast<uint64_t>(data[at - 1]) * 0x10000 % rom_size, data + at, take});
        at += take;
    }
    const std::vector<unsigned char> encoded = encode_rollback(rom_size, kept.data(), kept.size());
    uint64_t read_size = 0;
    std::vector<KeptBytes> back;
    if (parse_rollback(encoded.data(), encoded.size(), read_size, back) != RollbackFile::Complete) std::abort();
    if (read_size != rom_size || back.size() != kept.size()) std::abort();
    for (size_t i = 0; i < kept.size(); i++) {
        if (back[i].offset != kept[i].offset || back[i].size != kept[i].size ||
            std::memcmp(back[i].bytes, kept[i].bytes, kept[i].size) != 0) {
            std::abort();
        }
    }
    for (size_t cut = 0; cut < encoded.size(); cut += 1 + encoded.size() / 16) {
        std::unique_ptr<unsigned char[]> part(new unsigned char[cut ? cut : 1]);
        std::memcpy(part.get(), encoded.data(), cut);
        if (parse_rollback(part.get(), cut, read_size, back) != RollbackFile::Unfinished) std::abort();
    }
    return 0;
}
