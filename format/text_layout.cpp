// text_layout.cpp - the text cursor's places in the box text, as draw_text
// puts them, for the Up and Down keys.
//
// The walk is the renderer's: every three-byte code is one unit (so no place
// falls on an argument byte), a newline starts the next line at the line's
// start, and the walk stops where the drawing stops. Only the x relative to
// the line's start matters here: every line of the box starts at the same x,
// with or without an icon.
#include "text_layout.h"

namespace {

// The places of the box text in index order: index 0 at the start of the
// first line, then the index behind each unit that the drawing reaches.
struct Places {
    TextWalker units;
    uint32_t index = 0;
    CaretPlace place;

    // Moves to the next index with a place; false once the drawing stops.
    bool next() {
        if (!units.more() || ends_drawn_text(units.byte())) return false;
        const uint8_t b = units.byte();
        if (b == NewLine) {
            place.line += 1;
            place.x = 0;
        } else {
            place.x += pen_advance(b);
        }
        units.next();
        index = static_cast<uint32_t>(units.at);
        return true;
    }
};

Places places_of(const uint8_t* text, uint32_t length) {
    Places p{TextWalker{text, 0, length, Units::Drawing}, 0, CaretPlace{}};
    return p;
}

int distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

CaretPlace caret_place(const uint8_t* text, uint32_t length, uint32_t cursor) {
    Places p = places_of(text, length);
    CaretPlace found = p.place;
    while (p.next() && p.index <= cursor) found = p.place;
    return found;
}

uint32_t caret_on_adjacent_line(const uint8_t* text, uint32_t length, uint32_t cursor, int direction) {
    const CaretPlace from = caret_place(text, length, cursor);
    if (direction < 0 && from.line == 0) return cursor;
    const uint32_t line = direction < 0 ? from.line - 1 : from.line + 1;

    Places p = places_of(text, length);
    bool found = false;
    uint32_t best = cursor;
    int best_distance = 0;
    do {
        if (p.place.line > line) break;
        if (p.place.line != line) continue;
        const int d = distance(p.place.x, from.x);
        // Strictly nearer only: of two equally near places the first stays.
        if (!found || d < best_distance) {
            found = true;
            best = p.index;
            best_distance = d;
        }
    } while (p.next());
    return best;
}

int line_indent(uint8_t box_type, uint8_t icon) {
    if (icon > LastIconShown) return 0;
    // A number without a picture still indents, as the game does.
    return box_type_info(box_type).light_box ? IconIndentLightBox : IconIndent;
}

std::vector<LineFault> box_fit_faults(const uint8_t* text, uint32_t length, int room) {
    std::vector<LineFault> faults;
    LineFault line;
    bool reached = false;   // the drawing reached a unit on this line
    auto finish_line = [&] {
        const bool hidden = reached && line.line >= BoxLinesShown;
        if (hidden || line.width > room) {
            line.hidden = hidden;
            faults.push_back(line);
        }
    };
    for (TextWalker units{text, 0, length, Units::Drawing}; units.more(); units.next()) {
        const uint8_t b = units.byte();
        if (ends_drawn_text(b)) break;
        reached = true;
        if (b == NewLine) {
            finish_line();
            line = LineFault{line.line + 1, static_cast<uint32_t>(units.at + 1), 0, false};
            reached = false;
            continue;
        }
        line.width += pen_advance(b);
    }
    finish_line();
    return faults;
}
