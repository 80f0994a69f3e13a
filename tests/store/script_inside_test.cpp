// script_inside_test.cpp - records that point into another record's
// message: the script writes that message once and each such record as a
// one-line reference, so export, import and check grow with the data and
// the records, not with their product; import rebuilds the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/script_fixture.h"

namespace {

using namespace script_fixture;

// One message of `text_size` letters, and `records` records pointing into
// it every `step` bytes from its first byte, listed in the table from the
// first up or from the last down. Record `host_at` is the one at the
// message's first byte.
Files records_into_one_message(uint32_t text_size, uint32_t records, uint32_t step, bool descending) {
    Bytes text(text_size);
    for (uint32_t i = 0; i < text_size; ++i) text[i] = static_cast<uint8_t>(i % 50 == 49 ? 0x11 : 'a' + i % 26);
    Files f = build({message(0, text)});
    f.table.assign(size_t{records} * TableRecordSize, 0);
    for (uint32_t k = 0; k < records; ++k) {
        f.table[k * 8] = static_cast<uint8_t>(k >> 8);
        f.table[k * 8 + 1] = static_cast<uint8_t>(k);
        put_offset(f.table, k, (descending ? records - 1 - k : k) * step);
    }
    return f;
}

// The bytes of the texts and the lines of the script stay within a
// constant of the data and the records; before, every record into the
// message repeated the rest of it (1 KiB records over 16 KiB: 8 MB).
TEST(ScriptInside, RecordsIntoOneMessageAreWrittenOnce) {
    struct Case {
        const char* what;
        uint32_t records, step;
        bool descending;
    };
    const Case cases[] = {
        {"a record every 4 bytes, in the data's order", 4096, 4, false},
        {"the same, the table from the last down", 4096, 4, true},
        {"a record every 16 bytes", 1024, 16, false},
        {"every byte a record", 8192, 1, false},
    };
    constexpr uint32_t TextSize = 16 * 1024;
    constexpr size_t BytesPerReference = 48;   // "\n[4095] 0FFF\nstyle: 00; inside: [0] +3FFC\n" and room
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Files f = records_into_one_message(TextSize, c.records, c.step, c.descending);
        std::vector<LayoutNote> notes;
        const MessageSet set = read_message_set(f.table, f.data, &notes);
        size_t text_bytes = 0, references = 0;
        for (const ScriptRecord& r : set.records) {
            text_bytes += r.text.size();
            references += r.inside ? 1 : 0;
        }
        EXPECT_EQ(text_bytes, size_t{TextSize});
        EXPECT_EQ(references, c.records - 1);
        EXPECT_TRUE(notes.empty()) << notes[0].what;
        const std::string script = write_script(set);
        EXPECT_LT(script.size(), 2 * size_t{TextSize} + BytesPerReference * c.records);

        // Import gives back every byte, and changes no record's message.
        const Files once = import_script(script, f);
        EXPECT_EQ(once.table, f.table);
        EXPECT_EQ(once.data, f.data);
        EXPECT_EQ(count_changed_messages(f.table, f.data, read_message_set(once.table, once.data, nullptr)), 0u);

        // check names the run once, not once per record.
        const std::vector<SetProblem> problems = check_message_set(f.table, f.data);
        ASSERT_EQ(problems.size(), c.descending ? 2u : 1u);
        EXPECT_NE(problems[0].what.find("records after it point into record " +
                                        std::to_string(c.descending ? c.records - 1 : 0) + "'s message"),
                  std::string::npos)
            << problems[0].what;
    }
}

// A reference keeps its distance into the message when the message before
// it grows, and when its own message's text changes; import refuses one
// that the changed text no longer reaches.
TEST(ScriptInside, ReferencesFollowTheirMessage) {
    Files f = build({message(0, {'O', 'n', 'e'}), message(1, Bytes(40, 'b')), message(2, {'E', 'n', 'd'})});
    const uint32_t second = offset_of(f.table, 1);
    // Record 0 points 20 bytes into record 1's message: a reference to a
    // record after it in the table.
    f.table.insert(f.table.begin(), {0x00, 0x09, 0x00, 0x00, 0x08, 0, 0, 0});
    put_offset(f.table, 0, second + 20);
    std::string script = export_script(f);
    ASSERT_NE(script.find("[0] 0009\nstyle: 00; inside: [2] +14\n"), std::string::npos) << script;
    EXPECT_EQ(import_script(script, f).data, f.data);

    std::string longer = script;
    longer.replace(longer.find("| One"), 5, "| One and one more");
    const Files grown = import_script(longer, f);
    EXPECT_EQ(offset_of(grown.table, 0), offset_of(grown.table, 2) + 20);
    EXPECT_EQ(offset_of(grown.table, 2), second + 12);

    std::string shorter = script;
    shorter.replace(shorter.find("| bbbb"), 42, "| bb");
    MessageSet set;
    ErrorList errors;
    // The reader refuses it: a script read without errors always lays out.
    EXPECT_FALSE(parse_script(shorter, set, errors));
    EXPECT_EQ(first_error(errors), "5:1: record 0 points 0x000014 bytes into record 2's message, which is only 14 bytes long");

    // A reference to a record without a message of its own, or to none.
    for (const auto& [line, error] :
         {std::pair{"style: 00; inside: [0] +0", "record 0 points into record 0, which has no message of its own"},
          std::pair{"style: 00; inside: [9] +0", "record 0 points into record 9, which the script does not hold"}}) {
        std::string bad = script;
        bad.replace(bad.find("style: 00; inside: [2] +14"), 26, line);
        MessageSet s;
        ErrorList e;
        EXPECT_FALSE(parse_script(bad, s, e));
        EXPECT_EQ(first_error(e), std::string("5:1: ") + error);
    }
    for (const char* line : {"style: 00; inside: 2 +14", "style: 00; inside: [2] 14", "style: 00; inside: [2] +1000000",
                             "style: 00; inside: [] +0", "style: 00; inside: [2] +14; shares: previous"}) {
        SCOPED_TRACE(line);
        std::string bad = script;
        bad.replace(bad.find("style: 00; inside: [2] +14"), 26, line);
        MessageSet s;
        ErrorList e;
        EXPECT_FALSE(parse_script(bad, s, e));
        EXPECT_FALSE(e.empty());
    }
}

// Sets that import once laid out anew, with a copy for the record inside
// another message: that record now keeps its place, so every byte comes
// back, and check still names it.
TEST(ScriptInside, RecordsIntoTheMessageBeforeAreKept) {
    struct Case {
        const char* what;
        void (*spoil)(Files&);
        uint32_t record, host, into;
    };
    const Case cases[] = {
        {"a record pointing into the message before it",
         [](Files& f) { put_offset(f.table, 2, offset_of(f.table, 1) + 4); }, 2, 1, 4},
        {"a message without its end byte runs into the next",
         [](Files& f) { f.data[offset_of(f.table, 0) + 11 + 3] = 'X'; }, 1, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f = build({message(0x10, {'O', 'n', 'e'}), message(0x11, {'T', 'w', 'o', 0x10, 'x'}),
                         message(0x12, {'T', 'h', 'r', 'e', 'e'}), message(0xFFFF, {'E', 'n', 'd'})});
        c.spoil(f);
        std::vector<LayoutNote> notes;
        const MessageSet set = read_message_set(f.table, f.data, &notes);
        EXPECT_TRUE(notes.empty()) << notes[0].what;
        const ScriptRecord& r = set.records[c.record];
        EXPECT_TRUE(r.inside);
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.host_offset, c.into);
        const Files once = import_script(write_script(set), f);
        EXPECT_EQ(once.table, f.table);
        EXPECT_EQ(once.data, f.data);
        const std::vector<SetProblem> problems = check_message_set(f.table, f.data);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0].record, static_cast<int64_t>(c.record));
        EXPECT_NE(problems[0].what.find("into record " + std::to_string(c.host) + "'s message"), std::string::npos)
            << problems[0].what;
    }
}

// Random sets whose records are pointed anew into the messages of earlier
// records that keep theirs: the script stays linear, import gives back
// every byte, and a second round changes nothing.
TEST(ScriptInside, RandomReferencesRoundTrip) {
    std::mt19937 rng(0x1A6D);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const uint32_t count = 2 + rng() % 40;
        std::vector<Message> messages;
        for (uint32_t k = 0; k < count; ++k) {
            Bytes text(rng() % 90);
            static const uint8_t Alphabet[] = {'a', 'b', ' ', '.', 0x11, 0x12, 0x05, 0x00};
            for (uint8_t& b : text) b = Alphabet[rng() % sizeof Alphabet];
            messages.push_back(message(static_cast<uint16_t>(k), text));
        }
        Files f = build(messages);
        // Which records keep their messages; record 0 always does.
        std::vector<bool> keeps(count, true);
        for (uint32_t k = 1; k < count; ++k) keeps[k] = rng() % 3 != 0;
        for (uint32_t k = 1; k < count; ++k) {
            if (keeps[k]) continue;
            uint32_t j = rng() % k;
            while (!keeps[j]) j = rng() % k;
            const uint32_t length = MessageHeaderSize + static_cast<uint32_t>(messages[j].text.size()) + 1;
            put_offset(f.table, k, offset_of(f.table, j) + rng() % length);
        }
        std::vector<LayoutNote> notes;
        const std::string script = export_script(f, &notes);
        EXPECT_TRUE(notes.empty()) << notes[0].what;
        EXPECT_LT(script.size(), 300 + 10 * f.data.size() + 64 * count);
        const Files once = import_script(script, f);
        EXPECT_EQ(once.table, f.table);
        EXPECT_EQ(once.data, f.data);
        EXPECT_EQ(export_script(once), script);
    }
}

}  // namespace
