// command_line.cpp - the editor's command line and its default scale.
//
// The editor has three options and one argument; everything it works on
// still comes from the two message files, now in FOLDER when one is given.
// A mistake on the command line is reported before any window opens: one
// line saying what is wrong, the usage line, exit code 2 (main.cpp).
#include "command_line.h"

#include <cstring>
#include <utility>

#include "app.h"
#include "assets/about.h"

// Declared extern in command_line.h, so the caller can read the variable and pass its value in as
// scale_setting.
const char ScaleVariable[] = "INKWRIGHT_SCALE";

namespace {

// Printed alone by print_usage, and as the first line of print_help.
constexpr char UsageLine[] = "Usage: Inkwright [--scale N] [--help] [--version] [FOLDER]\n";
constexpr char ScaleOption[] = "--scale";
// Matches the joined form, such as "--scale=2"; the bare "--scale" takes the next argument
// instead.
constexpr char ScaleOptionWithValue[] = "--scale=";
// Ninety per cent of the desktop, in tenths.
constexpr int DesktopShareTenths = 9;

// "1" to "4" exactly; 0 for anything else.
int scale_value(const char* text) {
    // Accepts only one character from '1' to '4' followed by the end, so "2" gives 2, while "02",
    // "5", "" and nullptr give 0.
    if (!text || text[0] < '0' + MinScale || text[0] > '0' + MaxScale || text[1] != 0) return 0;
    return text[0] - '0';
}

// Each usage error is a fresh CommandLine, so a folder or scale read before the mistake is
// dropped.
CommandLine usage_error(std::string what) {
    CommandLine line;
    line.action = StartAction::UsageError;
    line.error = std::move(what);
    return line;
}

// Compares only the prefix's length, so "--scale=abc" matches too; the value is checked
// afterwards.
bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

CommandLine parse_command_line(int argc, char** argv, const char* scale_setting) {
    CommandLine line;
    // The environment value goes in first, so a later --scale overwrites it; an invalid value
    // becomes 0, the same as unset.
    line.scale = scale_value(scale_setting);
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--", or for "-" alone (arg[1] is 0), an argument counts as a folder, so "-- -x"
        // names a folder "-x".
        const bool option = !options_end && arg[0] == '-' && arg[1] != 0;
        if (!option) {
            if (line.folder) return usage_error(std::string("more than one folder: '") + arg + "'");
            line.folder = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_end = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            // Help and Version return at once, so later arguments, even wrong ones, are never
            // looked at.
            line.action = StartAction::Help;
            return line;
        } else if (std::strcmp(arg, "--version") == 0) {
            line.action = StartAction::Version;
            return line;
        } else if (std::strcmp(arg, ScaleOption) == 0 || starts_with(arg, ScaleOptionWithValue)) {
            // The character at strlen("--scale") is '=' only in the joined form; otherwise the
            // next argument is consumed, and a trailing --scale gets nullptr, which becomes an
            // error.
            const char* value = arg[std::strlen(ScaleOption)] == '=' ? arg + std::strlen(ScaleOptionWithValue)
                                                                     : (i + 1 < argc ? argv[++i] : nullptr);
            line.scale = scale_value(value);
            if (line.scale == 0) return usage_error("--scale takes a whole number from 1 to 4");
        } else {
            return usage_error(std::string("unknown option '") + arg + "'");
        }
    }
    return line;
}

int default_scale(int desktop_width, int desktop_height) {
    int scale = MinScale;
    // Keeps the last scale that fits both ways, in whole numbers (10 × size × s ≤ 9 × desktop): on
    // 1920x1080, s=2 gives 16000 ≤ 17280 and 6800 ≤ 9720, while s=3 gives 24000 > 17280, so the
    // result is 2.
    for (int s = MinScale + 1; s <= MaxScale; ++s)
        if (10 * WideWidth * s <= DesktopShareTenths * desktop_width &&
            10 * WindowHeight * s <= DesktopShareTenths * desktop_height)
            scale = s;
    return scale;
}

void print_usage(std::FILE* to) { std::fputs(UsageLine, to); }

void print_help(std::FILE* to) {
    print_usage(to);
    std::fputs("Edit the text messages in mm_table and mm_message_data_static in FOLDER\n"
               "(the current folder when none is given). Without the two files there, the\n"
               "editor shows a one-message notice and removes them again at the end. Both\n"
               "files are written back when the editor quits.\n"
               "\n"
               "  --scale N    show the window N times larger, N from 1 to 4; by default the\n"
               "               largest at which the 800 x 340 window with a side panel open\n"
               "               fits within 90% of the screen. INKWRIGHT_SCALE=N does the same\n"
               "               when --scale is not given.\n"
               "  --help       print this help and exit\n"
               "  --version    print the version and exit\n",
               to);
}

void print_version(std::FILE* to) { std::fprintf(to, "Inkwright %s\n%s", INKWRIGHT_VERSION, LicenceNotice); }
