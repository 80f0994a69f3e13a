// command_line.h - what `Inkwright [--scale N] [FOLDER]`, `--help` and
// `--version` ask for, and the window scale chosen when none is asked for.
// No SDL calls: the parsing and the choice of scale are tested on their own.
#pragma once

#include <cstdio>
#include <string>

enum class StartAction { Run, Help, Version, UsageError };

struct CommandLine {
    StartAction action = StartAction::Run;
    const char* folder = nullptr;   // work there instead of the current folder
    int scale = 0;                  // 1 to 4, or 0 (AutoScale): choose by the desktop
    std::string error;              // UsageError: what was wrong
};

// The environment variable that chooses the scale when --scale does not.
extern const char ScaleVariable[];   // "INKWRIGHT_SCALE"

// `scale_setting` is the environment variable's value (nullptr when unset).
// An option decides over the variable; a variable that is not a scale from 1
// to 4 is left aside, as if unset.
CommandLine parse_command_line(int argc, char** argv, const char* scale_setting);

// The largest scale from 1 to 4 at which the wide window (800 x 340 pixels
// times the scale) stays within 90% of a desktop of this size; 1 when the
// size is unknown (0) or too small.
int default_scale(int desktop_width, int desktop_height);

void print_usage(std::FILE* to);
void print_help(std::FILE* to);
void print_version(std::FILE* to);
