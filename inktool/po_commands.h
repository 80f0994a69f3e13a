// po_commands.h - inktool's commands for gettext PO files: po-export and
// po-import. They need gettext's libgettextpo; a build without it (the bare
// MinGW cross build of `make cross` has none) links po_missing.cpp instead, whose commands
// say that this build leaves them out. INKTOOL_PO is 1 in a build with them.
#pragma once

#ifndef INKTOOL_PO
#define INKTOOL_PO 0
#endif

// argv after the command's name; each prints its own lines and returns its
// exit code.
int command_po_export(int argc, char** argv);
int command_po_import(int argc, char** argv);

// The two commands' lines of inktool --help.
#if INKTOOL_PO
#define INKTOOL_PO_USAGE                                                              \
    "  po-export [-o FILE] [--dir DIR] [--source DIR] [--previews OUTDIR] [--force]\n"  \
    "      Writes a gettext PO file for translators: one entry per message with\n"     \
    "      text, msgctxt its id, msgid its text in the script notation. With\n"        \
    "      --source DIR (the original set), msgid comes from there and msgstr\n"       \
    "      holds DIR's text where it differs. --previews names each entry's\n"         \
    "      images of inktool preview in its comment.\n"                                \
    "  po-import FILE [--dir DIR] [--rom ROM] [--strict] [--fold]\n"                  \
    "      Replaces the text of every message whose entry has a translation that\n"   \
    "      is not fuzzy. Errors are reported as FILE:LINE: message, and then\n"        \
    "      nothing is written; warnings for lines that do not fit their box\n"        \
    "      (--strict: errors). --fold as for import. With --rom, then reports the\n" \
    "      room the new set has in ROM (as check --rom).\n"
#else
#define INKTOOL_PO_USAGE                                                              \
    "  po-export, po-import\n"                                                         \
    "      Not in this build of inktool: it was built without gettext's\n"             \
    "      libgettextpo, which reads and writes PO files.\n"
#endif
