// game.h - the facts about the game that are not rules of the encoding:
// the names of the two files the message table and data are kept in, and
// where the ROM holds them. Every program reads these from here, so the
// editor, helper, inktool and the sample generator always agree.
//
// Invariants: offsets are byte offsets into the ROM file as it lies on disk
// (big-endian words); the table region is TableRecords whole records; the
// data region's end word always lands on DataAlignment bytes.
//
// Index
//   [SECTION] File names
//   [SECTION] ROM layout
#pragma once

#include <cstdint>

#include "message_format.h"

//-----------------------------------------------------------------------------
// [SECTION] File names
//-----------------------------------------------------------------------------

constexpr char TableFileName[] = "mm_table";
constexpr char DataFileName[] = "mm_message_data_static";

//-----------------------------------------------------------------------------
// [SECTION] ROM layout
//-----------------------------------------------------------------------------
// The start word holds the data's file offset itself; the end word, the
// offset just past the data.

constexpr uint64_t HeaderEnd = 0x1000;  // the ROM header and the boot code lie below
constexpr uint64_t StartWordOffset = 0x1A6D0;
constexpr uint64_t EndWordOffset = 0x1A6D4;
constexpr uint64_t WordsEnd = EndWordOffset + 4;
constexpr uint64_t TableOffset = 0xC5D0D8;
constexpr uint32_t TableRecords = 4590;
constexpr uint64_t TableSize = uint64_t{TableRecords} * TableRecordSize;  // 36720 bytes
constexpr uint64_t TableEnd = TableOffset + TableSize;
constexpr uint64_t DataAlignment = 16;
