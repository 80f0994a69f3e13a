// platform.h - what the console tools need beyond the system calls of
// os/os.h (which it brings along): console answers and the pause, and
// starting the checksum tool.
//
// helper, rn64crc and inktool share it; everything they decide without the
// system is in romcheck.h and n64crc.h.
#pragma once

#include <string>

#include "os/os.h"

//-----------------------------------------------------------------------------
// Console: answers and the pause
//-----------------------------------------------------------------------------

// One answer: skips white space, then takes everything up to the next white
// space or the end of input (empty at the end of input).
std::string read_token();

// Waits for one key press before the program ends (the command
// interpreter's "pause" where there is one).
void pause_before_exit();

//-----------------------------------------------------------------------------
// The checksum tool
//-----------------------------------------------------------------------------

extern const char* const ChecksumToolName;

// Starts rn64crc with the ROM path as one argument and "-u", and waits for
// it; false when it could not be started. Its exit status is not looked at.
bool run_checksum_tool(const std::string& rom_path);
