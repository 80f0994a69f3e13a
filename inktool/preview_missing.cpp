// preview_missing.cpp - inktool preview in a build without SDL and libpng
// (the tools-only cross build): it says so instead of running.
#include <cstdio>

#include "inktool.h"
#include "preview.h"

int command_preview(int, char**) {
    std::fprintf(stderr,
                 "inktool: preview is not in this build: inktool was built without SDL and libpng, "
                 "which draw the boxes and write the images\n");
    return ExitUsage;
}
