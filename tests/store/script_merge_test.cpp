// script_merge_test.cpp - the merge by message that script and PO imports
// share: the rule on three hashes, the base a script block carries, and a
// whole set merged with the folder's.
#include <gtest/gtest.h>

#include "store/script.h"
#include "store/script_fixture.h"

namespace {

using script_fixture::Bytes;
using script_fixture::message;

// Each case pairs an incoming hash and a folder hash against the base B. Only incoming moved gives
// Applied, only the folder moved gives Kept, both moved to the same hash gives Agreed, and both
// moved apart gives Conflict.
TEST(MessageMerge, TheRuleOnThreeHashes) {
    constexpr uint32_t B = 0x11111111, X = 0x22222222, Y = 0x33333333;
    const struct {
        uint32_t incoming, folder;
        MessageMerge expected;
    } cases[] = {
        {B, B, MessageMerge::Unchanged}, {X, B, MessageMerge::Applied}, {B, X, MessageMerge::Kept},
        {X, X, MessageMerge::Agreed},    {X, Y, MessageMerge::Conflict},
    };
    // The streamed hashes name the failing case.
    for (const auto& c : cases) EXPECT_EQ(merge_message(B, c.incoming, c.folder), c.expected) << c.incoming << " " << c.folder;
}

TEST(MessageMerge, TheBaseCoversStyleHeaderAndText) {
    // Both records carry the same style, header and text, and differ only in id.
    const MessageSet set = read_message_set(
        script_fixture::build({message(1, {'H', 'i'}), message(0xFFFF, {'H', 'i'})}).table,
        script_fixture::build({message(1, {'H', 'i'}), message(0xFFFF, {'H', 'i'})}).data, nullptr);
    ScriptRecord r = set.records[0];
    const uint32_t base = message_base(r);
    EXPECT_EQ(message_base(set.records[1]), base);   // the id is not the message
    // Style, one header byte and the text each feed the hash. Each is changed alone, with r reset
    // from record 0 in between.
    r.style ^= 1;
    EXPECT_NE(message_base(r), base);
    r = set.records[0];
    r.header[2] = 0x01;
    EXPECT_NE(message_base(r), base);
    r = set.records[0];
    r.text.push_back('!');
    EXPECT_NE(message_base(r), base);
    uint32_t back = 0;
    EXPECT_TRUE(parse_base(base_text(base), back));
    EXPECT_EQ(back, base);
    // These inputs are empty, seven digits, nine digits and a non-hex digit, so a base must be
    // exactly eight hex digits.
    for (const char* bad : {"", "1234567", "123456789", "1234567G"}) EXPECT_FALSE(parse_base(bad, back)) << bad;
}

TEST(MessageMerge, ScriptBasesAreWrittenReadAndMerged) {
    script_fixture::Message gapped = message(2, {'C'});
    gapped.own_gap = true, gapped.gap = {0, 0, 0, 0, 0, 0, 0};
    const auto f = script_fixture::build({message(1, {'A'}), gapped, message(0xFFFF, {'E'})});
    const MessageSet folder_then = read_message_set(f.table, f.data, nullptr);
    // Passing true makes the export write a base on each header line, between style and gap.
    const std::string script = write_script(folder_then, true);
    EXPECT_NE(script.find("style: 00; base: " + base_text(message_base(folder_then.records[1])) + "; gap: 00"),
              std::string::npos)
        << script;

    MessageSet back;
    ErrorList errors;
    ASSERT_TRUE(parse_script(script, back, errors)) << script_fixture::first_error(errors);
    // Nothing has been edited yet, so every parsed base equals its record's own hash.
    for (const ScriptRecord& r : back.records) EXPECT_TRUE(r.has_base && r.base == message_base(r));

    // The folder changed record 1 (text and gap) and record 2; the script
    // changed record 0 and record 2.
    MessageSet folder_now = folder_then;
    // Record 0 changed only in the script gives Applied. Record 1 changed only in the folder gives
    // Kept. Record 2 changed on both sides to different texts gives the one conflict.
    folder_now.records[1].text = {'c'};
    folder_now.records[1].gap = {0};
    folder_now.records[2].text = {'e'};
    back.records[0].text = {'a'};
    back.records[2].text = {'x'};
    MessageSet merged = back;
    MergeSummary s = merge_with_folder(merged, folder_now, ConflictSettling::None);
    EXPECT_TRUE(s.had_bases);
    EXPECT_EQ(s.applied, 1u);
    EXPECT_EQ(s.kept, 1u);
    ASSERT_EQ(s.conflicts.size(), 1u);
    EXPECT_EQ(s.conflicts[0].record, 2u);
    EXPECT_EQ(s.conflicts[0].line, back.records[2].line);
    EXPECT_EQ(s.conflicts[0].incoming, Bytes{'x'});
    EXPECT_EQ(s.conflicts[0].folder, Bytes{'e'});
    EXPECT_EQ(merged.records[0].text, Bytes{'a'});
    EXPECT_EQ(merged.records[1].text, Bytes{'c'});
    EXPECT_EQ(merged.records[1].gap, Bytes{0});   // the folder's record whole
    // With ConflictSettling::None the conflicting record keeps the script's text.
    EXPECT_EQ(merged.records[2].text, Bytes{'x'});

    merged = back;
    // KeepFolder settles the same conflict with the folder's text instead.
    merge_with_folder(merged, folder_now, ConflictSettling::KeepFolder);
    EXPECT_EQ(merged.records[2].text, Bytes{'e'});

    // Without bases the script is taken whole.
    ASSERT_TRUE(parse_script(write_script(folder_then), merged, errors));
    merged.records[1].text = {'z'};
    s = merge_with_folder(merged, folder_now, ConflictSettling::None);
    EXPECT_FALSE(s.had_bases);
    EXPECT_EQ(merged.records[1].text, Bytes{'z'});

    // A base that is not eight hex digits is an error at its column.
    std::string bad = script;
    // The offset 6 skips "base: ", and the eight hex digits are replaced by three letters.
    bad.replace(bad.find("base: ") + 6, 8, "XYZ");
    EXPECT_FALSE(parse_script(bad, merged, errors));
    EXPECT_NE(script_fixture::first_error(errors).find("a base is the message's hash"), std::string::npos)
        << script_fixture::first_error(errors);
}

}  // namespace
