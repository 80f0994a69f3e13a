// about.h - the terms every program states after its name and version.
//
// One text for all four programs, so that `--version` of each names the
// same licence as COPYING at the top of the source tree.
#pragma once

// Printed after "<program> <version>" by every program's --version.
inline constexpr const char* LicenceNotice =
    "Copyright (C) 2026 The Inkwright developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
