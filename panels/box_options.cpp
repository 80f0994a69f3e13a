// box_options.cpp - the Box Options panel: the message's icon, box type and
// screen position, the sound effect that opens the box, and the box_style
// nibble of the current table record.
//
// The header fields (icon, box_type, box_position) live in EditState and only
// reach the message when the box is committed; the sound code lives in the
// EditBuffer. Both set dirty. The box_style nibble is the exception: it is
// written into MessageTable at once and is saved with the table whether or
// not the box is ever committed.
//
// Index
//   [SECTION] Panel state and fixed places
//   [SECTION] Interface strings
//   [SECTION] Drawing
//   [SECTION] Icon page (reload, end of pass)
//   [SECTION] Press handling
//   [SECTION] set_sound
#include <iterator>

#include "../editor/app.h"
#include "../render/render.h"
#include "panels.h"

//-----------------------------------------------------------------------------
// [SECTION] Panel state and fixed places
//-----------------------------------------------------------------------------

// Both survive closing the panel: it opens where it was left.
int16_t icon_scroll = 0;
uint8_t marked_icon = 0;

namespace {

constexpr int IconsPerPage = 8;
constexpr uint8_t NoIconPicture = 128;      // strip cell that reads "No Icon"
constexpr uint8_t NoIconValue = 0xFE;       // header icon byte: no icon
constexpr int16_t ScrollClampAbove = 5159;  // beyond the strip's last pixel

// The strip page is blitted between the two arrows of the "Icon:" line.
constexpr int StripX = 460;
constexpr int StripY = 40;
constexpr int StripRight = StripX + IconPageWidth - 1;   // 779
constexpr int StripBottom = 80;

// A hit region; both bounds are included.
struct Region {
    int x0, x1, y0, y1;
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The arrows are tested only right of these x, which the regions below
// already imply; kept so the rule reads as the panel was laid out.
constexpr int PageArrowsFromX = 451;
constexpr int SoundArrowsFromX = 463;
constexpr Region PageBack{451, 461, 48, 64};
// The ">" region runs 100 pixels wide, past the window's right edge.
constexpr Region PageForward{782, 882, 48, 64};
constexpr Region IconPick{StripX, StripRight, StripY, StripBottom};
constexpr Region SoundBack{463, 476, 100, 118};
constexpr Region SoundForward{736, 747, 100, 118};

struct Choice {
    int x0, x1;
    uint8_t value;
};

constexpr int LocationY0 = 162, LocationY1 = 180;
constexpr uint8_t PositionBottom = 0x00, PositionCenter = 0x23, PositionTop = 0x11;
constexpr Choice LocationChoices[] = {
    {448, 504, PositionBottom},
    {552, 602, PositionCenter},
    {653, 681, PositionTop},
};

constexpr int TypeLine1Y0 = 220, TypeLine1Y1 = 232;
constexpr Choice TypeLine1[] = {
    {445, 480, 0},   // Black
    {508, 532, 1},   // Sign
    {561, 588, 8},   // Blue
    {616, 640, 9},   // Red
    {665, 695, 3},   // Staff
    {723, 757, 13},  // Paper
};
constexpr int TypeLine2Y0 = 252, TypeLine2Y1 = 264;
constexpr Choice TypeLine2[] = {
    {448, 508, 2},   // Faint Blue
    {538, 575, 6},   // Varies
    {604, 640, 4},   // None
    {664, 780, 5},   // None (black text)
};

// The box_style regions lie on the second Message Type line, so one press can
// choose a type and write box_style at the same time.
constexpr int StyleY0 = 250, StyleY1 = 265;
constexpr uint32_t BoxStyleByte = 2;   // within the TableEntry
constexpr Choice StyleChoices[] = {
    {450, 490, 4},
    {530, 740, 5},
};

// Picking one of these strip positions stores the position itself as the
// icon value, not the first value that shows the picture. The box then draws
// IconMap[position], which may be another picture (or none); the cursor stays
// on the picked position until the next reload moves it.
constexpr uint8_t PositionsKeptAsValue[] = {5, 11, 17, 39, 74, 75, 76, 89};

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Interface strings
//-----------------------------------------------------------------------------
// 0x04 switches to yellow for the current choice, 0xD3 back to the default.
// The blanks of the two arrow lines leave room for the strip and the name.

namespace {

constexpr char TitleText[] = "Box Options";
constexpr char IconLine[] = "Icon: <                                              >";
constexpr char SoundLine[] = "Sound: <                                      >";
constexpr char LocationTitle[] = "Message Location (not emulated):";
constexpr char TypeTitle[] = "Message Type:";
static_assert(sizeof IconLine == 55 && sizeof SoundLine == 48);

constexpr char LocationBottom[] = " \x04 Bottom\xd3        Center        Top";
constexpr char LocationCenter[] = "  Bottom       \x04 Center\xd3        Top";
constexpr char LocationTop[] = "  Bottom        Center       \x04 Top\xd3";

constexpr char TypeBlack[] =
    "\x04 Black\xd3    Sign    Blue    Red    Staff    Paper\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypeSign[] =
    " Black   \x04 Sign\xd3    Blue    Red    Staff    Paper\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypeFaintBlue[] =
    " Black    Sign    Blue    Red    Staff    Paper\x11\x11\x04 Faint Blue\xd3    Varies    None    None (black text)";
constexpr char TypeStaff[] =
    " Black    Sign    Blue    Red   \x04 Staff\xd3    Paper\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypeVaries[] =
    " Black    Sign    Blue    Red    Staff    Paper\x11\x11 Faint Blue   \x04 Varies\xd3    None    None (black text)";
constexpr char TypeBlue[] =
    " Black    Sign   \x04 Blue\xd3    Red    Staff    Paper\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypeRed[] =
    " Black    Sign    Blue   \x04 Red\xd3    Staff    Paper\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypePaper[] =
    " Black    Sign    Blue    Red    Staff   \x04 Paper\xd3\x11\x11 Faint Blue    Varies    None    None (black text)";
constexpr char TypeNone[] =
    " Black    Sign    Blue    Red    Staff    Paper\x11\x11 Faint Blue    Varies   \x04 None\xd3    None (black text)";

const char* location_list(uint8_t position) {
    if (position == PositionTop) return LocationTop;
    if (position == PositionCenter) return LocationCenter;
    return LocationBottom;
}

// Types without a button of their own (4, 5, 7, 10, 11, 12, 14) show "None";
// 15 shares the tile of 9 and so reads "Red".
const char* type_list(uint8_t box_type) {
    switch (box_type & 0x0F) {
        case 0: return TypeBlack;
        case 1: return TypeSign;
        case 2: return TypeFaintBlue;
        case 3: return TypeStaff;
        case 6: return TypeVaries;
        case 8: return TypeBlue;
        case 9:
        case 15: return TypeRed;
        case 13: return TypePaper;
        default: return TypeNone;
    }
}

// The lists are drawn with option_list_mode so that their 0xD3 gives white
// even while the message's box type draws its own text black.
void draw_option_list(int x, int y, const char* text) {
    option_list_mode = true;
    draw_string(app.screen, x, y, text);
    option_list_mode = false;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

void draw_box_options() {
    draw_string(app.screen, 450, 16, TitleText);
    draw_string(app.screen, 416, 50, IconLine);

    if (app.images.icon_strip) {
        SDL_Rect page{icon_scroll, 0, static_cast<Uint16>(IconPageWidth), IconCellSize};
        SDL_Rect at{StripX, StripY, 0, 0};
        SDL_BlitSurface(app.images.icon_strip, &page, app.screen, &at);
    }

    // The cursor shows only while its picture is on the page shown.
    const int p = IconMap[marked_icon] == NoIconCell ? NoIconPicture : IconMap[marked_icon];
    const int left = IconCellSize * p;
    if (app.images.icon_cursor && left >= icon_scroll && left <= icon_scroll + IconPageWidth - 1) {
        SDL_Rect at{static_cast<Sint16>(StripX + IconCellSize * (p % IconsPerPage)), StripY, 0, 0};
        SDL_BlitSurface(app.images.icon_cursor, nullptr, app.screen, &at);
    }

    draw_string(app.screen, 416, 100, SoundLine);
    // The renderer never leaves sound_index past "No Sound"; the bound keeps
    // the name table read in range all the same.
    const uint32_t shown = sound_index <= SoundCount ? sound_index : SoundCount;
    draw_string(app.screen, 481, 100, SoundTable.names[shown]);

    draw_string(app.screen, 416, 140, LocationTitle);
    draw_option_list(440, 164, location_list(ed.box_position));
    draw_string(app.screen, 416, 195, TypeTitle);
}

// Drawn later in the pass than the rest of the panel: after the box tile is
// chosen for the current type.
void draw_message_type_list() { draw_option_list(440, 219, type_list(ed.box_type)); }

//-----------------------------------------------------------------------------
// [SECTION] Icon page (reload, end of pass)
//-----------------------------------------------------------------------------

// After a reload the panel shows the page of the message's icon with the
// cursor on it. An icon without a picture gives a page far past the strip,
// which the clamp at the end of the pass turns into the No Icon page.
void box_options_on_reload() {
    marked_icon = ed.icon;
    icon_scroll = static_cast<int16_t>(IconMap[ed.icon] / IconsPerPage * IconPageWidth);
}

void clamp_icon_scroll() {
    if (icon_scroll > ScrollClampAbove) icon_scroll = LastIconPage;
}

//-----------------------------------------------------------------------------
// [SECTION] Press handling
//-----------------------------------------------------------------------------
// Every step runs for every press: a press may hit more than one region
// (the "<" arrow and the first picture, a type word and a box_style region).

namespace {

void press_page_arrows(int x, int y) {
    if (x < PageArrowsFromX) return;
    if (PageBack.holds(x, y) && icon_scroll != 0) icon_scroll -= IconPageWidth;
    if (PageForward.holds(x, y) && icon_scroll < LastIconPage) icon_scroll += IconPageWidth;
}

// The first icon value whose picture stands at a strip position, or 255.
uint8_t first_value_at(int position) {
    for (int v = 0; v < 255; ++v)
        if (IconMap[v] == position) return static_cast<uint8_t>(v);
    return 255;
}

void press_icon_pick(int x, int y) {
    if (!IconPick.holds(x, y)) return;
    const int p = (x - StripX) / IconCellSize + icon_scroll / IconCellSize;
    marked_icon = first_value_at(p);
    ed.icon = marked_icon;
    for (uint8_t kept : PositionsKeptAsValue)
        if (p == kept) ed.icon = kept;
    if (icon_scroll >= LastIconPage) ed.icon = NoIconValue;
    ed.dirty = DirtyEdited;
}

// Stepping past either end of the list goes through "No Sound", which is the
// absence of a sound code: leaving it inserts one at the start of the box,
// reaching it removes the first one.
void press_sound_arrows(int x, int y) {
    if (x < SoundArrowsFromX) return;
    if (SoundBack.holds(x, y)) {
        if (sound_index == 0) {
            sound_index = SoundCount;
            set_sound(0, SoundCount, SoundRemove);
        } else {
            const bool was_none = sound_index == SoundCount;
            sound_index -= 1;
            set_sound(0, sound_index, was_none ? SoundInsert : SoundReplace);
        }
    }
    if (SoundForward.holds(x, y)) {
        sound_index += 1;
        if (sound_index > SoundCount) sound_index = 0;
        if (sound_index == SoundCount) set_sound(0, SoundCount, SoundRemove);
        else if (sound_index == 0) set_sound(0, 0, SoundInsert);
        else set_sound(0, sound_index, SoundReplace);
    }
}

void press_location(int x, int y) {
    if (y < LocationY0 || y > LocationY1) return;
    for (const Choice& c : LocationChoices) {
        if (x >= c.x0 && x <= c.x1) {
            ed.box_position = c.value;
            ed.dirty = DirtyEdited;
        }
    }
}

void press_type_line(int x, int y, int y0, int y1, const Choice* choices, size_t count) {
    if (y < y0 || y > y1) return;
    for (size_t i = 0; i < count; ++i) {
        if (x >= choices[i].x0 && x <= choices[i].x1) {
            ed.box_type = choices[i].value;
            ed.dirty = DirtyEdited;
        }
    }
}

// Written straight into the table; dirty stays as it is, since no commit is
// needed for it to be saved.
void press_box_style(int x, int y) {
    if (y < StyleY0 || y > StyleY1) return;
    if (ed.entry_offset + TableEntrySize > store.table_size) return;
    uint8_t& style = store.MessageTable[ed.entry_offset + BoxStyleByte];
    for (const Choice& c : StyleChoices)
        if (x >= c.x0 && x <= c.x1) style = static_cast<uint8_t>(c.value << 4 | (style & 0x0F));
}

}  // namespace

void box_options_press(int x, int y) {
    press_page_arrows(x, y);
    press_icon_pick(x, y);
    press_sound_arrows(x, y);
    press_location(x, y);
    press_type_line(x, y, TypeLine1Y0, TypeLine1Y1, TypeLine1, std::size(TypeLine1));
    press_type_line(x, y, TypeLine2Y0, TypeLine2Y1, TypeLine2, std::size(TypeLine2));
    press_box_style(x, y);
}

//-----------------------------------------------------------------------------
// [SECTION] set_sound
//-----------------------------------------------------------------------------

namespace {

// Index of the first byte 0x1E before the buffer's end that still has its two
// id bytes before the 0xFF, or EditBufferSize when there is none. The scan
// looks at single bytes, so it can stop on an id byte of another code; it
// finds the first sound code while the panel shows the last one.
uint32_t first_sound_code() {
    for (uint32_t i = 0; i < EditBufferSize && ed.EditBuffer[i] != EndOfBuffer; ++i) {
        if (ed.EditBuffer[i] != SoundCode) continue;
        // A code cut short by the buffer's end would have its id written over
        // the 0xFF; such a code is treated as absent.
        if (i + 2 >= EditBufferSize || ed.EditBuffer[i + 1] == EndOfBuffer ||
            ed.EditBuffer[i + 2] == EndOfBuffer)
            return EditBufferSize;
        return i;
    }
    return EditBufferSize;
}

}  // namespace

void set_sound(uint32_t position, uint32_t index, int mode) {
    // "No Sound" has no id: only removal can use it.
    const uint32_t id = index < SoundCount ? SoundTable.ids[index] : 0;
    const uint8_t high = static_cast<uint8_t>(id >> 8), low = static_cast<uint8_t>(id);
    switch (mode) {
        case SoundReplace: {
            if (index >= SoundCount) return;
            const uint32_t at = first_sound_code();
            if (at == EditBufferSize) return;
            ed.EditBuffer[at + 1] = high;
            ed.EditBuffer[at + 2] = low;
            ed.dirty = DirtyEdited;
            return;
        }
        case SoundInsert:
        {
            if (index >= SoundCount) return;
            const uint32_t before = edit_length();
            // Each byte goes in front of the one inserted before it.
            edit_insert(position, low);
            edit_insert(position, high);
            edit_insert(position, SoundCode);
            // As with removal, the text cursor stays on its character: left
            // behind the new code it would stand on the code's id bytes, where
            // typed characters are silently not inserted.
            if (edit_length() == before + 3 && ed.cursor > position) ed.cursor += 3;
            return;
        }
        case SoundRemove: {
            const uint32_t at = first_sound_code();
            if (at == EditBufferSize) return;
            edit_delete(at, 3);
            // The text cursor stays on the character it stood on. Left where
            // it was, a cursor behind the code would lie past the box's end,
            // and two Left presses later typing would go in after the box's
            // 0xBF, outside the message.
            if (ed.cursor > at) ed.cursor = ed.cursor >= at + 3 ? ed.cursor - 3 : at;
            return;
        }
        default: return;
    }
}
