// xliff_commands.h - inktool's commands for translation platforms:
// xliff-export and xliff-import (XLIFF 1.2, read with expat), and font,
// which writes the game's font as a TrueType font for the platforms' size
// checks. A build without expat links xliff_missing.cpp, a build without
// the font (made at build time with fontTools) font_missing.cpp; both say
// so when asked for the command.
#pragma once

// argv after the command's name; each prints its own lines and returns its
// exit code.
int command_xliff_export(int argc, char** argv);
int command_xliff_import(int argc, char** argv);
int command_font(int argc, char** argv);

// The three commands' lines of inktool --help.
#define INKTOOL_XLIFF_USAGE                                                          \
    "  xliff-export [-o FILE] [--dir DIR] [--source DIR]\n"                            \
    "      Writes an XLIFF 1.2 file for translation platforms: one trans-unit per\n"   \
    "      message with text, its id the message id, with the room of a line in\n"   \
    "      pixels (maxwidth) and the flags a platform's size check reads.\n"          \
    "      --source DIR as for po-export.\n"                                           \
    "  xliff-import FILE [--dir DIR] [--strict] [--fold]\n"                            \
    "      Replaces the text of every message whose unit has a target marked\n"       \
    "      translated, with the checks and messages of po-import; on an error\n"      \
    "      nothing is written.\n"                                                      \
    "  font -o FILE.ttf\n"                                                             \
    "      Writes the game's font as a TrueType font (family \"Inkwright\"), whose\n"  \
    "      widths at 16 pixels are the widths the box's fit is measured with.\n"
