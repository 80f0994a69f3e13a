// layout_dump - prints every named rectangle of the window's layout tables,
// one "NAME x y w h" line each, for the scripts that press and read the real
// window (tests/e2e, docs/make-screenshots.sh): the numbers exist once, in
// the tables the editor draws and hit-tests with. Opens no window.
//
// A place has w and h 0; a hit region takes presses from x to x + w and y to
// y + h, both included.
#include <cstdio>
#include <span>

#include "editor/app.h"
#include "panels/panels.h"

namespace {

void print(std::span<const NamedRect> rects) {
    for (const NamedRect& r : rects)
        std::printf("%s %d %d %d %d\n", r.name, r.rect.x, r.rect.y, r.rect.w, r.rect.h);
}

}  // namespace

int main() {
    print(main_layout::NamedRects);
    for (const Panel& panel : Panels)
        if (panel.layout) print(panel.layout());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
