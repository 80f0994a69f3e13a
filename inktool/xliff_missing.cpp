// xliff_missing.cpp - xliff-export and xliff-import in a build without
// expat: they say so instead of running.
#include <cstdio>

#include "inktool.h"
#include "xliff_commands.h"

static int not_built(const char* name) {
    std::fprintf(stderr,
                 "inktool: %s is not in this build: inktool was built without expat, which reads XLIFF files\n",
                 name);
    return ExitUsage;
}

int command_xliff_export(int, char**) { return not_built("xliff-export"); }
int command_xliff_import(int, char**) { return not_built("xliff-import"); }
