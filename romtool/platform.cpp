// platform.cpp - console input and the pause, and starting the checksum
// tool, for the console tools (see platform.h).
//
// Index
//   [SECTION] Console: answers and the pause
//   [SECTION] The checksum tool

#include "platform.h"

#include <array>
#include <cstdio>

#include "romcheck.h"

//-----------------------------------------------------------------------------
// [SECTION] Console: answers and the pause
//-----------------------------------------------------------------------------
// Standard input is read through our own buffer rather than stdio's, so the
// pause knows exactly which bytes are still waiting: on a terminal they are
// the rest of the answer line (not a new key press), in a pipe they are what
// the pause may consume without ever blocking on more.

struct ConsoleInput {
    std::array<char, 4096> buffer;
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
};

static ConsoleInput input;

static bool fill_input() {
    if (input.at_end) return false;
    std::fflush(stdout);  // a prompt must be visible before we wait for its answer
    const int64_t n = read_standard_input(input.buffer.data(), input.buffer.size());
    if (n <= 0) {
        input.at_end = true;
        return false;
    }
    input.pos = 0;
    input.len = static_cast<size_t>(n);
    return true;
}

static int peek_input() {
    if (input.pos == input.len && !fill_input()) return EOF;
    return static_cast<unsigned char>(input.buffer[input.pos]);
}

// One answer: skips white space, then takes everything up to the next white
// space or the end of input. The white space that ends it stays unread, as
// with scanf, so a piped run's pause finds the line's end and returns.
std::string read_token() {
    while (peek_input() != EOF) {
        size_t n = blank_run(input.buffer.data() + input.pos, input.len - input.pos);
        input.pos += n;
        if (input.pos < input.len) break;
    }
    std::string token;
    while (peek_input() != EOF) {
        size_t n = token_run(input.buffer.data() + input.pos, input.len - input.pos);
        token.append(input.buffer.data() + input.pos, n);
        input.pos += n;
        if (input.pos < input.len) break;
    }
    return token;
}

// Waits for one key press before the program ends. On Windows the command
// interpreter's own "pause" does this; elsewhere we print the same prompt.
// Without a terminal one byte is taken (the rest of a piped answer line,
// or the end of input), so a piped run never waits for ever. On a terminal
// the key is read from the terminal itself: what is left in our buffer is
// the rest of the answer line, which is no key press.
void pause_before_exit() {
    std::fflush(stdout);
    if (run_pause_command()) return;
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    if (is_terminal(stdin)) {
        wait_for_key_on_terminal();
    } else if (peek_input() != EOF) {
        input.pos++;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

//-----------------------------------------------------------------------------
// [SECTION] The checksum tool
//-----------------------------------------------------------------------------
// rn64crc gets the ROM path exactly as typed, as one argument, and "-u". No
// command interpreter stands in between, so no character of the path is ever
// interpreted.

const char* const ChecksumToolName = "rn64crc";

bool run_checksum_tool(const std::string& rom_path) { return run_program(ChecksumToolName, {rom_path, "-u"}); }
