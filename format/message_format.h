// message_format.h - the message encoding, written once: the byte values of
// the codes, how text is walked unit by unit, where a box ends, and the two
// fixed records (a table record and a message header) with their fields.
//
// Everything here is pure computation on bytes in memory: no file, no SDL,
// no store. The store, the renderer, the console tools, the tests and the
// fuzz targets all read the message format through this header, so a rule
// of the format changes in one place or nowhere.
//
// Invariants:
//   - every multi-byte number in the files is big-endian;
//   - every scan here is bounded by the data it is given: a reader of bytes
//     past the text answers EndOfMessage or NoByte, never a box-end code,
//     so the box-end rule stops at the text's end;
//   - a sound code takes its two id bytes with it wherever the store walks
//     text (an id byte may hold any value, a box-end code included).
//
// Index
//   [SECTION] Byte values of the message encoding
//   [SECTION] Walking box text
//   [SECTION] The box-end rule
//   [SECTION] Table records
//   [SECTION] Message headers and the alignment of messages
#pragma once

#include <cstddef>
#include <cstdint>

//-----------------------------------------------------------------------------
// [SECTION] Byte values of the message encoding
//-----------------------------------------------------------------------------

constexpr uint8_t AddedBoxEnd = 0x12;        // the box end that Add Box writes
constexpr uint8_t ColourCodeDefault = 0x00;  // 0x01..0x08 select colour n
constexpr uint8_t ColourCodeLast = 0x08;
constexpr uint8_t DrawStopCode = 0x0C;       // stops drawing, ends no box
constexpr uint8_t NewLine = 0x11;
constexpr uint8_t FaceGlyph = 0x16;
constexpr uint8_t SoundCode = 0x1E;          // followed by a 16-bit sound id
constexpr uint8_t EndOfMessage = 0xBF;
constexpr uint8_t HighlightEnd = 0xD3;       // only in our own interface strings
constexpr uint8_t EndOfBuffer = 0xFF;        // ends the EditBuffer, never stored

// The box-end codes, in increasing order; a run of them ends a box.
constexpr uint8_t BoxEndCodes[] = {0x10, AddedBoxEnd, 0x13, 0x15, 0x19};
constexpr bool is_box_end_code(uint8_t b) {
    return b == BoxEndCodes[0] || b == BoxEndCodes[1] || b == BoxEndCodes[2] || b == BoxEndCodes[3] ||
           b == BoxEndCodes[4];
}
// Box end, message end or buffer end: the bytes Delete and Right never pass.
constexpr bool is_terminator(uint8_t b) {
    return is_box_end_code(b) || b == EndOfMessage || b == EndOfBuffer;
}
// Three-byte codes whose two argument bytes are hidden (not sound codes).
constexpr uint8_t HiddenTripleCodes[] = {0x1B, 0x1C, 0x1D, 0x1F};
constexpr bool is_hidden_triple(uint8_t b) {
    return b == HiddenTripleCodes[0] || b == HiddenTripleCodes[1] || b == HiddenTripleCodes[2] ||
           b == HiddenTripleCodes[3];
}
// A box ends at a box-end code or at the message's 0xBF.
constexpr bool ends_box(uint8_t b) { return is_box_end_code(b) || b == EndOfMessage; }

//-----------------------------------------------------------------------------
// [SECTION] Walking box text
//-----------------------------------------------------------------------------
// The store reads message text in units: a sound code and its two id bytes
// are one unit, every other byte is a unit alone. The renderer also passes
// over the two argument bytes of the hidden three-byte codes, which the store
// treats as plain text. Every scan that steps through text takes its steps
// from unit_length, so no scan can mistake an id byte for a code.

enum class Units : uint8_t {
    Store,    // sound codes whole, everything else byte by byte
    Drawing,  // every three-byte code whole
};

constexpr uint32_t SoundUnitLength = 3;  // the code and its 16-bit id

constexpr bool is_three_byte_unit(uint8_t b, Units units) {
    return b == SoundCode || (units == Units::Drawing && is_hidden_triple(b));
}

// Bytes of the unit whose first byte `first` stands at `at`; a unit never
// reaches past `end`, the end of the text (a three-byte code cut by it is
// shorter).
constexpr uint32_t unit_length(uint8_t first, uint64_t at, uint64_t end, Units units = Units::Store) {
    if (!is_three_byte_unit(first, units) || at >= end) return 1;
    return end - at < SoundUnitLength ? static_cast<uint32_t>(end - at) : SoundUnitLength;
}

// A walk over the units of text[at, end).
struct TextWalker {
    const uint8_t* text;
    uint64_t at;   // the current unit's first byte
    uint64_t end;  // never read: the text's end
    Units units = Units::Store;

    bool more() const { return at < end; }
    uint8_t byte() const { return text[at]; }
    uint32_t length() const { return unit_length(text[at], at, end, units); }
    void next() { at += length(); }
};

//-----------------------------------------------------------------------------
// [SECTION] The box-end rule
//-----------------------------------------------------------------------------
// How a message's text divides into boxes, as the game's box scan reads the
// stored message one step at a time from a position j:
//   - a box-end code directly followed by the 0xBF belongs to the last box,
//     and the message ends at that 0xBF;
//   - any other run of box-end codes is one boundary: the next box starts
//     behind the run (a run that reaches the 0xBF leaves an empty last box);
//   - the message ends at a 0xBF the step stands on, or at one that directly
//     follows the byte it stands on (even a sound code's: the 0xBF is not
//     taken as an id byte);
//   - any other byte is text; a sound code is passed over with its two id
//     bytes, even where they run past the text (the next step then reads
//     past it).
// Every scan of boxes (the editor's box scan, Delete Box, the script reader,
// the fit warnings) takes its steps from box_step, so they cannot disagree.

// What a reader of the text answers for a position that holds no byte and
// is not the message's end either: a box-end rule read there finds neither.
constexpr int NoByte = -1;

enum class BoxStepKind : uint8_t {
    Text,        // `next` is the next step's position
    Boundary,    // the run of box-end codes [j, next) ends the box; `next` starts the next one
    MessageEnd,  // `next` is the position of the message's 0xBF
};
struct BoxStep {
    BoxStepKind kind;
    uint64_t next;
};

constexpr bool is_box_end_value(int b) { return b >= 0 && b <= 0xFF && is_box_end_code(static_cast<uint8_t>(b)); }

// One step of the rule at position j. `byte_at(k)` gives the byte at k as an
// int: the text's byte, EndOfMessage, or NoByte; it must answer EndOfMessage
// or NoByte for every k past the text, which bounds the run of codes.
template <class ByteAt>
constexpr BoxStep box_step(const ByteAt& byte_at, uint64_t j) {
    const int c = byte_at(j);
    if (is_box_end_value(c)) {
        if (byte_at(j + 1) == EndOfMessage) return {BoxStepKind::MessageEnd, j + 1};
        uint64_t k = j + 1;
        while (is_box_end_value(byte_at(k))) ++k;
        return {BoxStepKind::Boundary, k};
    }
    if (c == EndOfMessage) return {BoxStepKind::MessageEnd, j};
    if (byte_at(j + 1) == EndOfMessage) return {BoxStepKind::MessageEnd, j + 1};
    return {BoxStepKind::Text, j + (c == SoundCode ? SoundUnitLength : 1)};
}

//-----------------------------------------------------------------------------
// [SECTION] Table records
//-----------------------------------------------------------------------------
// A table record (TableEntry) is 8 bytes: the message id (bytes 0..1), the
// box_style byte (2), one byte the editor never reads (3), and the message's
// address (4..7), of which byte 4 (the address's top byte) is neither read
// nor written; bytes 5..7 are the message's 24-bit offset in the data.

constexpr uint32_t TableRecordSize = 8;
constexpr uint32_t OffsetMask = 0x00FFFFFF;            // offsets are 24-bit
constexpr uint32_t RecordIdByte = 0;                   // bytes 0..1: the message id
constexpr uint32_t RecordStyleByte = 2;                // box_style
constexpr uint32_t RecordOffsetByte = 5;               // bytes 5..7: the message's offset
constexpr uint8_t StyleNibbleShift = 4;                // box_style lives in the high four bits
constexpr uint8_t LowNibbleMask = 0x0F;

inline uint32_t record_offset(const uint8_t* record) {
    const uint8_t* r = record + RecordOffsetByte;
    return static_cast<uint32_t>(r[0]) << 16 | static_cast<uint32_t>(r[1]) << 8 | r[2];
}
inline void set_record_offset(uint8_t* record, uint32_t offset) {
    uint8_t* r = record + RecordOffsetByte;
    r[0] = static_cast<uint8_t>(offset >> 16);
    r[1] = static_cast<uint8_t>(offset >> 8);
    r[2] = static_cast<uint8_t>(offset);
}
inline uint16_t record_message_id(const uint8_t* record) {
    return static_cast<uint16_t>(record[RecordIdByte] << 8 | record[RecordIdByte + 1]);
}
// The k-th record of a whole table.
inline uint32_t record_offset_at(const uint8_t* table, uint64_t k) { return record_offset(table + k * TableRecordSize); }
inline uint16_t record_message_id_at(const uint8_t* table, uint64_t k) {
    return record_message_id(table + k * TableRecordSize);
}
// Moves the offset of every whole record of `table` from byte `first_record`
// on (stepping by a record, up to `records_end`) by `difference`, modulo
// 2^24 as the 24-bit offsets wrap; a negative move is its two's complement.
inline void shift_record_offsets(uint8_t* table, uint32_t records_end, uint32_t first_record, uint32_t difference) {
    for (uint64_t r = first_record; r + TableRecordSize <= records_end; r += TableRecordSize) {
        uint8_t* record = table + r;
        set_record_offset(record, (record_offset(record) + difference) & OffsetMask);
    }
}

// The style byte with its high nibble replaced, the low one kept.
constexpr uint8_t with_style_nibble(uint8_t style_byte, uint8_t high_nibble) {
    return static_cast<uint8_t>(high_nibble << StyleNibbleShift | (style_byte & LowNibbleMask));
}

//-----------------------------------------------------------------------------
// [SECTION] Message headers and the alignment of messages
//-----------------------------------------------------------------------------
// Every message starts with an 11-byte header: the box type in the low four
// bits of byte 0, the box position (1), the icon (2), two 16-bit words the
// game carries (3..4, 5..6) and four bytes it does not use (7..10). The text
// follows it up to the 0xBF.

constexpr uint32_t MessageHeaderSize = 11;
constexpr uint32_t HeaderTypeByte = 0;
constexpr uint32_t HeaderPositionByte = 1;
constexpr uint32_t HeaderIconByte = 2;
constexpr uint32_t HeaderCarriedByte = 3;   // two 16-bit words
constexpr uint32_t HeaderUnusedByte = 7;    // one 32-bit word to the header's end
constexpr uint8_t BoxTypeMask = LowNibbleMask;

// Header values that have a name: the three box positions of the Box
// Options panel, and the icon byte of a message without an icon.
constexpr uint8_t BoxPositionBottom = 0x00;
constexpr uint8_t BoxPositionCenter = 0x23;
constexpr uint8_t BoxPositionTop = 0x11;
constexpr uint8_t NoIconByte = 0xFE;

inline uint8_t header_box_type(const uint8_t* header) { return header[HeaderTypeByte] & BoxTypeMask; }
inline uint8_t header_box_position(const uint8_t* header) { return header[HeaderPositionByte]; }
inline uint8_t header_icon(const uint8_t* header) { return header[HeaderIconByte]; }
// The k-th (0 or 1) carried word.
inline uint16_t header_carried(const uint8_t* header, uint32_t k) {
    const uint8_t* w = header + HeaderCarriedByte + 2 * k;
    return static_cast<uint16_t>(w[0] << 8 | w[1]);
}
inline void set_header_carried(uint8_t* header, uint32_t k, uint16_t value) {
    uint8_t* w = header + HeaderCarriedByte + 2 * k;
    w[0] = static_cast<uint8_t>(value >> 8);
    w[1] = static_cast<uint8_t>(value);
}
// Every message but the one of the table's last record (its terminator)
// starts on a multiple of MessageAlignment; zero bytes pad the gap before it.
constexpr uint32_t MessageAlignment = 4;
// Zero bytes that bring `position` to the next multiple of MessageAlignment.
constexpr uint32_t padding_after(uint64_t position) {
    return static_cast<uint32_t>((MessageAlignment - position % MessageAlignment) % MessageAlignment);
}

inline uint32_t header_unused(const uint8_t* header) {
    const uint8_t* w = header + HeaderUnusedByte;
    return static_cast<uint32_t>(w[0]) << 24 | static_cast<uint32_t>(w[1]) << 16 | static_cast<uint32_t>(w[2]) << 8 | w[3];
}
inline void set_header_unused(uint8_t* header, uint32_t value) {
    uint8_t* w = header + HeaderUnusedByte;
    for (int i = 0; i < 4; ++i) w[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// One box of a message as the renderer draws it, whoever holds it: the
// window passes its edit state, a program without a window any message's
// box (the store's load_box). The text is read up to its first 0xFF, never
// past `size` bytes.
constexpr uint32_t NoCursor = UINT32_MAX;
struct BoxView {
    const uint8_t* text = nullptr;
    uint32_t size = 0;
    uint8_t box_type = 0;          // the header's low four bits
    uint8_t icon = NoIconByte;     // the header's third byte
    uint32_t cursor = NoCursor;    // the index the text cursor stands at
};
