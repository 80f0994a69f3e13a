// preview.h - inktool preview: every box of the message set drawn without a
// window by the editor's renderer, one PNG per box, and a proofreading sheet
// (index.html) beside them. It needs SDL, the renderer and libpng; a build
// without them (the tools-only cross build) links preview_missing.cpp,
// whose command says so. INKTOOL_PREVIEW is 1 in a build with it.
#pragma once

#ifndef INKTOOL_PREVIEW
#define INKTOOL_PREVIEW 0
#endif

// argv after the command's name; prints its own lines, returns its exit code.
int command_preview(int argc, char** argv);

#if INKTOOL_PREVIEW
#define INKTOOL_PREVIEW_USAGE                                                          \
    "  preview -o OUTDIR [--dir DIR] [--changed-since DIR2] [--only ID[,ID...]]\n"     \
    "          [--scale N] [--workers N]\n"                                            \
    "      Draws every box as the editor shows it into OUTDIR/ID-BOX.png and\n"       \
    "      writes OUTDIR/index.html, a proofreading sheet with each box's text\n"     \
    "      and warnings (lines too wide, too many lines, changed tag counts).\n"
#else
#define INKTOOL_PREVIEW_USAGE                                                          \
    "  preview\n"                                                                      \
    "      Not in this build of inktool: it was built without SDL and libpng,\n"      \
    "      which draw the boxes and write the images.\n"
#endif
