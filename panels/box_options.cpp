// box_options.cpp - the Box Options panel: the message's icon, box type and
// screen position, the sound effect that opens the box, and the box_style
// nibble of the current table record.
//
// Every change is a store action: the header fields (icon, box_type,
// box_position) wait in the edit state until the box is committed, the sound
// code lives in the EditBuffer, and both set dirty. The box_style nibble is
// the exception: the store writes it into MessageTable at once, and it is
// saved with the table whether or not the box is ever committed. The panel
// keeps only its own state: the icon page and the marked icon.
//
// Index
//   [SECTION] Panel state and layout
//   [SECTION] Interface strings
//   [SECTION] Drawing
//   [SECTION] Icon page (reload, end of pass)
//   [SECTION] Press handling
//   [SECTION] set_sound
#include <array>
#include <iterator>
#include <string>

#include "panels.h"
#include "render/render.h"

//-----------------------------------------------------------------------------
// [SECTION] Panel state and layout
//-----------------------------------------------------------------------------

BoxOptionsState box_options;

namespace {

constexpr uint8_t NoIconPicture = IconStripCells - 1;  // strip cell that reads "No Icon"
// The strip's last pixel; a page starting beyond it shows nothing.
constexpr int16_t ScrollClampAbove = IconStripCells * IconCellSize - 1;

// One rectangle per control, drawn at its x and y and hit with both bounds
// included. The arrows are part of the two arrow lines' text, so they have a
// hit region only; so have the words of the two lists, drawn as one string.
namespace layout {
constexpr SDL_Rect Title = layout_place(450, 16);
constexpr SDL_Rect IconLine = layout_place(416, 50);
// The page of eight pictures, between the two arrows of the "Icon:" line;
// a press anywhere on it, down to y 80, picks a picture.
constexpr SDL_Rect IconStrip = layout_rect(460, 40, IconPageWidth - 1, IconCellSize);
constexpr SDL_Rect PageBack = layout_rect(451, 48, 10, 16);
// The ">" region runs 100 pixels wide, past the window's right edge.
constexpr SDL_Rect PageForward = layout_rect(782, 48, 100, 16);
constexpr SDL_Rect SoundLine = layout_place(416, 100);
constexpr SDL_Rect SoundName = layout_place(481, 100);
constexpr SDL_Rect SoundBack = layout_rect(463, 100, 13, 18);
constexpr SDL_Rect SoundForward = layout_rect(736, 100, 11, 18);
constexpr SDL_Rect LocationTitle = layout_place(416, 140);
constexpr SDL_Rect LocationList = layout_place(440, 164);
constexpr SDL_Rect TypeTitle = layout_place(416, 195);
constexpr SDL_Rect TypeList = layout_place(440, 219);
// The words of the Message Location list.
constexpr SDL_Rect Bottom = layout_rect(448, 162, 56, 18);
constexpr SDL_Rect Center = layout_rect(552, 162, 50, 18);
constexpr SDL_Rect Top = layout_rect(653, 162, 28, 18);
// The words of the Message Type list: its first line, then its second.
constexpr SDL_Rect Black = layout_rect(445, 220, 35, 12);
constexpr SDL_Rect Sign = layout_rect(508, 220, 24, 12);
constexpr SDL_Rect Blue = layout_rect(561, 220, 27, 12);
constexpr SDL_Rect Red = layout_rect(616, 220, 24, 12);
constexpr SDL_Rect Staff = layout_rect(665, 220, 30, 12);
constexpr SDL_Rect Paper = layout_rect(723, 220, 34, 12);
constexpr SDL_Rect FaintBlue = layout_rect(448, 252, 60, 12);
constexpr SDL_Rect Varies = layout_rect(538, 252, 37, 12);
constexpr SDL_Rect None = layout_rect(604, 252, 36, 12);
constexpr SDL_Rect NoneBlackText = layout_rect(664, 252, 116, 12);
// The box_style regions lie on the second Message Type line, so one press can
// choose a type and write box_style at the same time.
constexpr SDL_Rect Style4 = layout_rect(450, 250, 40, 15);
constexpr SDL_Rect Style5 = layout_rect(530, 250, 210, 15);
}  // namespace layout

// The controls by name, for the scripts that press them (layout_dump).
constexpr NamedRect NamedRects[] = {
    {"box_options.IconStrip", layout::IconStrip},
    {"box_options.PageBack", layout::PageBack},
    {"box_options.PageForward", layout::PageForward},
    {"box_options.SoundName", layout::SoundName},
    {"box_options.SoundBack", layout::SoundBack},
    {"box_options.SoundForward", layout::SoundForward},
    {"box_options.LocationList", layout::LocationList},
    {"box_options.TypeList", layout::TypeList},
    {"box_options.Bottom", layout::Bottom},
    {"box_options.Center", layout::Center},
    {"box_options.Top", layout::Top},
    {"box_options.Black", layout::Black},
    {"box_options.Sign", layout::Sign},
    {"box_options.Blue", layout::Blue},
    {"box_options.Red", layout::Red},
    {"box_options.Staff", layout::Staff},
    {"box_options.Paper", layout::Paper},
    {"box_options.FaintBlue", layout::FaintBlue},
    {"box_options.Varies", layout::Varies},
    {"box_options.None", layout::None},
    {"box_options.NoneBlackText", layout::NoneBlackText},
    {"box_options.Style4", layout::Style4},
    {"box_options.Style5", layout::Style5},
};

// The arrows are tested only right of these x, which the regions already
// imply; kept so the rule reads as the panel was laid out.
constexpr int PageArrowsFromX = 451;
constexpr int SoundArrowsFromX = 463;

// A word of a list and the value a press on it chooses.
struct Choice {
    SDL_Rect region;
    uint8_t value;
};

// The regions of the words of the two lists, in the order of the format's
// name tables (BoxPositionNames, BoxTypeNames), which give the values.
constexpr SDL_Rect LocationWords[BoxPositionNameCount] = {layout::Bottom, layout::Center, layout::Top};
constexpr SDL_Rect TypeWords[BoxTypeNameCount] = {
    layout::Black, layout::Sign,      layout::Blue,   layout::Red,  layout::Staff,
    layout::Paper, layout::FaintBlue, layout::Varies, layout::None, layout::NoneBlackText,
};

constexpr Choice StyleChoices[] = {
    {layout::Style4, 4},
    {layout::Style5, 5},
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

constexpr char ChoiceColour = '\x04';  // yellow
constexpr char ChoiceEnd = static_cast<char>(HighlightEnd);

constexpr char TitleText[] = "Box Options";
constexpr char IconLineText[] = "Icon: <                                              >";
constexpr char SoundLineText[] = "Sound: <                                      >";
constexpr char LocationTitleText[] = "Message Location (not emulated):";
constexpr char TypeTitleText[] = "Message Type:";
static_assert(sizeof IconLineText == 55 && sizeof SoundLineText == 48);

// What stands before each word of a list, one blank at least: the colour
// code of the current choice goes in front of that word's last blank (it
// takes no room), and 0xD3 right after the word.
constexpr const char* LocationGaps[BoxPositionNameCount] = {"  ", "        ", "        "};
constexpr int TypesOnFirstLine = 6;
constexpr const char* TypeGaps[BoxTypeNameCount] = {
    " ", "    ", "    ", "    ", "    ", "    ", "\x11\x11 ", "    ", "    ", "    ",
};
static_assert(BoxTypeNameCount == TypesOnFirstLine + 4);

template <class Names>
std::string option_list(const Names& names, const char* const* gaps, int chosen) {
    std::string list;
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
        const std::string_view gap = gaps[i];
        if (i == chosen) {
            list.append(gap.substr(0, gap.size() - 1));
            list += ChoiceColour;
            list += ' ';
            list += names[i].name;
            list += ChoiceEnd;
        } else {
            list.append(gap);
            list += names[i].name;
        }
    }
    return list;
}

// Each list with each of its words chosen, built once.
template <class Names, size_t N>
const std::array<std::string, N>& option_lists(const Names (&names)[N], const char* const* gaps) {
    static const std::array<std::string, N> lists = [&] {
        std::array<std::string, N> l;
        for (size_t i = 0; i < N; ++i) l[i] = option_list(names, gaps, static_cast<int>(i));
        return l;
    }();
    return lists;
}

// Positions without a name show Bottom, the list's first word.
static_assert(BoxPositionNames[0].position == BoxPositionBottom);
const char* location_list(uint8_t position) {
    int chosen = 0;
    for (int i = 0; i < BoxPositionNameCount; ++i)
        if (BoxPositionNames[i].position == position) chosen = i;
    return option_lists(BoxPositionNames, LocationGaps)[chosen].c_str();
}

// The list with the type's word highlighted: the first word whose type
// reads as this one. Types without a button of their own (4, 5, 7, 10, 11,
// 12, 14) show "None"; 15 shares the tile of 9 and so reads "Red".
const char* type_list(uint8_t box_type) {
    const TypeWord word = box_type_info(box_type).word;
    int chosen = 0;
    for (int i = BoxTypeNameCount - 1; i >= 0; --i)
        if (box_type_info(BoxTypeNames[i].type).word == word) chosen = i;
    return option_lists(BoxTypeNames, TypeGaps)[chosen].c_str();
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

// The two lists are drawn with option_list_mode, so that their 0xD3 gives
// white even while the message's box type draws its own text black.
void draw_box_options(const PanelContext& c) {
    using namespace layout;
    const int16_t icon_scroll = box_options.icon_scroll;
    draw_string(c.screen, Title, TitleText);
    draw_string(c.screen, IconLine, IconLineText);

    if (c.icon_strip) {
        SDL_Rect page = layout_rect(icon_scroll, 0, IconPageWidth, IconCellSize);
        SDL_Rect at = IconStrip;
        SDL_BlitSurface(c.icon_strip, &page, c.screen, &at);
    }

    // The cursor shows only while its picture is on the page shown.
    const uint8_t marked = box_options.marked_icon;
    const int p = IconMap[marked] == NoIconCell ? NoIconPicture : IconMap[marked];
    const int left = IconCellSize * p;
    if (c.icon_cursor && left >= icon_scroll && left <= icon_scroll + IconPageWidth - 1) {
        SDL_Rect at = shifted(IconStrip, IconCellSize * (p % IconsPerPage), 0);
        SDL_BlitSurface(c.icon_cursor, nullptr, c.screen, &at);
    }

    draw_string(c.screen, SoundLine, SoundLineText);
    // The renderer never gives a sound past "No Sound"; the bound keeps the
    // name table read in range all the same.
    const uint32_t sound = c.box_sound ? *c.box_sound : SoundCount;
    const uint32_t shown = sound <= SoundCount ? sound : SoundCount;
    draw_string(c.screen, SoundName, SoundTable.names[shown]);

    draw_string(c.screen, LocationTitle, LocationTitleText);
    draw_option_list(c.screen, LocationList, location_list(ed.box_position));
    draw_string(c.screen, TypeTitle, TypeTitleText);
}

// Drawn later in the pass than the rest of the panel: after the box tile is
// chosen for the current type.
void draw_message_type_list(const PanelContext& c) {
    draw_option_list(c.screen, layout::TypeList, type_list(ed.box_type));
}

//-----------------------------------------------------------------------------
// [SECTION] Icon page (reload, end of pass)
//-----------------------------------------------------------------------------

// After a reload the panel shows the page of the message's icon with the
// cursor on it. An icon without a picture gives a page far past the strip,
// which the clamp at the end of the pass turns into the No Icon page.
void box_options_on_reload(const PanelContext&) {
    box_options.marked_icon = ed.icon;
    box_options.icon_scroll = static_cast<int16_t>(IconMap[ed.icon] / IconsPerPage * IconPageWidth);
}

void clamp_icon_scroll(const PanelContext&) {
    if (box_options.icon_scroll > ScrollClampAbove) box_options.icon_scroll = LastIconPage;
}

//-----------------------------------------------------------------------------
// [SECTION] Press handling
//-----------------------------------------------------------------------------
// Every step runs for every press: a press may hit more than one region
// (the "<" arrow and the first picture, a type word and a box_style region).

namespace {

void press_page_arrows(int x, int y) {
    int16_t& icon_scroll = box_options.icon_scroll;
    if (x < PageArrowsFromX) return;
    if (hits(layout::PageBack, x, y) && icon_scroll != 0) icon_scroll -= IconPageWidth;
    if (hits(layout::PageForward, x, y) && icon_scroll < LastIconPage) icon_scroll += IconPageWidth;
}

// The first icon value whose picture stands at a strip position, or 255.
uint8_t first_value_at(int position) {
    for (int v = 0; v < 255; ++v)
        if (IconMap[v] == position) return static_cast<uint8_t>(v);
    return 255;
}

void press_icon_pick(int x, int y) {
    if (!hits(layout::IconStrip, x, y)) return;
    const int p = (x - layout::IconStrip.x) / IconCellSize + box_options.icon_scroll / IconCellSize;
    box_options.marked_icon = first_value_at(p);
    uint8_t icon = box_options.marked_icon;
    for (uint8_t kept : PositionsKeptAsValue)
        if (p == kept) icon = kept;
    if (box_options.icon_scroll >= LastIconPage) icon = NoIconByte;
    set_icon(icon);
}

// Stepping past either end of the list goes through "No Sound", which is the
// absence of a sound code: leaving it inserts one at the start of the box,
// reaching it removes the first one. The sound shown moves at once; the
// next drawing of the box derives it again from the box's code.
void press_sound_arrows(uint32_t& sound_index, int x, int y) {
    if (x < SoundArrowsFromX) return;
    if (hits(layout::SoundBack, x, y)) {
        if (sound_index == 0) {
            sound_index = SoundCount;
            set_sound(0, SoundCount, SoundRemove);
        } else {
            const bool was_none = sound_index == SoundCount;
            sound_index -= 1;
            set_sound(0, sound_index, was_none ? SoundInsert : SoundReplace);
        }
    }
    if (hits(layout::SoundForward, x, y)) {
        sound_index += 1;
        if (sound_index > SoundCount) sound_index = 0;
        if (sound_index == SoundCount) set_sound(0, SoundCount, SoundRemove);
        else if (sound_index == 0) set_sound(0, 0, SoundInsert);
        else set_sound(0, sound_index, SoundReplace);
    }
}

void press_location(int x, int y) {
    for (int i = 0; i < BoxPositionNameCount; ++i)
        if (hits(LocationWords[i], x, y)) set_box_position(BoxPositionNames[i].position);
}

void press_type(int x, int y) {
    for (int i = 0; i < BoxTypeNameCount; ++i)
        if (hits(TypeWords[i], x, y)) set_box_type(BoxTypeNames[i].type);
}

void press_box_style(int x, int y) {
    for (const Choice& c : StyleChoices)
        if (hits(c.region, x, y)) set_box_style(c.value);
}

}  // namespace

void box_options_press(const PanelContext& c, int x, int y) {
    press_page_arrows(x, y);
    press_icon_pick(x, y);
    if (c.box_sound) press_sound_arrows(*c.box_sound, x, y);
    press_location(x, y);
    press_type(x, y);
    press_box_style(x, y);
}

//-----------------------------------------------------------------------------
// [SECTION] set_sound
//-----------------------------------------------------------------------------

std::span<const NamedRect> box_options_layout() { return NamedRects; }

void set_sound(uint32_t position, uint32_t index, SoundMode mode) {
    // "No Sound" has no id: only removal can use it.
    if (index >= SoundCount && mode != SoundRemove) return;
    const uint16_t id = index < SoundCount ? static_cast<uint16_t>(SoundTable.ids[index]) : 0;
    set_sound_code(position, id, mode);
}
