// fuzz_rollback.cpp - libFuzzer target for the reader of an injection's
// rollback file, which any program that opens a ROM runs on whatever lies
// beside it by that name, and for the test of the image it fits.
//
// Each input is used twice:
//   - as a file: it is read in a buffer of its own size (a read past its end
//     is caught by AddressSanitizer); a complete file's regions must lie
//     inside the file's bytes and inside the ROM length it names, and must
//     not overlap; when that length is small, an image of it is tested
//     against the file (reads past the image are caught too);
//   - as regions of a small image made from the input: byte 0 gives a
//     count, the rest gives gaps, sizes and new bytes. Their encoding must
//     read back as complete with the same regions and fit both the image
//     before and the image after; every shorter cut of it must be someone
//     else's file, never complete.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "romtool/rollback.h"

constexpr uint64_t MostImageTried = 1 << 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::unique_ptr<unsigned char[]> file(new unsigned char[size ? size : 1]);
        if (size) std::memcpy(file.get(), data, size);
        RollbackRecord record;
        if (parse_rollback(file.get(), size, record) == RollbackFile::Complete) {
            for (size_t i = 0; i < record.regions.size(); i++) {
                const KeptRegion& r = record.regions[i];
                if (r.old_bytes < file.get() || r.old_bytes + r.size > file.get() + size) std::abort();
                if (r.new_hashes + chunks_of(r.offset, r.size) * ChunkHashSize > file.get() + size) std::abort();
                if (r.offset > record.rom_size || r.size > record.rom_size - r.offset) std::abort();
                for (size_t j = 0; j < i; j++) {
                    const KeptRegion& o = record.regions[j];
                    if (r.offset < o.offset + o.size && o.offset < r.offset + r.size) std::abort();
                }
            }
            if (record.rom_size <= MostImageTried) {
                std::unique_ptr<unsigned char[]> image(new unsigned char[record.rom_size ? record.rom_size : 1]());
                image_fits_rollback(record, image.get(), record.rom_size);
            }
        } else if (!record.regions.empty()) {
            std::abort();
        }
    }
    if (size == 0) return 0;

    constexpr uint64_t RomSize = 0x4000;
    std::vector<unsigned char> old_rom(RomSize), new_rom(RomSize);
    for (uint64_t i = 0; i < RomSize; i++) old_rom[i] = new_rom[i] = data[i % size] ^ static_cast<unsigned char>(i);
    const size_t count = data[0] % 6;
    std::vector<RegionChange> changes;
    uint64_t at = 0;
    size_t in = 1;
    for (size_t i = 0; i < count && in + 1 < size; i++, in += 2) {
        const uint64_t gap = data[in] * 8u;
        const uint64_t length = data[in + 1] * 5u;
        if (at + gap + length > RomSize) break;
        at += gap;
        for (uint64_t k = 0; k < length; k++) new_rom[at + k] = static_cast<unsigned char>(~old_rom[at + k] + k);
        changes.push_back({at, length, old_rom.data() + at, new_rom.data() + at});
        at += length;
    }
    const std::vector<unsigned char> encoded =
        encode_rollback(RomSize, outside_hash(old_rom.data(), RomSize, changes.data(), changes.size()), changes.data(),
                        changes.size());
    RollbackRecord back;
    if (parse_rollback(encoded.data(), encoded.size(), back) != RollbackFile::Complete) std::abort();
    if (back.rom_size != RomSize || back.regions.size() != changes.size()) std::abort();
    for (size_t i = 0; i < changes.size(); i++) {
        if (back.regions[i].offset != changes[i].offset || back.regions[i].size != changes[i].size ||
            std::memcmp(back.regions[i].old_bytes, changes[i].old_bytes, changes[i].size) != 0) {
            std::abort();
        }
    }
    if (!image_fits_rollback(back, old_rom.data(), RomSize) || !image_fits_rollback(back, new_rom.data(), RomSize)) {
        std::abort();
    }
    for (size_t cut = 0; cut < encoded.size(); cut += 1 + encoded.size() / 16) {
        std::unique_ptr<unsigned char[]> part(new unsigned char[cut ? cut : 1]);
        std::memcpy(part.get(), encoded.data(), cut);
        RollbackRecord none;
        if (parse_rollback(part.get(), cut, none) != RollbackFile::NotOurs) std::abort();
    }
    return 0;
}
