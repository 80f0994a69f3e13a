// message_format_test.cpp - the message encoding's rules on bytes alone: the
// walker's units, the box-end rule, and the table record's fields.
#include <gtest/gtest.h>

#include <vector>

#include "format/game.h"
#include "format/message_format.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t A = 'A', B = 'B', C = 'C', S = SoundCode, BF = EndOfMessage;

//-----------------------------------------------------------------------------
// The walker
//-----------------------------------------------------------------------------

TEST(Walker, SoundCodesAreOneUnitNeverPastTheEnd) {
    struct Case {
        const char* name;
        Bytes text;
        std::vector<uint32_t> starts;  // the units' first bytes
    } cases[] = {
        {"plain bytes", {A, B, C}, {0, 1, 2}},
        {"a sound code with a box-end id", {A, S, 0x10, 0x12, B}, {0, 1, 4}},
        {"two sound codes in a row", {S, S, S, S, 1, 2}, {0, 3}},
        {"a code cut by the end", {A, S, 0x29}, {0, 1}},
        {"hidden codes are plain text to the store", {0x1F, 0x10, B}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> starts;
        uint64_t last_end = 0;
        for (TextWalker w{c.text.data(), 0, c.text.size()}; w.more(); w.next()) {
            starts.push_back(static_cast<uint32_t>(w.at));
            last_end = w.at + w.length();
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(last_end, c.text.size());
    }
    // The drawing also passes over the hidden codes' two argument bytes.
    const Bytes hidden = {0x1F, 0x10, B, C};
    EXPECT_EQ(unit_length(0x1F, 0, hidden.size(), Units::Drawing), 3u);
    EXPECT_EQ(unit_length(0x1F, 0, hidden.size(), Units::Store), 1u);
}

//-----------------------------------------------------------------------------
// The box-end rule
//-----------------------------------------------------------------------------

// What the rule finds walking a message's text from its first byte: the
// boundaries (each run of box-end codes as [first code, next box's start))
// and where the message ends (the 0xBF's position), or no end when the
// walk leaves the bytes without one.
struct Walk {
    std::vector<std::pair<uint64_t, uint64_t>> boundaries;
    bool ended = false;
    uint64_t end = 0;
};

Walk walk(const Bytes& bytes) {
    const auto at = [&](uint64_t k) -> int { return k < bytes.size() ? bytes[k] : NoByte; };
    Walk w;
    for (uint64_t j = 0; j < bytes.size();) {
        const BoxStep step = box_step(at, j);
        if (step.kind == BoxStepKind::MessageEnd) EXPECT_GE(step.next, j);
        else EXPECT_GT(step.next, j) << "the rule must move on";
        if (step.kind == BoxStepKind::MessageEnd) {
            w.ended = true;
            w.end = step.next;
            return w;
        }
        if (step.kind == BoxStepKind::Boundary) w.boundaries.push_back({j, step.next});
        j = step.next;
    }
    return w;
}

TEST(BoxEndRule, BoundariesAndTheMessageEnd) {
    // Every text is followed by bytes of a next message, which the walk
    // must never reach.
    const Bytes next = {0x10, A, 0x12, BF};
    struct Case {
        const char* name;
        Bytes text;
        std::vector<std::pair<uint64_t, uint64_t>> boundaries;
        uint64_t end;
    } cases[] = {
        {"one box", {A, B, BF}, {}, 2},
        {"the end at once", {BF}, {}, 0},
        {"two boxes", {A, 0x10, B, BF}, {{1, 2}}, 3},
        {"a run is one boundary", {A, 0x10, 0x12, 0x13, B, BF}, {{1, 4}}, 5},
        {"every box-end code", {A, 0x10, A, 0x12, A, 0x13, A, 0x15, A, 0x19, A, BF},
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, 11},
        {"a lone code before the end belongs to the last box", {A, 0x12, BF}, {}, 2},
        {"a run that reaches the end leaves an empty box", {A, 0x10, 0x12, BF}, {{1, 3}}, 3},
        {"an empty first box", {0x10, A, BF}, {{0, 1}}, 2},
        {"a sound id holding box ends and the end's neighbours", {A, S, 0x10, 0x12, B, BF}, {}, 5},
        {"a sound id holding the 0xBF is no id", {A, S, BF, 0x10}, {}, 2},
        {"a 0xBF as the second id byte is an id byte", {S, 0x29, BF, A, BF}, {}, 4},
        {"the draw stop code ends no box", {A, DrawStopCode, B, BF}, {}, 3},
        {"a hidden code's argument is read as a box end", {0x1F, 0x10, B, C, BF}, {{1, 2}}, 4},
        {"the buffer's end byte is text", {A, EndOfBuffer, B, BF}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.text;
        bytes.insert(bytes.end(), next.begin(), next.end());
        const Walk w = walk(bytes);
        EXPECT_EQ(w.boundaries, c.boundaries);
        ASSERT_TRUE(w.ended);
        EXPECT_EQ(w.end, c.end);
        EXPECT_EQ(bytes[w.end], BF);
    }
}

TEST(BoxEndRule, StopsAtTheTextsEndWithoutAnEnd) {
    // No 0xBF at all: the reader's NoByte past the bytes stops a run of codes
    // there, and the walk leaves the bytes without finding an end.
    const Bytes cases[] = {{A, B}, {A, 0x10, 0x12}, {A, S}, {0x10}};
    for (const Bytes& bytes : cases) {
        const Walk w = walk(bytes);
        EXPECT_FALSE(w.ended);
        for (const auto& b : w.boundaries) EXPECT_LE(b.second, bytes.size());
    }
    // A reader that answers 0xBF at the text's end (a text whose 0xBF is
    // still to come) ends the message there, a lone code before it included.
    const Bytes text = {A, 0x10, B, 0x13};
    const auto at = [&](uint64_t k) -> int { return k < text.size() ? text[k] : EndOfMessage; };
    BoxStep step = box_step(at, 1);
    EXPECT_EQ(step.kind, BoxStepKind::Boundary);
    EXPECT_EQ(step.next, 2u);
    step = box_step(at, 3);
    EXPECT_EQ(step.kind, BoxStepKind::MessageEnd);
    EXPECT_EQ(step.next, 4u);
}

//-----------------------------------------------------------------------------
// Records and headers
//-----------------------------------------------------------------------------

TEST(RecordCodec, OffsetIsBytesFiveToSevenAndLeavesByteFourAlone) {
    uint8_t record[8] = {0x12, 0x34, 0x56, 0x00, 0x07, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(record_offset(record), 0xABCDEFu);
    EXPECT_EQ(record_message_id(record), 0x1234);
    set_record_offset(record, 0x01020304);  // the top byte is not the record's
    EXPECT_EQ(Bytes(record, record + 8), (Bytes{0x12, 0x34, 0x56, 0x00, 0x07, 0x02, 0x03, 0x04}));
    EXPECT_EQ(with_style_nibble(0x5A, 0x3), 0x3A);
}

TEST(RecordCodec, ShiftMovesWholeRecordsFromTheFirstAndWraps) {
    // Three records and two stray bytes; the shift starts at the second.
    Bytes table = {0x10, 0x00, 0x20, 0x00, 0x08, 0x00, 0x00, 0x10,
                   0x10, 0x01, 0x20, 0x00, 0x08, 0x00, 0x00, 0x20,
                   0x10, 0x02, 0x20, 0x00, 0x08, 0xFF, 0xFF, 0xFE,
                   0xEE, 0xEE};
    const uint32_t records_end = 24;
    shift_record_offsets(table.data(), records_end, TableRecordSize, 4);
    EXPECT_EQ(record_offset(&table[0]), 0x10u);
    EXPECT_EQ(record_offset(&table[8]), 0x24u);
    EXPECT_EQ(record_offset(&table[16]), 0x000002u);  // 24-bit wrap
    EXPECT_EQ(table[20], 0x08);                        // byte 4 untouched
    EXPECT_EQ(table[24], 0xEE);
    // A negative move is its two's complement.
    shift_record_offsets(table.data(), records_end, 0, static_cast<uint32_t>(-4));
    EXPECT_EQ(record_offset(&table[0]), 0x0Cu);
    EXPECT_EQ(record_offset(&table[8]), 0x20u);
    EXPECT_EQ(record_offset(&table[16]), 0xFFFFFEu);
}

TEST(HeaderCodec, FieldsRoundTripAtTheirBytes) {
    uint8_t h[MessageHeaderSize] = {0x35, 0x11, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(header_box_type(h), 0x05);  // the high bits are no part of it
    EXPECT_EQ(header_box_position(h), 0x11);
    EXPECT_EQ(header_icon(h), 0xFE);
    EXPECT_EQ(header_carried(h, 0), 0x1234);
    EXPECT_EQ(header_carried(h, 1), 0x5678);
    EXPECT_EQ(header_unused(h), 0xAABBCCDDu);
    set_header_carried(h, 1, 0xBEEF);
    set_header_unused(h, 0x01020304);
    EXPECT_EQ(Bytes(h, h + MessageHeaderSize), (Bytes{0x35, 0x11, 0xFE, 0x12, 0x34, 0xBE, 0xEF, 1, 2, 3, 4}));
}

TEST(GameLayout, TableAndWordsFitTheirPlaces) {
    EXPECT_EQ(TableSize, 36720u);
    EXPECT_EQ(TableSize % TableRecordSize, 0u);
    EXPECT_LT(WordsEnd, TableOffset);
    EXPECT_GE(StartWordOffset, HeaderEnd);
}

}  // namespace
