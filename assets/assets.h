// assets.h - the embedded PNG images, compiled in from assets/*.png.
#pragma once

#include <cstddef>

#define INKWRIGHT_ASSET(name)                 \
    extern const unsigned char name##_png[]; \
    extern const size_t name##_png_size;

INKWRIGHT_ASSET(font)
INKWRIGHT_ASSET(main_background)
INKWRIGHT_ASSET(box_backgrounds)
INKWRIGHT_ASSET(icon_strip)
INKWRIGHT_ASSET(box_arrows)
INKWRIGHT_ASSET(icon_cursor)
INKWRIGHT_ASSET(panel_background)
INKWRIGHT_ASSET(window_icon)

#undef INKWRIGHT_ASSET
