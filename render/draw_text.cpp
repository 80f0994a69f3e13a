// draw_text.cpp - the text renderer through which every text is drawn.
//
// Index
//   [SECTION] Result, settings and fixed places
//   [SECTION] Font surfaces (decoded once, one tinted copy per colour)
//   [SECTION] Drawing helpers
//   [SECTION] Set-up: line placement, icon
//   [SECTION] The walk
//   [SECTION] Overflow marks
//   [SECTION] draw_string
//   [SECTION] A whole box
//
// One walk serves two kinds of text. Program strings (SourceProgramString) are
// labels and lists of our own, ended by 0. A box (SourceEditBuffer, described
// by a BoxView: the window's edit buffer, or any message's box) is drawn the
// way the game draws a message box, and while it is drawn the request's
// pointer is tested against every character: the draw's result says which
// character a press and a drag landed on (the editor turns them into the
// cursor and the selection), and which sound effect the box plays (the Box
// Options panel shows it). The walk steps through the text with the store's walker, every
// three-byte code as one unit. Once the box is drawn, the lines that will
// not fit it are marked.
#include <array>
#include <cstring>

#include "assets/assets.h"
#include "render.h"
#include "format/text_layout.h"

//-----------------------------------------------------------------------------
// [SECTION] Result, settings and fixed places
//-----------------------------------------------------------------------------

bool font_cache_enabled = true;

namespace {

constexpr int GlyphSize = 16;            // font cells are 16 x 16
constexpr int FontColumns = 10;
constexpr int FixedAdvance = 16;
constexpr int LineHeight = 16;
constexpr int HiddenByteWidth = 7;       // hit box of bytes that draw nothing
constexpr int FaceGlyphCell = 156;       // the picture drawn for 0x16
constexpr int FaceGlyphHitWidth = 7;
constexpr SDL_Rect CursorSource = {146, 80, 1, GlyphSize};
constexpr uint32_t HighlightPixel = 0xD3AFFF;   // light violet on the window

// The box's first line moves up 8 pixels for each further line, up to five.
constexpr int FirstLineY[] = {210, 202, 194, 186, 178};
constexpr int MaxPlacedLines = 4;        // newline counts above this place as 4

constexpr int IconPlaceX = 71;
constexpr int IconPlaceY = 198;
constexpr int IconShiftLightBox = 19;    // the light boxes put it further left

// Where a line stops fitting is text_layout.h's rule (box_fit_faults).
// The mark: a small red bar in the box's left margin, level with the line
// that does not fit; one more place below the last line shown stands for
// every line beyond it. Only the margin is sure to stay clear of the text:
// a line that does not fit runs on past the box's right edge to the
// window's, and lines past the fourth run down over everything below the
// box, but no line starts left of the icon, and the icon of the light boxes
// (the furthest left) starts right of the mark.
constexpr int BoxLeft = 40;
constexpr int OverflowMarkX = BoxLeft + 4;
constexpr int OverflowMarkTop = 3;       // below the line's top
constexpr int OverflowMarkWidth = 3;
constexpr int OverflowMarkHeight = 10;
constexpr uint32_t OverflowMarkColour = 0xFF0000;
static_assert(OverflowMarkX + OverflowMarkWidth < IconPlaceX - IconShiftLightBox,
              "the overflow marks stand left of every icon");
constexpr uint32_t OverflowSlots = BoxLinesShown + 1;

// Box types whose box is light, so their text starts (and resets to) black.
bool is_light_box(uint8_t box_type) { return box_type_info(box_type).light_box; }

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Font surfaces (decoded once, one tinted copy per colour)
//-----------------------------------------------------------------------------
// A text picks its colour by tinting the white font, and tinting cannot be
// undone, so every colour needs its own copy. Decoding the PNG for each text
// and each colour change costs far more than the drawing itself, so the
// untinted font is decoded once and each colour's copy is made the first
// time it is needed; the pixels are exactly those of a fresh decode and tint.

namespace {

// Slots 0..8 are the colour codes; one more for the black of light boxes.
constexpr int BlackSlot = ColourCount;
constexpr int FontSlots = ColourCount + 1;

struct FontCache {
    SDL_Surface* base = nullptr;                 // untinted
    std::array<SDL_Surface*, FontSlots> tinted{};
    const SDL_Surface* source = nullptr;         // test font, or the embedded one
};
FontCache font_cache;

uint32_t slot_colour(int slot) { return slot == BlackSlot ? 0x000000 : ColourTable[slot]; }

// A pixel-for-pixel copy with the same format (and per-pixel alpha).
SDL_Surface* copy_surface(const SDL_Surface* from) {
    const SDL_PixelFormat* f = from->format;
    SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE | (from->flags & SDL_SRCALPHA), from->w,
                                           from->h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                           f->Amask);
    if (!to) return nullptr;
    const int row_bytes = from->w * f->BytesPerPixel;
    for (int y = 0; y < from->h; y++)
        std::memcpy(static_cast<uint8_t*>(to->pixels) + y * to->pitch,
                    static_cast<const uint8_t*>(from->pixels) + y * from->pitch, row_bytes);
    return to;
}

// A fresh, untinted font surface owned by the caller.
SDL_Surface* load_font() {
    if (font_cache.source) return copy_surface(font_cache.source);
    return decode_image(font_png, font_png_size);
}

// Tinting works on the decoded R, G, B, A bytes; once tinted, the font is
// turned into the window's own pixel layout (as every image is) so its glyph
// blits take SDL's fast alpha path. Without a window it stays as it is.
SDL_Surface* in_window_layout(SDL_Surface* font) {
    use_screen_format(font, true);
    return font;
}

SDL_Surface* load_tinted_font(int slot) {
    SDL_Surface* font = load_font();
    if (font && slot != 0) tint_surface(font, slot_colour(slot));
    return in_window_layout(font);
}

// The cached font of a colour slot, made on first use from the untinted
// base, which stays in the decoded layout for the tinting of later colours.
SDL_Surface* cached_font(int slot) {
    if (!font_cache.base) font_cache.base = load_font();
    if (!font_cache.base) return nullptr;
    SDL_Surface*& tinted = font_cache.tinted[slot];
    if (!tinted) {
        tinted = copy_surface(font_cache.base);
        if (tinted && slot != 0) tint_surface(tinted, slot_colour(slot));
        tinted = in_window_layout(tinted);
    }
    return tinted;
}

// The font of one draw_text call: either borrowed from the cache or, with
// the cache off, decoded for this call and freed at each change and at the end.
struct CallFont {
    SDL_Surface* surface = nullptr;
    bool owned = false;

    void select(int slot) {
        release();
        if (font_cache_enabled) {
            surface = cached_font(slot);
        } else {
            surface = load_tinted_font(slot);
            owned = true;
        }
    }
    void release() {
        if (owned && surface) SDL_FreeSurface(surface);
        surface = nullptr;
        owned = false;
    }
};

}  // namespace

void release_font_cache() {
    for (SDL_Surface*& s : font_cache.tinted) {
        if (s) SDL_FreeSurface(s);
        s = nullptr;
    }
    if (font_cache.base) SDL_FreeSurface(font_cache.base);
    font_cache.base = nullptr;
}

void set_font_source(const SDL_Surface* font) {
    release_font_cache();
    font_cache.source = font;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing helpers
//-----------------------------------------------------------------------------
// The pen is kept in plain ints: a long enough line of text would run past
// what SDL_Rect's 16-bit x and y hold, and a wrapped coordinate would put
// the overflow back onto the visible window. Rectangles that far out are
// off the target anyway, so they are simply not drawn.

namespace {

struct Pen {
    int x = 0;
    int y = 0;
};

bool fits_rect(int x, int y) {
    return x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX;
}

void blit(SDL_Surface* from, SDL_Rect source, SDL_Surface* target, int x, int y) {
    if (!from || !target || !fits_rect(x, y)) return;
    SDL_Rect place = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(from, &source, target, &place);
}

SDL_Rect glyph_cell(int cell) {
    return {static_cast<Sint16>(GlyphSize * (cell % FontColumns)),
            static_cast<Sint16>(GlyphSize * (cell / FontColumns)), GlyphSize, GlyphSize};
}

int colour_slot(uint8_t code, uint8_t box_type, bool option_list_mode) {
    if (code != ColourCodeDefault) return code;
    // The colour reset means black in the light boxes, except for the Box
    // Options lists, which stay white over the panel's dark sky.
    if (is_light_box(box_type) && !option_list_mode) return BlackSlot;
    return 0;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Set-up: line placement, icon
//-----------------------------------------------------------------------------

namespace {

// The box's text up to its 0xFF, read without writing: the renderer draws
// whatever the box holds.
uint32_t buffer_text_end(const BoxView& box) {
    const void* ff = std::memchr(box.text, EndOfBuffer, box.size);
    return ff ? static_cast<uint32_t>(static_cast<const uint8_t*>(ff) - box.text) : box.size;
}

// Counts the box's lines the way the game places them: a newline directly
// before a box end starts no visible line. Sound codes are passed over whole
// so an id byte of 0x11 is not taken for a newline.
uint32_t count_newlines(const BoxView& box) {
    uint32_t count = 0;
    for (TextWalker w{box.text, 0, buffer_text_end(box)}; w.more(); w.next()) {
        const uint8_t b = w.byte();
        if (b == DrawStopCode || is_terminator(b)) break;
        if (b == NewLine && w.at + 1 < box.size && !is_box_end_code(box.text[w.at + 1])) count++;
    }
    return count;
}

int first_line_y(const BoxView& box) {
    uint32_t lines = count_newlines(box);
    if (lines > MaxPlacedLines) lines = MaxPlacedLines;
    return FirstLineY[lines];
}

// Draws the message's icon and returns how far the lines are indented.
int draw_icon(SDL_Surface* target, SDL_Surface* icon_strip, const BoxView& box) {
    if (box.icon > LastIconShown) return 0;
    const bool light = is_light_box(box.box_type);
    const uint8_t cell = IconMap[box.icon];
    // A number without a picture still indents, as the game does.
    if (cell != NoIconCell) {
        SDL_Rect source = {static_cast<Sint16>(cell * IconCellSize), 0, IconCellSize, IconCellSize};
        blit(icon_strip, source, target, light ? IconPlaceX - IconShiftLightBox : IconPlaceX,
             IconPlaceY);
    }
    return line_indent(box.box_type, box.icon);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The walk
//-----------------------------------------------------------------------------

namespace {

struct Walk {
    SDL_Surface* target = nullptr;
    bool from_buffer = false;   // SourceEditBuffer: the box, hit-tested
    const BoxView* view = nullptr;  // SourceEditBuffer only
    uint8_t box_type = 0;       // whose light boxes make a colour reset black
    uint32_t cursor = NoCursor; // where the cursor is drawn; a press moves it
    bool fixed_advance = false;
    bool option_list_mode = false;
    // SourceEditBuffer only; off: no hit test. The draw's own copy of the
    // caller's pointer: a press met on the way starts its drag here, so the
    // characters after it are highlighted as the editor will keep them.
    bool has_pointer = false;
    PointerView pointer;
    PointerHit hit;
    uint32_t start = 0;
    uint32_t sound_index = SoundCount;  // the last sound code of the box
    Pen pen;
    int line_start = 0;
    CallFont font;
    // The message box only: its lines, counted from 0 at first_line_y, and
    // those that do not fit (the last slot stands for all beyond the box).
    bool box = false;
    int first_line_y = 0;
    std::array<bool, OverflowSlots> overflow{};
};

// The lines of the box that do not fit, by the one rule the console tools
// check too.
void note_overflow(Walk& w) {
    const BoxView& box = *w.view;
    const uint32_t end = buffer_text_end(box);
    if (w.start >= end) return;
    const int room = box_line_room(box.box_type, box.icon);
    for (const LineFault& f : box_fit_faults(box.text + w.start, end - w.start, room))
        w.overflow[f.line < BoxLinesShown ? f.line : BoxLinesShown] = true;
}

bool pointer_in(const PointerView& p, const Pen& pen, int width) {
    return p.x >= pen.x && p.x <= pen.x + width && p.y >= pen.y && p.y <= pen.y + LineHeight;
}

// The pointer against one character's box, both edges included. The first
// character under the pointer takes a press; a later one sharing the column
// only moves the selection's end onto itself.
void hit_test(Walk& w, int width, uint32_t index) {
    PointerView& p = w.pointer;
    if (!pointer_in(p, w.pen, width)) return;
    if (p.state == PointerPressing) {
        p.selection_start = index;
        w.hit.press_index = index;
        w.cursor = index;
        p.state = PointerDragging;
        p.shows_selection = true;
    }
    if (p.state == PointerDragging) p.selection_end = w.hit.drag_index = index;
}

void highlight(const Walk& w, int width, uint32_t index) {
    const PointerView& p = w.pointer;
    if (!p.shows_selection || p.selection_start == p.selection_end) return;
    const uint32_t low = p.selection_start < p.selection_end ? p.selection_start : p.selection_end;
    const uint32_t high = p.selection_start < p.selection_end ? p.selection_end : p.selection_start;
    if (index < low || index > high || !w.target || !fits_rect(w.pen.x, w.pen.y)) return;
    SDL_Rect area = {static_cast<Sint16>(w.pen.x), static_cast<Sint16>(w.pen.y),
                     static_cast<Uint16>(width), LineHeight};
    SDL_FillRect(w.target, &area, HighlightPixel);
}

// What every byte with a box goes through in the edit buffer: the hit test,
// then the highlight under the character.
void mark(Walk& w, int width, uint32_t index) {
    if (!w.from_buffer || !w.has_pointer) return;
    hit_test(w, width, index);
    highlight(w, width, index);
}

void draw_glyph(Walk& w, int cell, int advance) {
    blit(w.font.surface, glyph_cell(cell), w.target, w.pen.x, w.pen.y);
    w.pen.x += w.fixed_advance ? FixedAdvance : advance;
}

// The cursor for index c is drawn once byte c - 1 is done: at the left edge
// of character c, or at the start of the next line after a newline. Cut from
// the current font, it takes the text's colour.
void cursor_check(const Walk& w, uint32_t k) {
    if (!w.from_buffer || k + 1 - w.start != w.cursor) return;
    blit(w.font.surface, CursorSource, w.target, w.pen.x, w.pen.y);
}

// Index 0 has no byte before it: its cursor stands where the pen starts,
// before the walk, in the colour the text starts with.
void cursor_at_start(const Walk& w) {
    if (!w.from_buffer || w.cursor != 0) return;
    blit(w.font.surface, CursorSource, w.target, w.pen.x, w.pen.y);
}

// The byte at k of the text; a box reads as its end byte past its size, so
// no walk leaves the box whatever its contents.
uint8_t byte_at(const Walk& w, const TextDrawRequest& r, uint64_t k) {
    if (w.from_buffer) return k < w.view->size ? w.view->text[k] : EndOfBuffer;
    return r.text[k];
}

// The walk takes its steps from the store's walker, every three-byte code as
// one unit. A program string ends at its 0; the EditBuffer at its 0xFF, which
// also ends a three-byte code that runs into it.
void walk(Walk& w, const TextDrawRequest& r) {
    const uint8_t* text = w.from_buffer ? w.view->text : r.text;
    const uint64_t end = w.from_buffer ? buffer_text_end(*w.view) : std::strlen(reinterpret_cast<const char*>(r.text));
    for (TextWalker units{text, w.start, end, Units::Drawing}; units.more(); units.next()) {
        const uint64_t k = units.at;
        const uint8_t b = units.byte();
        if (ends_drawn_text(b) || (b == 0x00 && !w.from_buffer)) break;
        const uint32_t index = static_cast<uint32_t>(k - w.start);

        if (b <= ColourCodeLast) {
            w.font.select(colour_slot(b, w.box_type, w.option_list_mode));
        } else if (b == NewLine) {
            w.pen.x = w.line_start;
            w.pen.y += LineHeight;
        } else if (b == FaceGlyph) {
            // The face is a full cell wide, but points and selects like a
            // hidden byte.
            mark(w, FaceGlyphHitWidth, index);
            draw_glyph(w, FaceGlyphCell, pen_advance(b));
        } else if (is_three_byte_unit(b, Units::Drawing)) {
            // The two bytes after the code are its argument. A program
            // string that stops inside a code ends there rather than reading
            // past its own end.
            if (units.length() < 3 && !w.from_buffer) break;
            if (b == SoundCode) {
                const uint8_t b1 = byte_at(w, r, k + 1), b2 = byte_at(w, r, k + 2);
                w.sound_index = sound_index_of(static_cast<uint32_t>(b1) << 8 | b2);
            } else {
                // A press on the code lands on the code itself, never on its
                // argument bytes, so typing there cannot split the code.
                mark(w, HiddenByteWidth, index);
            }
        } else if (b >= FirstGlyphByte && b <= LastGlyphByte) {
            const int width = pen_advance(b);
            mark(w, width, index);
            draw_glyph(w, b - FirstGlyphByte, width);
        } else if (b == HighlightEnd && !w.from_buffer) {
            w.font.select(colour_slot(ColourCodeDefault, w.box_type, w.option_list_mode));
        } else if (b == 0x09 || b == 0x1A) {
            // Nothing at all, in either kind of text.
        } else {
            // Hidden bytes: not drawn, but they can be pointed at and
            // selected, as a 7-pixel box in front of the next character.
            mark(w, HiddenByteWidth, index);
        }
        // For a three-byte code the check comes after its last byte.
        cursor_check(w, static_cast<uint32_t>(k + units.length() - 1));
    }
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Overflow marks
//-----------------------------------------------------------------------------
// Drawn after the text, beside it, never over it: every pixel of the text,
// its highlight and its cursor is the same with the marks as without. They
// only warn: the text is drawn and stored as it is.

namespace {

void draw_overflow_marks(const Walk& w) {
    // A box placed so far left that its text would reach the margin gets
    // no marks: the text comes first.
    if (!w.target || w.line_start < OverflowMarkX + OverflowMarkWidth) return;
    const Uint32 red = SDL_MapRGB(w.target->format, (OverflowMarkColour >> 16) & 0xFF,
                                  (OverflowMarkColour >> 8) & 0xFF, OverflowMarkColour & 0xFF);
    for (uint32_t slot = 0; slot < OverflowSlots; ++slot) {
        if (!w.overflow[slot]) continue;
        const int y = w.first_line_y + LineHeight * static_cast<int>(slot) + OverflowMarkTop;
        SDL_Rect mark = {OverflowMarkX, static_cast<Sint16>(y), OverflowMarkWidth, OverflowMarkHeight};
        SDL_FillRect(w.target, &mark, red);
    }
}

}  // namespace

TextDrawResult draw_text(const TextDrawRequest& request) {
    Walk w;
    w.target = request.target;
    w.from_buffer = request.source_mode == SourceEditBuffer;
    w.fixed_advance = request.fixed_advance;
    w.option_list_mode = request.option_list_mode;
    w.has_pointer = request.pointer != nullptr;
    if (w.has_pointer) w.pointer = *request.pointer;
    w.start = request.start;
    w.pen = {request.position.x, request.position.y};
    if (!w.from_buffer && !request.text) return {};
    if (w.from_buffer && (!request.box || !request.box->text || request.box->size == 0)) return {};
    w.view = request.box;
    w.box_type = w.from_buffer ? w.view->box_type : request.box_type;
    if (w.from_buffer) w.cursor = w.view->cursor;

    // Message text in the light boxes starts black; everything else white.
    w.font.select(request.edit_box_mode && is_light_box(w.box_type) ? BlackSlot : 0);

    if (w.from_buffer) w.pen.y = first_line_y(*w.view);
    w.box = w.from_buffer && request.edit_box_mode;
    w.first_line_y = w.pen.y;
    w.line_start = w.pen.x;
    if (request.edit_box_mode) {
        w.line_start += w.from_buffer ? draw_icon(w.target, request.icon_strip, *w.view) : 0;
        w.pen.x = w.line_start;
    }
    cursor_at_start(w);
    walk(w, request);
    w.font.release();
    if (w.box) note_overflow(w);
    if (w.box && request.overflow_marks) draw_overflow_marks(w);
    TextDrawResult result;
    result.sound_index = w.sound_index;
    result.hit = w.hit;
    return result;
}

//-----------------------------------------------------------------------------
// [SECTION] draw_string
//-----------------------------------------------------------------------------

namespace {

TextDrawRequest string_request(SDL_Surface* target, SDL_Rect place, const char* text) {
    TextDrawRequest request;
    request.position = place;
    request.target = target;
    request.source_mode = SourceProgramString;
    request.text = reinterpret_cast<const uint8_t*>(text);
    return request;
}

}  // namespace

void draw_string(SDL_Surface* target, SDL_Rect place, const char* text, bool fixed_advance) {
    TextDrawRequest request = string_request(target, place, text);
    request.fixed_advance = fixed_advance;
    draw_text(request);
}

void draw_option_list(SDL_Surface* target, SDL_Rect place, const char* text) {
    TextDrawRequest request = string_request(target, place, text);
    request.option_list_mode = true;
    draw_text(request);
}

//-----------------------------------------------------------------------------
// [SECTION] A whole box
//-----------------------------------------------------------------------------
// What the window draws of a box at its steps of the pass (the tile, then
// the text), in one call for a program without a window.

void draw_box_tile(SDL_Surface* target, SDL_Surface*& box_backgrounds, uint8_t box_type) {
    const int offset = box_type_info(box_type).tile_offset;
    if (offset >= NoBoxTile || !target) return;
    use_screen_format(box_backgrounds, true);
    if (!box_backgrounds) return;
    SDL_Rect source = shifted(BoxTileRect, offset, 0);
    SDL_Rect place = BoxTileRect;
    SDL_BlitSurface(box_backgrounds, &source, target, &place);
}

TextDrawResult draw_box(const BoxDrawing& drawing, const BoxView& box) {
    if (drawing.box_backgrounds) draw_box_tile(drawing.target, *drawing.box_backgrounds, box.box_type);
    TextDrawRequest request;
    request.position = drawing.place;
    request.target = drawing.target;
    request.source_mode = SourceEditBuffer;
    request.box = &box;
    request.edit_box_mode = true;
    request.icon_strip = drawing.icon_strip;
    request.pointer = drawing.pointer;
    request.overflow_marks = drawing.overflow_marks;
    return draw_text(request);
}

void draw_box(SDL_Surface* target, const BoxView& box, SDL_Surface*& box_backgrounds, SDL_Surface* icon_strip) {
    BoxDrawing drawing;
    drawing.target = target;
    drawing.box_backgrounds = &box_backgrounds;
    drawing.icon_strip = icon_strip;
    draw_box(drawing, box);
}
