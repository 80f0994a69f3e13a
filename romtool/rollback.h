// rollback.h - the file that makes an injection all or nothing across a
// crash, and that is applied only to the image it was made for.
//
// Before an injection writes a byte of the ROM, every byte it will
// overwrite goes into "ROM.rollback" beside the real file (a link to the
// ROM is followed first, so every program that opens the ROM by any name
// finds the same file). It is written whole under a temporary name, forced
// to disk, and only then given its name, never over anything of that name:
// a file by that name is always a whole one. The ROM is then written in
// place and forced to disk, and only then is the rollback file removed.
//
// A rollback file says what it is for, not only where it lies: the ROM's
// length, a hash of every byte outside the regions the injection writes,
// and for each region its offset, its old bytes and a hash of each chunk of
// its new bytes. An image fits the file when its length and its bytes
// outside the regions match, and every chunk of every region holds its old
// bytes or its new bytes; see image_fits_rollback for the one chunk a write
// may have cut. Only a writer (inktool inject, helper's Inject) puts the
// old bytes back, and only into an image that fits; it then injects as
// asked, which finishes what the killed run began. Every other program
// reads nothing of a ROM with such a file beside it and says which program
// finishes it. A file that does not fit the image beside it (another copy
// put in place, the file copied beside another ROM) is never applied and
// never removed on its own: `inktool rollback --discard ROM` removes it.
//
// The file: the tag "IWROLLB2", the ROM's length (8), the outside hash (8),
// the number of regions (4), each region's offset and size (8 + 8), its old
// bytes and the hashes of its chunks of new bytes (8 each), then a trailer:
// the CRC-32 of everything before it (4) and the tag "DONE". All numbers
// big-endian. A file is ours only when it is sealed so (tag, trailer, CRC
// and regions that add up): an empty file, one holding "IW", one that
// begins with the tag and goes on with a user's notes are someone else's
// and left alone, whatever their name. A sealed file of the previous
// release's format ("IWROLLB1": lengths and old bytes, no hashes) cannot
// say which image it was made for and is treated as made for another one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* RollbackSuffix = ".rollback";

// The chunk the new bytes are hashed by: a sector, aligned to the ROM's
// offsets, so that a page the system writes whole is whole chunks.
constexpr uint64_t RollbackChunk = 512;
constexpr size_t ChunkHashSize = 8;
constexpr uint32_t MostRollbackRegions = 16;  // an injection writes five

// "ROM.rollback" beside the file the ROM's name leads to.
std::string rollback_path(const std::string& rom_path);

// The 64-bit hash of the file, continued from `hash` (not made to resist a
// forger, who could write a whole file anyway: it tells images apart).
constexpr uint64_t RollbackHashStart = 0xcbf29ce484222325u;
uint64_t rollback_hash(const unsigned char* bytes, size_t size, uint64_t hash = RollbackHashStart);

// One place the injection will write: the bytes it holds now and those it
// will hold.
struct RegionChange {
    uint64_t offset = 0;
    uint64_t size = 0;
    const unsigned char* old_bytes = nullptr;
    const unsigned char* new_bytes = nullptr;
};

// How many chunks of RollbackChunk a region at `offset` of `size` bytes
// touches.
uint64_t chunks_of(uint64_t offset, uint64_t size);

// The hash of the bytes of `image` (`size` long) outside the regions, in
// the order they lie; the regions lie inside the image and do not overlap.
uint64_t outside_hash(const unsigned char* image, uint64_t size, const RegionChange* regions, size_t count);

// The file's bytes for `count` regions of a ROM of `rom_size` bytes.
std::vector<unsigned char> encode_rollback(uint64_t rom_size, uint64_t outside, const RegionChange* regions,
                                           size_t count);

// Writes the rollback file of `rom_path` (never over anything by its name)
// and forces it and its folder to disk. False with `reason` set when it
// could not; nothing of ours is left behind then.
bool write_rollback(const std::string& rom_path, const std::vector<unsigned char>& file, std::string& reason);

// Removes the rollback file once the ROM is complete and on disk.
bool remove_rollback(const std::string& rom_path);

// A region as the file keeps it.
struct KeptRegion {
    uint64_t offset = 0;
    uint64_t size = 0;
    const unsigned char* old_bytes = nullptr;   // `size` bytes
    const unsigned char* new_hashes = nullptr;  // chunks_of(offset, size) hashes
};

struct RollbackRecord {
    uint64_t rom_size = 0;
    uint64_t outside = 0;
    std::vector<KeptRegion> regions;  // point into the bytes read
};

// What a file by the rollback file's name holds.
enum class RollbackFile {
    NotOurs,    // not a sealed rollback file: someone else's, left alone
    OldFormat,  // a sealed file of the previous release: says no image
    Complete,   // ours and whole: `record` describes it
};

// Reads `size` bytes; every length is checked against what is there, and a
// complete file's regions lie inside its ROM's length and do not overlap.
RollbackFile parse_rollback(const unsigned char* bytes, size_t size, RollbackRecord& record);

// Whether `image` (`size` bytes) is one the rollback was made for: the
// image before the injection, the one after it, or one a write stopped part
// way through left.
bool image_fits_rollback(const RollbackRecord& record, const unsigned char* image, uint64_t size);

// What the program that opens the ROM does with a rollback file.
enum class RomUse { Reads, Writes };

enum class Recovery {
    Nothing,     // no rollback file (or something of that name that is not ours)
    RolledBack,  // a writer: the image fitted and its old bytes are back
    Unfinished,  // a reader: the image fits an injection not finished yet
    Foreign,     // the file was made for another image (or an old one): left alone
    Failed,      // it could not be read or applied: the ROM must not be used
};

// Run by every program before it reads a ROM. `line` says what happened
// (for all but Nothing), in one line without a program name.
Recovery recover_rom(const std::string& rom_path, RomUse use, std::string& line);

// inktool rollback --discard: removes the rollback file beside the ROM
// when it is ours, unless the ROM holds a half-done injection it would
// still undo. `line` says what was done; true when nothing is left to do.
enum class Discard { Removed, NoneThere, NotOurs, StillNeeded, Failed };
Discard discard_rollback(const std::string& rom_path, std::string& line);
