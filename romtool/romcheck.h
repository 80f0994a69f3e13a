// romcheck.h - what Extract and Inject decide without touching a file: the
// ROM layout, the exit codes, how answers are split and read as numbers, and
// the checks that keep a run from writing where it must not.
//
// helper, inktool and the fuzz target share these, so what is fuzzed is
// exactly what the programs run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/game.h"

//-----------------------------------------------------------------------------
// ROM layout
//-----------------------------------------------------------------------------
// Where the game keeps the words, the table and the data is the game's fact
// (format/game.h); what the checks need beyond it is here.

constexpr uint64_t LargestWord = 0xFFFFFFFFu;

//-----------------------------------------------------------------------------
// Exit codes
//-----------------------------------------------------------------------------

constexpr int ExitDone = 0;
constexpr int ExitRomInaccessible = 1;
constexpr int ExitDeclined = 2;
constexpr int ExitFilesMissing = 3;
constexpr int ExitRomTooShort = 4;
constexpr int ExitEndBelowStart = 5;
constexpr int ExitTableSizeWrong = 6;
constexpr int ExitDataTooLarge = 7;
constexpr int ExitExtractFailed = 8;
constexpr int ExitInjectFailed = 9;
constexpr int ExitDataOverlaps = 10;
constexpr int ExitByteOrder = 11;
constexpr int ExitGrowthDeclined = 12;
constexpr int ExitNotAnImage = 13;  // the first byte is no N64 image's in any order
// A rollback file lies beside the ROM (rollback.h). Both leave the ROM and
// the file as they were. inktool's own codes 14 to 19 come between.
constexpr int ExitInjectUnfinished = 20;  // a reader: an injection into it is unfinished
constexpr int ExitRollbackForeign = 21;   // the rollback file was made for another image

//-----------------------------------------------------------------------------
// Answers
//-----------------------------------------------------------------------------

// An answer read as a number. Anything that is not entirely a decimal
// integer is not a number; a number too large for the record is kept as
// LLONG_MAX, which is neither a mode nor the declining answer.
struct Answer {
    bool is_number = false;
    long long value = 0;
};

bool is_blank(int c);

// The length of the run of white space, or of the run of anything else,
// at the start of bytes[0..count). Answers arrive in pieces, so the caller
// joins the runs of consecutive pieces.
size_t blank_run(const char* bytes, size_t count);
size_t token_run(const char* bytes, size_t count);

Answer parse_answer(std::string_view token);

//-----------------------------------------------------------------------------
// ROM checks
//-----------------------------------------------------------------------------

uint32_t read_be32(const unsigned char* p);

// Each returns ExitDone when the run may go on, else the exit code of the
// refusal (ExitRomTooShort, ExitEndBelowStart, ExitTableSizeWrong,
// ExitDataTooLarge, ExitDataOverlaps), checked in that order.

// The words and the table region lie inside the ROM; the end is not below
// the start.
int check_rom_regions(uint64_t rom_size, uint32_t start, uint32_t end);

// The data file's length rounded up to the alignment of the end word.
uint64_t rounded_data_size(uint64_t data_size);

// What the message data's region [start, start + size) would cover besides
// itself. The start words tell where the data is; a region over the header
// and boot code, the two words or the table means they do not describe this
// game's data (a ROM of another game, or zeros), and writing there would
// destroy what the ROM needs. An empty region covers nothing, but it must
// still start past the header.
enum class Overlap { None, Header, Words, Table };
Overlap data_overlap(uint64_t start, uint64_t size);

// Extract also needs the data region inside the ROM and clear of the rest,
// counted with the rounding an injection of it would add.
int check_extract(uint64_t rom_size, uint32_t start, uint32_t end);

// Inject: the table file has exactly the table's size, and the data rounded
// up stays inside the ROM, below 2^32 (the end word must hold it) and clear
// of the header, the words and the table. On ExitDone, `new_end` is the end
// word to write.
int check_inject(uint64_t rom_size, uint32_t start, uint32_t end, uint64_t table_size, uint64_t data_size,
                 uint64_t& new_end);
