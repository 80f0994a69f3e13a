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
#include <string>
#include <vector>

#include "format/text_layout.h"
#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] The box area
//-----------------------------------------------------------------------------
// A line's room and the rule of when it fits are the renderer's own
// (format/text_layout.h): the editor's overflow marks and these warnings
// can never disagree.

// Pixels a line may take in a message with this header (types from byte 0's
// low four bits, the icon from byte 2).
uint32_t line_room(const uint8_t header[MessageHeaderSize]);

//-----------------------------------------------------------------------------
// [SECTION] Boxes, lines and codes of a text
//-----------------------------------------------------------------------------
// A text is a message's bytes after its header without the final 0xBF, as
// the script codec holds it. Boxes are found by the box-end rule
// (format/message_format.h), as the editor's box scan finds them in the
// stored message; lines as the renderer draws them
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
    bool hidden = false;       // past the last line the box shows
};
// Every drawn line that does not fit: wider than `room`, or past the last
// line a box shows (whatever its width).
std::vector<WideLine> find_wide_lines(const std::vector<uint8_t>& text, uint32_t room);
// The same with the room of the message's own header.
std::vector<WideLine> find_unfit_lines(const std::vector<uint8_t>& text, const uint8_t header[MessageHeaderSize]);

// What a warning says of a line that does not fit, "line 2 of box 1 is 290
// pixels wide; the box shows 271" or "line 5 of box 1 is past the 4 lines
// the box shows".
std::string unfit_line_text(const WideLine& line, uint32_t room);

// The line of the text's notation (0 its first) on which byte `at` stands:
// the script line of a record's text is its text_lines entry of that number.
uint32_t notation_line_of(const std::vector<uint8_t>& text, uint32_t at);

// A box whose text sets a colour and never sets the default back before
// the box ends: `at` is the byte of its last colour code. Codes are read as
// the renderer reads them (a three-byte code's arguments are no codes).
struct OpenColour {
    uint32_t box = 0;
    uint32_t at = 0;
    uint8_t colour = 0;
};
std::vector<OpenColour> find_open_colours(const std::vector<uint8_t>& text);

// Box-end and colour codes (0x00 to 0x08) of a text as its notation shows
// them: the id bytes of a sound code and the argument bytes that a hidden
// three-byte code's tag holds are no codes of their own.
struct CodeCounts {
    uint32_t box_ends = 0;
    uint32_t colours = 0;
};
CodeCounts count_codes(const std::vector<uint8_t>& text);
