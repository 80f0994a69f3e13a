// search.cpp - the Search panel: a text field, the "Search!" button and the
// list of matching messages, each labelled with its record's byte offset in
// MessageTable. A list longer than the panel has room for is shown a page of
// rows at a time, with its length and two page arrows below it.
//
// The search reads the committed text in MessageData, not the edit buffer. It
// compares without regard to case and only lets a match start within the
// first bytes of a message's text, which keeps it cheap over the whole table.
//
// Index
//   [SECTION] State and layout
//   [SECTION] Drawing
//   [SECTION] Press handling
//   [SECTION] Keys
//   [SECTION] search_messages
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "panels.h"
#include "render/render.h"

//-----------------------------------------------------------------------------
// [SECTION] State and layout
//-----------------------------------------------------------------------------

SearchState search;

namespace {

constexpr char InitialSearchText[] = "Text to search for.";
static_assert(sizeof InitialSearchText <= SearchTextSize);

// One rectangle per control, drawn at its x and y and hit with both bounds
// included. The field takes presses from a little left of the panel's edge;
// the "Search!" label takes presses a little right of where its colour code
// and blank start it.
namespace layout {
constexpr SDL_Rect Title = layout_place(450, 16);
constexpr SDL_Rect Field = layout_rect(395, 40, 384, 16);
constexpr SDL_Rect Count = layout_place(416, 40);
constexpr SDL_Rect FieldText = layout_place(526, 40);
constexpr SDL_Rect SearchLabel = layout_place(456, 64);
constexpr SDL_Rect SearchPress = layout_rect(462, 64, 50, 14);
// Result i is this label moved by the steps below: eight to a row.
constexpr SDL_Rect FirstResult = layout_rect(416, 88, 30, 16);
constexpr int ResultStepX = 45, ResultStepY = 24;
constexpr int ResultsPerRow = 8;
// The panel has room for eleven rows of labels, the last one cut by the
// window's bottom edge: 88 labels. A longer list is shown 88 labels a page,
// each page laid out like the whole list's first 88, with "N results" on the
// "Search!" line and two page arrows at the bottom right, beside the last
// rows and cut from the box arrows image: up for the page before (shown only
// when there is one) and down for the page after (the square on the last).
constexpr size_t ResultsPerPage = 88;
constexpr SDL_Rect ResultCount = layout_place(560, 64);
constexpr SDL_Rect PreviousPage = layout_rect(776, 298, 16, 16);
constexpr SDL_Rect NextPage = layout_rect(776, 322, 16, 16);
constexpr int ArrowUpCell = 16, ArrowDownCell = 0, ArrowLastCell = 32;
}  // namespace layout

// The controls by name, for the scripts that press them (layout_dump).
constexpr NamedRect NamedRects[] = {
    {"search.Field", layout::Field},
    {"search.FieldText", layout::FieldText},
    {"search.SearchPress", layout::SearchPress},
    {"search.FirstResult", layout::FirstResult},
    {"search.SecondResult", shifted(layout::FirstResult, layout::ResultStepX, 0)},
    {"search.PreviousPage", layout::PreviousPage},
    {"search.NextPage", layout::NextPage},
};

// A match may start at any of the first 18 bytes of the text, which begins
// behind the header.
constexpr uint32_t SearchWindow = 18;
constexpr uint8_t BlankColourCode = 0x01;   // compares as a blank
constexpr uint8_t FoldAbove = 0x60;
constexpr uint8_t FoldStep = 0x20;
constexpr uint8_t PrintableFirst = 32, PrintableLast = 126;

using namespace layout;

int result_x(size_t i) { return FirstResult.x + ResultStepX * static_cast<int>(i % ResultsPerRow); }
// In long, not in SDL's 16-bit coordinates: a long list runs far below the
// window and must not wrap around into it.
long result_y(size_t i) { return FirstResult.y + ResultStepY * static_cast<long>(i / ResultsPerRow); }

uint8_t fold(uint8_t b) { return b > FoldAbove ? static_cast<uint8_t>(b - FoldStep) : b; }

//---- Pages of results --------------------------------------------------------
// The labels shown are results [first_shown, first_shown + shown_count); the
// j-th of them stands where result j stands in the whole list's layout.

bool paged() { return search.results.size() > ResultsPerPage; }

size_t page_count() { return (search.results.size() + ResultsPerPage - 1) / ResultsPerPage; }

size_t first_shown() { return paged() ? static_cast<size_t>(search.result_page) * ResultsPerPage : 0; }

size_t shown_count() {
    const size_t first = first_shown();
    if (first >= search.results.size()) return 0;
    return std::min(search.results.size() - first, ResultsPerPage);
}

bool has_previous_page() { return paged() && search.result_page > 0; }
bool has_next_page() { return paged() && search.result_page + 1 < page_count(); }

void draw_page_arrow(const PanelContext& c, int cell, const SDL_Rect& place) {
    if (!c.box_arrows || !c.screen) return;
    SDL_Rect source = layout_rect(cell, 0, place.w, place.h);
    SDL_Rect target = place;
    SDL_BlitSurface(c.box_arrows, &source, c.screen, &target);
}

void draw_paging(const PanelContext& c) {
    char line[32];
    std::snprintf(line, sizeof line, "%zu results", search.results.size());
    draw_string(c.screen, ResultCount, line);
    if (has_previous_page()) draw_page_arrow(c, ArrowUpCell, PreviousPage);
    draw_page_arrow(c, has_next_page() ? ArrowDownCell : ArrowLastCell, NextPage);
}

void press_paging(int x, int y) {
    if (hits(PreviousPage, x, y) && has_previous_page()) search.result_page -= 1;
    if (hits(NextPage, x, y) && has_next_page()) search.result_page += 1;
}

}  // namespace

void reset_search() {
    std::memset(search.search_text, 0, SearchTextSize);
    std::memcpy(search.search_text, InitialSearchText, sizeof InitialSearchText);
    search.search_length = 0;   // the initial text counts as nothing typed
    search.results.clear();
    search.result_page = 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

void draw_search(const PanelContext& c) {
    draw_string(c.screen, Title, "Search (Minimum: 5 Characters)");
    char label[32];
    std::snprintf(label, sizeof label, "Search (%d/20):", search.search_length);
    draw_string(c.screen, Count, label);
    draw_string(c.screen, FieldText, reinterpret_cast<const char*>(search.search_text));
    draw_string(c.screen, SearchLabel, "\x04 Search!");

    // The current record's label is yellow, so the list follows navigation
    // done elsewhere. Labels below the window's edge are not drawn.
    const size_t first = first_shown();
    for (size_t j = 0; j < shown_count() && result_y(j) < WindowHeight; ++j) {
        const uint32_t record = search.results[first + j];
        std::snprintf(label, sizeof label, record == ed.entry_offset ? "\x04%04X" : "%04X", static_cast<unsigned>(record));
        draw_string(c.screen, layout_place(result_x(j), static_cast<int>(result_y(j))), label);
    }
    if (paged()) draw_paging(c);
}

//-----------------------------------------------------------------------------
// [SECTION] Press handling
//-----------------------------------------------------------------------------

// A press on the field gives it the keyboard, emptied. A result opens like
// the message arrows: the reload step of this pass shows the chosen message's
// first box, and an uncommitted edit is dropped. The panel stays open (also
// for the press on the main window's Search button that opened it).
void search_press(const PanelContext& c, int x, int y) {
    if (hits(Field, x, y) && c.pointer) {
        c.pointer->mouse_mode = MouseSearchTyping;
        search_clear_field();
    }
    if (hits(SearchPress, x, y) && search.search_length >= SearchMinLength) search_messages(search.search_text);

    // The label's rectangle moved to the j-th label shown, in long: see
    // result_y.
    const size_t first = first_shown();
    for (size_t j = 0; j < shown_count() && result_y(j) <= y; ++j) {
        const int x0 = result_x(j);
        const long y0 = result_y(j);
        if (x >= x0 && x <= x0 + FirstResult.w && y >= y0 && y <= y0 + FirstResult.h) {
            open_message(search.results[first + j]);
            break;   // the label regions do not overlap
        }
    }
    if (paged()) press_paging(x, y);
    open_panel(c, SearchPanel);
}

void search_clear_field() {
    std::memset(search.search_text, 0, SearchTextSize);
    search.search_length = 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Keys
//-----------------------------------------------------------------------------

// While the field has the keyboard: printable ASCII is appended up to the
// limit, Backspace takes the last character back; every other key is ignored.
bool search_key(const PanelContext& c, const SDL_keysym& key) {
    if (!c.pointer || c.pointer->mouse_mode != MouseSearchTyping) return false;
    if (key.unicode >= PrintableFirst && key.unicode <= PrintableLast && search.search_length < SearchMaxLength) {
        search.search_text[search.search_length] = static_cast<uint8_t>(key.unicode & 0xFF);
        search.search_length += 1;
    }
    if (key.sym == SDLK_BACKSPACE && search.search_length > 0) {
        search.search_text[search.search_length - 1] = 0;
        search.search_length -= 1;
    }
    return true;
}

std::span<const NamedRect> search_layout() { return NamedRects; }

//-----------------------------------------------------------------------------
// [SECTION] search_messages
//-----------------------------------------------------------------------------

namespace {

enum class Compare { Match, FailedAtEnd, Failed };

// Compares the folded text with the message bytes from `pos` on, a unit at
// a time: sound codes are passed over with their id and use up no character.
// Reads stop at `end`, the end of the data in use, so a broken offset never
// reads past it.
Compare compare_at(const uint8_t* data, uint32_t pos, uint32_t end, const uint8_t* text, uint32_t n) {
    TextWalker w{data, pos, end};
    for (uint32_t k = 0; k < n; w.next()) {
        if (!w.more()) return Compare::Failed;
        const uint8_t raw = w.byte();
        if (raw == SoundCode) continue;
        const uint8_t b = raw == BlankColourCode ? ' ' : fold(raw);
        if (b != text[k]) return raw == EndOfMessage ? Compare::FailedAtEnd : Compare::Failed;
        ++k;
    }
    return Compare::Match;
}

}  // namespace

void search_messages(uint8_t* text) {
    search.results.clear();
    search.result_page = 0;
    uint32_t n = 0;
    while (n < SearchTextSize && text[n] != 0) ++n;
    // The folded text stays in the field, which then shows it in capitals.
    for (uint32_t i = 0; i < n; ++i) text[i] = fold(text[i]);

    // Room for every record at once, so a search allocates at most once.
    search.results.reserve(store.table_size / TableRecordSize);
    const uint8_t* data = store.MessageData.data();
    const uint32_t end = std::min<uint32_t>(store.data_length, static_cast<uint32_t>(store.MessageData.size()));
    // Every record but the last one of the table is searched. The last one is
    // the last whole record: stray bytes after it (a table whose size is no
    // multiple of 8) are no record and must not turn the terminator into a
    // message, just as the alignment pass of the commit leaves it alone.
    for (uint32_t e = 0; e + TableRecordSize < table_records_end(); e += TableRecordSize) {
        const uint32_t text_start = message_offset_of_record(e) + MessageHeaderSize;
        for (uint32_t s = text_start; s < text_start + SearchWindow; ++s) {
            const Compare c = compare_at(data, s, end, text, n);
            if (c == Compare::Match) {
                search.results.push_back(e);
                break;
            }
            // A failure at the message's end: no later start can match.
            if (c == Compare::FailedAtEnd) break;
        }
    }
}
