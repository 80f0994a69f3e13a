// font_missing.cpp - inktool font in a build whose machine lacked fontTools
// (the font is made at build time): it says so instead of running.
#include <cstdio>

#include "inktool.h"
#include "xliff_commands.h"

int command_font(int, char**) {
    std::fprintf(stderr,
                 "inktool: font is not in this build: it was built without fontTools (python3-fonttools), "
                 "which makes the font\n");
    return ExitUsage;
}
