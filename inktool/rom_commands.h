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

// Their exit codes are listed with inktool's others (inktool.h).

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
