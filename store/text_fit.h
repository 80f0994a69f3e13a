// text_fit.h - how one message's text sits in the editor's box: the boxes
// the editor's box scan finds in it, the width of every drawn line with the
// font's proportional widths, and the room a line has in the box area.
// No SDL: the console tools use it to warn about a translation that would
// run out of its box.
//
// Index
//   [SECTION] The box area
//   [SECTION] Boxes, lines and codes of a text
#pragma once

#include <cstdint>
#include <vector>

#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] The box area
//-----------------------------------------------------------------------------
// The editor draws a box's lines from x 81, moved right past the icon when
// the message has one (40 pixels, 16 in box types 6 and 13, whose icon sits
// further left), and every box background lies within columns 34 to 368 of
// the window. A line "fits" when its last pixel stays within that area:
// 288 pixels without an icon, 248 with one, 272 with one in types 6 and 13.
// Glyph advances include the blank column after each letter, so a line that
// fits exactly may leave that column outside; the test errs towards fitting.

constexpr uint32_t BoxTextLeft = 81;          // x of every line without an icon
constexpr uint32_t BoxAreaRight = 368;        // last column of the box backgrounds
constexpr uint32_t IconIndent = 40;
constexpr uint32_t IconIndentLightBox = 16;   // box types 6 and 13
constexpr uint8_t LastIconNumber = 0xFD;      // above it no icon is drawn

// Pixels a line may take in a message with this header (types from byte 0's
// low four bits, the icon from byte 2).
uint32_t line_room(const uint8_t header[MessageHeaderSize]);

//-----------------------------------------------------------------------------
// [SECTION] Boxes, lines and codes of a text
//-----------------------------------------------------------------------------
// A text is a message's bytes after its header without the final 0xBF, as
// the script codec holds it. Boxes are found as the editor's box scan finds
// them in the stored message (a run of box-end codes is one boundary; a
// single box end right before the 0xBF belongs to the last box; a sound code
// is passed over with its two id bytes); lines as the renderer draws them
// (a NewLine starts the next, drawing stops at 0x0C or a box end, hidden
// three-byte codes and sound codes take no room, 0x16 takes 16 pixels).

struct TextBox {
    uint32_t begin = 0;   // first byte of the box in the text
    uint32_t end = 0;     // one past its last byte, before its box-end run
};
std::vector<TextBox> split_boxes(const std::vector<uint8_t>& text);

struct WideLine {
    uint32_t box = 0;          // 0-based box of the message
    uint32_t line = 0;         // 0-based line of that box
    uint32_t first_byte = 0;   // where the line starts in the text
    uint32_t width = 0;        // pixels
};
// Every drawn line wider than `room`.
std::vector<WideLine> find_wide_lines(const std::vector<uint8_t>& text, uint32_t room);

// Box-end and colour codes (0x00 to 0x08) of a text as its notation shows
// them: the id bytes of a sound code and the argument bytes that a hidden
// three-byte code's tag holds are no codes of their own.
struct CodeCounts {
    uint32_t box_ends = 0;
    uint32_t colours = 0;
};
CodeCounts count_codes(const std::vector<uint8_t>& text);
