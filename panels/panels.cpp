// panels.cpp - the table of the side panels, by PanelState.
#include "panels.h"

const Panel Panels[PanelCount] = {
    // NoPanel: nothing is open.
    {"none", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"box_options", draw_box_options, draw_message_type_list, box_options_press, nullptr, box_options_on_reload,
     clamp_icon_scroll, box_options_layout},
    {"text_options", draw_text_options, nullptr, text_options_press, nullptr, nullptr, nullptr,
     text_options_layout},
    {"search", draw_search, nullptr, search_press, search_key, nullptr, nullptr, search_layout},
};
