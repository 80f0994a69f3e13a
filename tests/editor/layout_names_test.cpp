// layout_names_test.cpp - the named rectangles that layout_dump prints for
// the scripts: one rectangle per name, and every panel in the table lends
// its own.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor/app.h"
#include "panels/panels.h"

namespace {

TEST(LayoutNames, EveryNameIsOneRectangle) {
    std::map<std::string, int> seen;
    for (const NamedRect& r : main_layout::NamedRects) ++seen[r.name];
    int panels_with_layout = 0;
    for (const Panel& panel : Panels) {
        if (!panel.layout) continue;
        ++panels_with_layout;
        EXPECT_FALSE(panel.layout().empty()) << panel.name;
        for (const NamedRect& r : panel.layout()) {
            ++seen[r.name];
            // A panel's rectangles carry its name, so two panels never clash.
            EXPECT_EQ(std::string(r.name).rfind(std::string(panel.name) + ".", 0), 0u) << r.name;
        }
    }
    EXPECT_EQ(panels_with_layout, PanelCount - 1);   // all but NoPanel
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

}  // namespace
