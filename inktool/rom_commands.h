// rom_commands.h - inktool's ROM subcommands: extract and inject (the same
// Extract and Inject as helper's, run by the same code, for scripts: any
// path, options instead of questions, no pause), to-z64, and the release
// patches: patch, apply and patch-info (BPS, bps.h).
//
// Each takes the arguments that follow its name, prints its own lines
// (results on standard output, refusals and errors on standard error, one
// line each, starting "inktool: ") and returns the program's exit code.
#pragma once

#include "inktool.h"

// The exit codes of extract and inject are helper's (romcheck.h):
//   0 done, 1 ROM not found, inaccessible or not a regular file,
//   2 a message file exists and --force was not given, 3 a message file
//   missing or not a regular file, 4 ROM too short, 5 end below start,
//   6 mm_table of the wrong length, 7 data past the ROM's end, 8 Extract
//   could not write the files, 9 Inject could not write the ROM,
//   10 data region over the header, the words or the table, 11 byte-swapped
//   or little-endian ROM, 12 growth over other data without --allow-growth,
//   13 the first byte is no N64 image's in any order (as for to-z64),
//   20 (extract, check --rom) an injection into the ROM is unfinished:
//   nothing was read, inject finishes it, 21 the ROM's rollback file was
//   made for another image: nothing was read or written.
// to-z64 adds:
constexpr int ExitImageLength = 14;    // not a whole number of the order's words
constexpr int ExitConvertFailed = 15;  // IN could not be read or OUT written
// patch, apply and patch-info add (besides 1 for a file that cannot be read,
// 2 for an OUT that exists without --force, 11 for a byte-swapped or
// little-endian image and 13 for a file that is no N64 image):
constexpr int ExitNotAPatch = 16;       // not a BPS patch, or a damaged one
constexpr int ExitWrongRom = 17;        // the ROM is not the one the patch is for
constexpr int ExitAlreadyPatched = 18;  // the ROM is the patch's result already
constexpr int ExitPatchWrite = 19;      // OUT could not be written
// And any subcommand: ExitUsage (inktool.h).

int command_extract(int argc, char** argv);
int command_inject(int argc, char** argv);
int command_to_z64(int argc, char** argv);
// rollback --discard ROM: 0 removed (or there was none), 20 the ROM still
// needs it (an unfinished injection: inject finishes it), 1 not a rollback
// file of ours, left alone, or it could not be removed.
int command_rollback(int argc, char** argv);
int command_patch(int argc, char** argv);
int command_apply(int argc, char** argv);
int command_patch_info(int argc, char** argv);

// check --rom: prints the room the message files in `dir` have in ROM's
// message region (transfer.h's room_lines) on standard output, and sets
// `fits`. An injection of the files that would be refused does not fit
// either (its line on standard error). Returns 0, or ExitFiles when ROM or
// the files cannot be read.
int report_room(const std::string& rom_path, const std::string& dir, bool& fits);

// The usage lines of the three, for the program's --help.
extern const char* const RomCommandsUsage;

// The usage lines of patch, apply and patch-info, for the program's --help
// and their own.
#define INKTOOL_PATCH_USAGE                                                           \
    "  patch ORIGINAL MODIFIED -o OUT.bps [--metadata TEXT] [--any-file] [--force]\n" \
    "      Writes a BPS patch that turns ORIGINAL (the clean ROM) into MODIFIED.\n"  \
    "      Both must be big-endian N64 images unless --any-file; --metadata\n"      \
    "      stores a note in the patch.\n"                                            \
    "  apply PATCH ROM -o OUT [--any-file] [--force]\n"                               \
    "      Applies a BPS patch to ROM and writes the result to OUT, only when ROM\n" \
    "      is the file the patch is for and the result is the one it records.\n"    \
    "      A result larger than 64 MiB (no N64 image) needs --any-file.\n"         \
    "  patch-info PATCH\n"                                                            \
    "      Shows a BPS patch's sizes, CRC-32s, metadata and actions.\n"
extern const char* const PatchCommandsUsage;
