// po_missing.cpp - po-export and po-import in a build without gettext's
// libgettextpo: they say so instead of running.
#include <cstdio>

#include "inktool.h"
#include "po_commands.h"

static int not_built(const char* name) {
    std::fprintf(stderr,
                 "inktool: %s is not in this build: inktool was built without gettext's libgettextpo, "
                 "which reads and writes PO files\n",
                 name);
    return ExitUsage;
}

int command_po_export(int, char**) { return not_built("po-export"); }
int command_po_import(int, char**) { return not_built("po-import"); }
