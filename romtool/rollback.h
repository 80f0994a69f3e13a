// rollback.h - the file that makes an injection all or nothing across a
// crash.
//
// Before an injection writes a byte of the ROM, every byte it will
// overwrite goes into "ROM.rollback" beside it, created anew (never over
// anything of that name) and forced to disk with its folder. The ROM is
// then written in place and forced to disk, and only then is the rollback
// file removed. A run killed in between leaves the file behind; the next
// program that opens that ROM puts the kept bytes back before it reads
// anything, so the ROM it works on is the one from before the injection.
// Putting them back twice does no harm, so a crash during the rollback is
// mended by the next start as well.
//
// The file: the tag "IWROLLB1", the ROM's length (8 bytes), the number of
// regions (4), each region's offset and size (8 + 8) and its bytes, and a
// trailer: the CRC-32 of everything before it (4) and the tag "DONE". A file
// without its trailer was cut short before it was synced, so the ROM was
// never touched and the file is simply removed; so is an empty one, or one
// that holds only the start of the tag (a run killed between creating the
// file and writing it). Anything else by that name is not ours and is left
// alone. All numbers big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* RollbackSuffix = ".rollback";

std::string rollback_path(const std::string& rom_path);

// One place the injection will write, with the bytes it holds now.
struct KeptBytes {
    uint64_t offset = 0;
    const unsigned char* bytes = nullptr;
    uint64_t size = 0;
};

// Writes the rollback file of `rom_path` (exclusively) and forces it and
// its folder to disk. False with `reason` set when it could not; nothing of
// ours is left behind then.
bool write_rollback(const std::string& rom_path, uint64_t rom_size, const KeptBytes* regions, size_t count,
                    std::string& reason);

// Removes the rollback file once the ROM is complete and on disk.
bool remove_rollback(const std::string& rom_path);

// The file's bytes for `count` regions of a ROM of `rom_size` bytes.
std::vector<unsigned char> encode_rollback(uint64_t rom_size, const KeptBytes* regions, size_t count);

// What a file by the rollback file's name holds.
enum class RollbackFile {
    NotOurs,     // not a rollback file: someone else's, left alone
    Unfinished,  // ours, cut short before it was synced (or empty)
    Complete,    // ours and whole: `regions` point into the bytes read
};

// Reads `size` bytes; every length is checked against what is there, and a
// complete file's regions lie inside its ROM's length.
RollbackFile parse_rollback(const unsigned char* bytes, size_t size, uint64_t& rom_size,
                            std::vector<KeptBytes>& regions);

enum class Recovery {
    Nothing,     // no rollback file (or something of that name that is not ours)
    Discarded,   // an unfinished rollback file: the ROM was never written; removed
    RolledBack,  // a half-done injection was undone
    Failed,      // there is one, and it could not be applied: the ROM must not be used
};

// Run by every program before it reads a ROM. `line` says what happened
// (for all but Nothing), in one line without a program name.
Recovery recover_rom(const std::string& rom_path, std::string& line);
