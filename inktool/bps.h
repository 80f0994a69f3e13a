// bps.h - BPS patches: the format ROM-hack teams share to turn a clean ROM
// into their edited one without sharing the ROM itself. Pure functions on
// byte buffers; reading and writing the files is the commands' work
// (rom_commands.cpp).
//
// A patch is "BPS1", three numbers (source size, target size, metadata
// size), the metadata, a run of actions that write the target from front to
// back, and three little-endian CRC-32s: of the source, of the target and of
// every patch byte before the last four. A number is 7 bits a byte, least
// significant group first, the high bit on the last byte, and one subtracted
// after every byte that is not the last, so each value has one encoding.
//
// An action is a number ((length - 1) << 2 | kind) and writes `length`
// target bytes:
//   SourceRead   the source's bytes at the current target position
//   TargetRead   the next `length` bytes of the patch
//   SourceCopy   a signed step moves the source cursor; bytes from there
//   TargetCopy   a signed step moves the target cursor; bytes from the
//                target written so far, one at a time, so a run that
//                overlaps its own output repeats a pattern
// The two cursors start at 0, and each advances by the length it copied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ByteSpan = std::span<const uint8_t>;

constexpr std::string_view BpsMagic = "BPS1";
constexpr size_t BpsChecksumsSize = 12;  // source, target and patch CRC-32
// The smallest patch: the magic, three one-byte numbers and the checksums.
constexpr size_t BpsSmallestPatch = 4 + 3 + BpsChecksumsSize;
// Sources and targets beyond this are refused by both sides: every position
// then fits 32 bits, and a damaged size cannot ask for more memory.
constexpr uint64_t BpsLargestFile = 1ull << 30;
// The largest N64 image: a result beyond it is refused unless the user
// asks for a patch of any two files.
constexpr uint64_t BpsLargestImage = 64ull << 20;

enum class BpsAction : uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };
constexpr size_t BpsActionKinds = 4;

// Why a patch was not applied. Everything up to Damaged is about the patch
// alone; SourceMismatch means the patch is sound but for another file.
enum class BpsFault {
    None,
    NotBps,          // too short for a patch, or no "BPS1" at the start
    PatchChecksum,   // the patch's own CRC-32 does not match: damaged or cut
    Damaged,         // a number, the metadata or an action runs past its room
    TooLarge,        // the source or target size is beyond BpsLargestFile
    LargerThanImage, // the target size is beyond the caller's limit (BpsLargestImage)
    WrongSize,       // the actions do not write the target size the patch records
    SourceMismatch,  // the source's size or CRC-32 is not the patch's
    TargetChecksum,  // every action ran, but the result's CRC-32 is wrong
};

// What a patch says of itself; read_bps_header fills all but `actions`,
// which count_bps_actions adds.
struct BpsInfo {
    uint64_t source_size = 0;
    uint64_t target_size = 0;
    std::string metadata;
    uint32_t source_crc = 0;
    uint32_t target_crc = 0;
    uint32_t patch_crc = 0;
    size_t actions_begin = 0;  // offset of the first action
    size_t actions_end = 0;    // offset of the checksums
    std::array<uint64_t, BpsActionKinds> actions{};  // by BpsAction
};

// Checks the magic, the patch's own CRC-32 and the header's numbers; a
// target beyond `largest_target` is LargerThanImage.
BpsFault read_bps_header(ByteSpan patch, BpsInfo& info, uint64_t largest_target = BpsLargestFile);

// Runs every action without a source (read_bps_header must have passed),
// counting each kind and checking that every action stays inside the
// patch, the source's size and the target; the CRC-32s are not checked.
BpsFault count_bps_actions(ByteSpan patch, BpsInfo& info);

// Applies `patch` to `source`. The actions are walked first, without
// memory, so that nothing is allocated for a result they do not write
// whole; a TargetCopy that repeats a pattern copies it in doubling runs.
// On None, `target` holds the result, of the recorded size and CRC-32; on
// any fault its contents are unspecified.
BpsFault apply_bps(ByteSpan patch, ByteSpan source, std::vector<uint8_t>& target,
                   uint64_t largest_target = BpsLargestFile);

// A patch from `source` to `target` (each at most BpsLargestFile bytes) with
// `metadata` stored as it is. Unchanged bytes in place cost a SourceRead,
// bytes found elsewhere in the source or earlier in the target a copy, and
// only what is new is stored.
std::vector<uint8_t> make_bps(ByteSpan source, ByteSpan target, std::string_view metadata);

// One line for a fault, as the user reads it after the patch's name.
const char* bps_fault_text(BpsFault fault);

// The number codec, shared with nothing else but exposed for the tests.
void put_bps_number(std::vector<uint8_t>& out, uint64_t value);
// Reads a number at `at`, which advances; false when it runs past `end` or
// does not fit 64 bits.
bool get_bps_number(const uint8_t* bytes, size_t end, size_t& at, uint64_t& value);
