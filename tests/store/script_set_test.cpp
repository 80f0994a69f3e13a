// script_set_test.cpp - the whole set as a script: export then import gives
// back both files byte for byte for sets in the commit's layout (generated
// samples of every size, every code and character, gaps and stray bytes,
// sets the editor itself wrote); sets out of that layout are laid out anew
// into clean files that then round-trip; the script's exact form; the
// count of changed messages; and the structural check.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/edit_fixtures.h"
#include "store/script_fixture.h"

namespace {

using namespace script_fixture;

std::string hex_of(const Bytes& b, size_t from, size_t count) {
    std::string s;
    char buf[4];
    for (size_t i = from; i < b.size() && i < from + count; ++i) std::snprintf(buf, sizeof buf, "%02X ", b[i]), s += buf;
    return s;
}

// Byte-identical, or where the first difference lies.
testing::AssertionResult SameFiles(const Files& got, const Files& want) {
    for (const auto& [name, g, w] : {std::tuple{"table", &got.table, &want.table}, std::tuple{"data", &got.data, &want.data}}) {
        if (*g == *w) continue;
        size_t i = 0;
        while (i < g->size() && i < w->size() && (*g)[i] == (*w)[i]) ++i;
        return testing::AssertionFailure() << name << " differs at byte " << i << " (sizes " << g->size() << " and "
                                           << w->size() << "): got " << hex_of(*g, i, 8) << "want " << hex_of(*w, i, 8);
    }
    return testing::AssertionSuccess();
}

std::string notes_text(const std::vector<LayoutNote>& notes) {
    std::string s;
    for (const LayoutNote& n : notes) s += "record " + std::to_string(n.record) + ": " + n.what + "\n";
    return s;
}

//-----------------------------------------------------------------------------
// Sets in the commit's layout come back byte for byte
//-----------------------------------------------------------------------------

TEST(ScriptRoundTrip, SampleSetsOfEverySize) {
    for (uint64_t seed : {uint64_t{0x1A6D0C5D}, uint64_t{7}}) {
        for (uint32_t entries : {1u, 2u, 3u, 4u, 5u, 8u, 17u, 64u, 255u, 256u, 1000u, 4590u}) {
            SCOPED_TRACE("entries " + std::to_string(entries) + ", seed " + std::to_string(seed));
            const Files f = sample_set(entries, seed);
            ASSERT_EQ(f.table.size(), entries * 8u);
            std::vector<LayoutNote> notes;
            EXPECT_TRUE(SameFiles(round_trip(f, &notes), f));
            EXPECT_EQ(notes_text(notes), "");
            EXPECT_TRUE(check_message_set(f.table, f.data).empty());
        }
    }
}

// The export writes no character that folding reads: a script read with it
// is the script read without it, and nothing is counted as folded.
TEST(ScriptRoundTrip, FoldingChangesNothingAnExportWrote) {
    const Files f = sample_set(1000, 7);
    const std::string script = export_script(f);
    MessageSet plain, folded;
    ErrorList errors;
    ASSERT_TRUE(parse_script(script, plain, errors)) << first_error(errors);
    TextFolding fold{true};
    ASSERT_TRUE(parse_script(script, folded, errors, &fold)) << first_error(errors);
    EXPECT_EQ(fold.count, 0u);
    ASSERT_EQ(folded.records.size(), plain.records.size());
    for (size_t k = 0; k < plain.records.size(); ++k) EXPECT_EQ(folded.records[k].text, plain.records[k].text) << k;

    // What folding reads in, against the plain characters written out.
    const std::string typographic = "\xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x9C" "b\xE2\x80\x9D\xE2\x80\xA6"
                                    "\xE2\x80\x93\xE2\x80\x94\xC2\xA0\xC3\xA9";
    std::vector<uint8_t> bytes;
    TextFolding on{true};
    EXPECT_TRUE(parse_text_notation(typographic, bytes, errors, {}, nullptr, &on));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "'a' \"b\"...-- \x9D");
    EXPECT_EQ(on.count, 8u);
}

TEST(ScriptRoundTrip, EveryByteValueInEveryPlace) {
    std::vector<Message> messages;
    uint16_t id = 0x0200;
    for (int v = 0; v < 256; ++v) {
        const uint8_t b = static_cast<uint8_t>(v);
        if (b == EndOfMessage) continue;
        if (b == SoundCode || is_hidden_triple(b)) {
            // A code with its bytes, one whose bytes are codes, one at the end.
            messages.push_back(message(id++, {'<', b, 0x12, 0x34, '>'}));
            messages.push_back(message(id++, {'<', b, 0x10, 0x11, 0x1E}));
            messages.push_back(message(id++, {'<', b}));
            continue;
        }
        messages.push_back(message(id++, {'<', b, '>'}));
        messages.push_back(message(id++, {b}));
        messages.push_back(message(id++, {b, NewLine, b, b}));
    }
    // Every byte but the end in one text, codes inside codes included.
    Bytes all;
    for (int v = 0; v < 256; ++v)
        if (v != EndOfMessage) all.push_back(static_cast<uint8_t>(v));
    messages.push_back(message(id++, all));
    messages.push_back(message(0xFFFF, {}));
    const Files f = build(messages);
    std::vector<LayoutNote> notes;
    EXPECT_TRUE(SameFiles(round_trip(f, &notes), f));
    EXPECT_EQ(notes_text(notes), "");
}

TEST(ScriptRoundTrip, HeadersStylesGapsAndStrayBytesAreKept) {
    std::vector<Message> m(9);
    for (size_t i = 0; i < m.size(); ++i) {
        m[i].id = static_cast<uint16_t>(0x10 * i + 3);
        m[i].text = {'M', static_cast<uint8_t>('0' + i)};
        m[i].style = static_cast<uint8_t>(0x11 * i);
    }
    // Header bytes of every kind: high bits in the type, types without a name,
    // positions without a name, icons, carried words, the unused bytes.
    m[0].header = {0x35, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB, 0xCC, 0xDD};
    m[1].header = {0x0F, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    m[2].header = {0x07, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A leading gap: the first message does not start the data.
    m[0].own_gap = true, m[0].gap = {0xDE, 0xAD, 0xBE, 0xEF};
    // More zero padding than needed, as the editor's commit leaves it.
    m[3].own_gap = true, m[3].gap = Bytes(7, 0);
    // Stray bytes between messages.
    m[4].own_gap = true, m[4].gap = {0x00, 0x13, 0x37, 0xFF};
    // Text that is empty, and text that ends in a box end or a newline.
    m[5].text = {};
    m[6].text = {'A', 0x10};
    m[7].text = {'B', NewLine};
    // The table's last record right after the message before it, unpadded.
    m[8].own_gap = true, m[8].gap = {};
    const Bytes tail = {0x00, 0x01, 0x02};  // and bytes after the last message
    Files f = build(m, tail);
    // Zeros after the gaps bring every message but the last to a multiple of 4.
    for (size_t k = 0; k + 1 < m.size(); ++k) {
        if (offset_of(f.table, k) % 4 == 0) continue;
        m[k].gap.insert(m[k].gap.end(), 4 - offset_of(f.table, k) % 4, 0x00);
        f = build(m, tail);
    }
    ASSERT_NE(offset_of(f.table, 8) % 4, 0u) << "the case wants an unaligned last message";
    // Table bytes that belong to no record, and an unused byte 3 and top byte.
    f.table[3] = 0x77, f.table[4] = 0x09;
    f.table.insert(f.table.end(), {0xAB, 0xCD, 0xEF});

    std::vector<LayoutNote> notes;
    const Files back = round_trip(f, &notes);
    EXPECT_TRUE(SameFiles(back, f));
    EXPECT_EQ(notes_text(notes), "");
}

TEST(ScriptRoundTrip, RecordsPointingPastTheDataKeepTheirDistance) {
    Files f = build({message(1, {'A'}), message(2, {'B'}), message(0xFFFF, {'C'})});
    const uint32_t size = static_cast<uint32_t>(f.data.size());
    put_offset(f.table, 1, size + 0x40);  // in the middle of the table
    put_offset(f.table, 2, size);         // a terminator at the data's very end
    std::vector<LayoutNote> notes;
    EXPECT_TRUE(SameFiles(round_trip(f, &notes), f));
    EXPECT_EQ(notes_text(notes), "");
    const std::string script = export_script(f);
    EXPECT_NE(script.find("[1] 0002\nstyle: 00; outside: 40\n"), std::string::npos) << script;
    EXPECT_NE(script.find("[2] FFFF\nstyle: 00; outside: 0\n"), std::string::npos) << script;
}

// A table filled up with copies of its terminator, as a ROM's table may be:
// the copies keep pointing at the one message, and whatever they point at.
TEST(ScriptRoundTrip, RecordsSharingAnOffsetStayShared) {
    Files f = build({message(1, {'A'}), message(2, {'B'}), message(0xFFFF, {'E', 'n', 'd'})});
    const Bytes terminator(f.table.end() - 8, f.table.end());
    for (int copy = 0; copy < 5; ++copy) f.table.insert(f.table.end(), terminator.begin(), terminator.end());
    put_offset(f.table, 1, static_cast<uint32_t>(f.data.size()) + 8);  // outside, and shared by the next
    f.table.insert(f.table.begin() + 16, f.table.begin() + 8, f.table.begin() + 16);
    put_offset(f.table, 3, offset_of(f.table, 3));
    std::vector<LayoutNote> notes;
    EXPECT_TRUE(SameFiles(round_trip(f, &notes), f));
    EXPECT_EQ(notes_text(notes), "");
    const std::string script = export_script(f);
    EXPECT_NE(script.find("[2] 0002\nstyle: 00; shares: previous\n"), std::string::npos) << script;
    EXPECT_NE(script.find("[8] FFFF\nstyle: 00; shares: previous\n"), std::string::npos) << script;

    // check names them, a run of copies once.
    const std::vector<SetProblem> problems = check_message_set(f.table, f.data);
    ASSERT_EQ(problems.size(), 4u);  // 1 outside, 2 shares it, 3 below it, 4 to 8 a run
    EXPECT_EQ(problems[1].record, 2);
    EXPECT_NE(problems[1].what.find("is the same as the previous record's"), std::string::npos) << problems[1].what;
    EXPECT_EQ(problems[3].record, 4);
    EXPECT_NE(problems[3].what.find("it and the 4 records after it have the offset 0x"), std::string::npos)
        << problems[3].what;

    // Editing the shared message changes it for every record that shares it.
    std::string edited = script;
    edited.replace(edited.find("| End"), 5, "| The End");
    const Files out = import_script(edited, f);
    for (size_t k = 4; k < 9; ++k) EXPECT_EQ(offset_of(out.table, k), offset_of(out.table, 3)) << k;
    EXPECT_EQ(count_changed_messages(f.table, f.data, read_message_set(out.table, out.data, nullptr)), 6u);
}

// What the editor writes after commits, Add Box and a change of box type:
// more padding than a fresh set has, an unaligned terminator, and the
// dropped high bits of a box type byte.
TEST(ScriptRoundTrip, SetsTheEditorWrote) {
    const Files sample = sample_set(40, 99);
    load_message_bytes(sample.table, sample.data);
    struct Edit {
        uint32_t record;
        int kind;  // 0 type a character, 1 delete one, 2 Add Box, 3 box type
    };
    for (const Edit e : {Edit{3, 0}, Edit{10, 1}, Edit{20, 2}, Edit{25, 0}, Edit{25, 0}, Edit{38, 0}, Edit{5, 3}}) {
        fixture::start_on({Bytes(store.MessageTable.begin(), store.MessageTable.begin() + store.table_size),
                           fixture::data_bytes()},
                          e.record);
        if (e.kind == 0) edit_insert(1, '!');
        if (e.kind == 1) edit_delete(0, 1);
        if (e.kind == 2) add_box();
        if (e.kind == 3) ed.box_type = 13, ed.dirty = DirtyEdited;
        reload_step(false);
    }
    const Files edited{Bytes(store.MessageTable.begin(), store.MessageTable.begin() + store.table_size),
                       fixture::data_bytes()};
    ASSERT_NE(edited.data, sample.data);
    ASSERT_NE(offset_of(edited.table, 39) % 4, 0u) << "the terminator moved with the edit before it";

    std::vector<LayoutNote> notes;
    EXPECT_TRUE(SameFiles(round_trip(edited, &notes), edited));
    EXPECT_EQ(notes_text(notes), "");
    EXPECT_TRUE(check_message_set(edited.table, edited.data).empty());
}

//-----------------------------------------------------------------------------
// Sets out of the layout: laid out anew, then stable
//-----------------------------------------------------------------------------

struct BrokenCase {
    const char* what;
    void (*spoil)(Files&);
    uint32_t noted_record;
    const char* note;
};

Files three_messages() {
    return build({message(0x10, {'O', 'n', 'e'}), message(0x11, {'T', 'w', 'o', 0x10, 'x'}),
                  message(0x12, {'T', 'h', 'r', 'e', 'e'}), message(0xFFFF, {'E', 'n', 'd'})});
}

TEST(ScriptRoundTrip, SetsOutOfTheLayoutAreLaidOutAnew) {
    const BrokenCase cases[] = {
        {"records out of the data's order",
         [](Files& f) {
             const uint32_t a = offset_of(f.table, 0), b = offset_of(f.table, 1);
             put_offset(f.table, 0, b), put_offset(f.table, 1, a);
         },
         1, "lies before the end of the message before it"},
        // A record pointing into the message before it, and one whose
        // message the one before runs into, are kept as they are: see
        // script_inside_test.cpp.
        {"the last message has no end byte", [](Files& f) { f.data.back() = '!'; }, 3,
         "has no end byte 0xBF before the end of the data"},
        {"a message off the multiple of 4",
         [](Files& f) {
             const uint32_t o = offset_of(f.table, 2);
             f.data.insert(f.data.begin() + o, 0x00);
             put_offset(f.table, 2, o + 1), put_offset(f.table, 3, offset_of(f.table, 3) + 1);
         },
         2, "is not on a multiple of 4"},
        {"a header cut by the data's end",
         [](Files& f) { f.data.resize(offset_of(f.table, 3) + 5); }, 3, "is cut short by the end of the data"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files f = three_messages();
        c.spoil(f);
        std::vector<LayoutNote> notes;
        const Files once = round_trip(f, &notes);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes[0].record, c.noted_record);
        EXPECT_NE(notes[0].what.find(c.note), std::string::npos) << notes[0].what;
        // The new files are clean and in the layout: a second round trip
        // keeps every byte.
        EXPECT_TRUE(check_message_set(once.table, once.data).empty());
        std::vector<LayoutNote> again;
        EXPECT_TRUE(SameFiles(round_trip(once, &again), once));
        EXPECT_EQ(notes_text(again), "");
        // Every message keeps its header and its text.
        EXPECT_EQ(count_changed_messages(f.table, f.data, read_message_set(once.table, once.data, nullptr)), 0u);
    }
}

TEST(ScriptRoundTrip, ImportPadsAndEndsWhatTheLayoutNeeds) {
    Files f = three_messages();
    f.data.back() = '!';  // the last message lost its end
    const Files once = round_trip(f);
    EXPECT_EQ(once.data.back(), EndOfMessage);
    EXPECT_EQ(once.data.size(), f.data.size() + 1);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(offset_of(once.table, k) % 4, 0u) << k;
}

// Records that point into one message without an end byte: each message
// then ends where the next one begins, so the script holds every byte of
// the data about once, however many records there are and in whatever order
// they come. The files written from it are clean.
TEST(ScriptRoundTrip, RecordsInsideAMessageWithoutAnEndStayLinear) {
    constexpr uint32_t DataSize = 64 * 1024;
    struct Case {
        const char* what;
        uint32_t step;      // between two records' offsets
        bool descending;    // the table lists them from the last down
    };
    const Case cases[] = {
        {"a record every 64 bytes", 64, false},
        {"the same, the table from the last down", 64, true},
        {"a record every 4 bytes, the headers overlapping", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        f.data.assign(DataSize, 'a');
        const uint32_t records = DataSize / c.step;
        f.table.assign(size_t{records} * 8, 0);
        for (uint32_t k = 0; k < records; ++k) {
            f.table[k * 8 + 1] = static_cast<uint8_t>(k);
            put_offset(f.table, k, (c.descending ? records - 1 - k : k) * c.step);
        }
        std::vector<LayoutNote> notes;
        const MessageSet set = read_message_set(f.table, f.data, &notes);
        size_t text_bytes = 0;
        for (const ScriptRecord& r : set.records) text_bytes += r.text.size();
        EXPECT_LE(text_bytes, size_t{DataSize});
        const std::string script = write_script(set);
        EXPECT_LT(script.size(), 2 * size_t{DataSize} + 256 * size_t{records});
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes_text(notes).find("has no end byte 0xBF before the next record's message at 0x"),
                  std::string::npos);
        const Files once = import_script(script, f);
        EXPECT_TRUE(check_message_set(once.table, once.data).empty());
    }
}

//-----------------------------------------------------------------------------
// The script's form, and what import changes
//-----------------------------------------------------------------------------

TEST(ScriptForm, BlocksHeaderLinesAndTextLines) {
    Message a = message(0x0100, {'H', 'i', NewLine, 't', 'h', 'e', 'r', 'e', 0x10, 'B', 'y', 'e', ' '});
    a.header = {0x00, 0x00, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    a.style = 0x20;
    Message b = message(0x0101, {});
    b.header = {0x35, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB, 0xCC, 0xDD};
    b.own_gap = true, b.gap = {0, 0, 0, 0, 0, 0, 0};  // 3 would do
    Message c = message(0xFFFF, {'{', 0x01, 'x', 0x00, 0x1E, 0x69, 0x03});
    c.header = {0x02, 0x23, 0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const Files f = build({a, b, c}, {0x01, 0x02});
    EXPECT_EQ(export_script(f),
              "inkwright-script 1\n"
              "# Inkwright message script: 3 records. Each block is \"[record] id\", its header line, then its text:\n"
              "# one \"|\" line per line of the box, {tags} for codes. See docs/script-format.md.\n"
              "\n"
              "[0] 0100\n"
              "type: Black; position: Bottom; icon: FE; carried: FFFF 0000; unused: FFFFFFFF; style: 20\n"
              "| Hi\n"
              "| there{box:10}\n"
              "| Bye{x20}\n"
              "\n"
              "[1] 0101\n"
              "type: 35; position: 05; icon: 01; carried: 1234 5678; unused: AABBCCDD; style: 00; "
              "gap: 00 00 00 00 00 00 00\n"
              "|\n"
              "\n"
              "[2] FFFF\n"
              "type: Faint Blue; position: Center; icon: 4C; carried: 0000 0000; unused: 00000000; style: 00\n"
              "| {{{red}x{default}{sound:Tom's \"Heh\" Sound}\n"
              "\n"
              "tail: 01 02\n");
}

TEST(ScriptForm, ChangedMessagesAreCounted) {
    const Files f = sample_set(30);
    const MessageSet before = read_message_set(f.table, f.data, nullptr);
    MessageSet after = before;
    after.records[3].text.push_back('!');
    after.records[7].style ^= 0x10;
    after.records[12].header[2] = 0x01;
    after.records[20].gap = {0, 0, 0, 0};  // a gap alone changes no message
    after.records[20].standard_gap = false;
    EXPECT_EQ(count_changed_messages(f.table, f.data, after), 3u);
    EXPECT_EQ(count_changed_messages(f.table, f.data, before), 0u);
    // A record that now shares its neighbour's message, and one that lost its message.
    after = before;
    after.records[5].has_message = false, after.records[5].shares_previous = true;
    after.records[9].has_message = false, after.records[9].past_end = 0;
    EXPECT_EQ(count_changed_messages(f.table, f.data, after), 2u);
}

TEST(ScriptForm, ImportKeepsTheTableBytesTheScriptDoesNotSet) {
    Files f = three_messages();
    for (size_t k = 0; k < 4; ++k) f.table[k * 8 + 3] = static_cast<uint8_t>(0xA0 + k), f.table[k * 8 + 4] = 0x07;
    f.table.insert(f.table.end(), {1, 2, 3, 4, 5});
    std::string script = export_script(f);
    // Give the first message a longer text: every later offset moves.
    const size_t at = script.find("| One");
    ASSERT_NE(at, std::string::npos);
    script.replace(at, 5, "| One more");
    const Files out = import_script(script, f);
    ASSERT_EQ(out.table.size(), f.table.size());
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out.table[k * 8 + 3], 0xA0 + k);
        EXPECT_EQ(out.table[k * 8 + 4], 0x07);
    }
    EXPECT_EQ(Bytes(out.table.end() - 5, out.table.end()), (Bytes{1, 2, 3, 4, 5}));
    // Five more bytes: the message after it moves on by 4, one byte of its
    // padding taken up.
    EXPECT_EQ(offset_of(out.table, 1), offset_of(f.table, 1) + 4);
}

// Reads the script and ends the process: 0 when the one error is the
// unknown field "nope" at `column`.
[[noreturn]] void read_one_unknown_field(const std::string& script, uint32_t column, rlim_t cpu_seconds) {
    const rlimit cpu{cpu_seconds, cpu_seconds};
    setrlimit(RLIMIT_CPU, &cpu);
    MessageSet set;
    ErrorList errors;
    parse_script(script, set, errors);
    const bool found = errors.errors.size() == 1 &&
                       errors.errors[0].message.find("unknown field 'nope'") != std::string::npos &&
                       errors.errors[0].at.column == column;
    if (!found)
        std::fprintf(stderr, "%zu errors, the first at column %u (not %u): %s\n", errors.errors.size(),
                     errors.empty() ? 0u : errors.errors[0].at.column, column,
                     errors.empty() ? "" : errors.errors[0].message.c_str());
    std::exit(found ? 0 : 1);
}

// The items of a header line are placed in one pass over it: a line of a
// million items reads as fast as its length allows, and an item far along
// it is still reported at its right column. (The child the line is read in
// is held to a few seconds of CPU only so that a slip back to counting from
// the line's start for every item ends the test rather than hanging it; the
// reading takes milliseconds.)
TEST(ScriptForm, LongHeaderLinesAreReadInOnePass) {
    constexpr size_t Items = size_t{1} << 20;
    constexpr rlim_t CpuSeconds = 20;
    struct Case {
        const char* what;
        std::string item;           // repeated before the unknown field
        uint32_t code_points;       // of one item
    };
    const Case cases[] = {
        {"empty items", ";", 1},
        {"blank items", " ;", 2},
    };
    const std::string script = export_script(three_messages());
    const size_t header = script.find("\ntype:") + 1;
    const size_t header_end = script.find('\n', header);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = script.substr(header, header_end - header) + ";";
        for (size_t k = 0; k < Items; ++k) line += c.item;
        const uint32_t column = static_cast<uint32_t>(header_end - header + 1 + Items * c.code_points + 1);
        line += "nope: 1";
        const std::string spoilt = script.substr(0, header) + line + script.substr(header_end);
        EXPECT_EXIT(read_one_unknown_field(spoilt, column, CpuSeconds), ::testing::ExitedWithCode(0), "");
    }
}

// The longest run of `unit` repeated in `s`.
size_t longest_run(const std::string& s, const std::string& unit) {
    size_t longest = 0;
    for (size_t at = s.find(unit); at != std::string::npos; at = s.find(unit, at + 1)) {
        size_t run = 0;
        while (s.compare(at + run * unit.size(), unit.size(), unit) == 0) ++run;
        longest = std::max(longest, run);
        at += run * unit.size();
    }
    return longest;
}

// The script with the value of its first `field` (up to its ';') replaced.
std::string with_field(const std::string& script, const std::string& field, const std::string& value) {
    const size_t at = script.find(field) + field.size();
    return script.substr(0, at) + value + script.substr(script.find(';', at));
}

// An error line quotes no more than 200 characters of what it is about, cut
// between whole characters and marked "...", whatever the length of the
// input.
TEST(ScriptForm, ErrorLinesQuoteAtMost200CharactersOfTheInput) {
    struct Case {
        const char* what;
        std::string unit;                                   // repeated 1000 times
        std::string (*spoil)(const std::string& script, const std::string& long_text);
        const char* error;
        size_t quoted_before;                               // characters quoted in front of the run
    };
    const Case cases[] = {
        {"a box type", "x", [](const std::string& s, const std::string& t) { return with_field(s, "type: ", t); },
         "unknown box type 'xxx", 0},
        {"a position", "\xC3\xA9",
         [](const std::string& s, const std::string& t) { return with_field(s, "position: ", t); },
         "unknown position '\xC3\xA9", 0},
        {"a field name", "k",
         [](const std::string& s, const std::string& t) { return with_field(s, "style: ", "00; " + t + ": 1"); },
         "unknown field 'kkk", 0},
        {"a sound name", "q",
         [](const std::string& s, const std::string& t) {
             const size_t line = s.find("\n| ") + 3;
             return s.substr(0, line) + "{sound:" + t + "}" + s.substr(line);
         },
         "unknown sound 'qqq", 0},
        {"the format line", "9",
         [](const std::string& s, const std::string& t) {
             return "inkwright-script " + t + s.substr(s.find('\n'));
         },
         "this script is in format 'inkwright-script 999", std::string_view("inkwright-script ").size()},
    };
    const std::string script = export_script(three_messages());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string long_text;
        for (int k = 0; k < 1000; ++k) long_text += c.unit;
        MessageSet set;
        ErrorList errors;
        EXPECT_FALSE(parse_script(c.spoil(script, long_text), set, errors));
        ASSERT_FALSE(errors.empty());
        const std::string& message = errors.errors[0].message;
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        EXPECT_EQ(c.quoted_before + longest_run(message, c.unit), MaxQuotedInput) << message;
        EXPECT_NE(message.find(c.unit + "...'"), std::string::npos) << message;
    }
}

//-----------------------------------------------------------------------------
// Structural check
//-----------------------------------------------------------------------------

struct CheckCase {
    const char* what;
    void (*spoil)(Files&);
    std::vector<std::pair<int64_t, std::string>> problems;  // record (NoRecord: the table), part of the text
};

TEST(ScriptCheck, ProblemsByRecordAndId) {
    const CheckCase cases[] = {
        {"clean", [](Files&) {}, {}},
        {"a record past the data", [](Files& f) { put_offset(f.table, 2, 0x7FFFF0); },
         {{2, "points past the end of the data"}, {3, "is below the previous record's 0x7FFFF0"}}},
        {"a message without its end runs on into the next",
         [](Files& f) { f.data[offset_of(f.table, 1) + 11 + 5] = 'x'; },
         {{2, "bytes into record 1's message, which runs on to the 0xBF at 0x"}}},
        {"a message without its end before the end of the data",
         [](Files& f) { f.data.back() = '.', f.data[offset_of(f.table, 2) + 11 + 5] = 'x'; },
         {{2, "has no end byte 0xBF before the next record's message at 0x"},
          {3, "has no end byte 0xBF before the end of the data"}}},
        {"the last message without its end", [](Files& f) { f.data.back() = '.'; },
         {{3, "has no end byte 0xBF before the end of the data"}}},
        {"a message off the multiple of 4",
         [](Files& f) {
             const uint32_t o = offset_of(f.table, 1);
             f.data.insert(f.data.begin() + o, 0x00);
             for (size_t k = 1; k < 4; ++k) put_offset(f.table, k, offset_of(f.table, k) + 1);
         },
         {{1, "is not on a multiple of 4"}, {2, "is not on a multiple of 4"}}},
        {"an unaligned terminator is no problem",
         [](Files& f) {
             const uint32_t o = offset_of(f.table, 3);
             f.data.insert(f.data.begin() + o, 0x00);
             put_offset(f.table, 3, o + 1);
         },
         {}},
        {"offsets that decrease and repeat",
         [](Files& f) {
             const uint32_t a = offset_of(f.table, 0), b = offset_of(f.table, 1);
             put_offset(f.table, 0, b), put_offset(f.table, 1, a), put_offset(f.table, 2, offset_of(f.table, 3));
         },
         {{1, "is below the previous record's"}, {3, "is the same as the previous record's"}}},
        {"a header cut short", [](Files& f) { f.data.resize(offset_of(f.table, 3) + 4); },
         {{3, "is cut short by the end of the data"}}},
        {"stray table bytes", [](Files& f) { f.table.push_back(0); },
         {{NoRecord, "is not a multiple of 8: its last 1 bytes belong to no record"}}},
        {"no whole record", [](Files& f) { f.table.resize(5); },
         {{NoRecord, "holds no whole record"}, {NoRecord, "is not a multiple of 8"}}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        Files f = three_messages();
        c.spoil(f);
        const std::vector<SetProblem> got = check_message_set(f.table, f.data);
        ASSERT_EQ(got.size(), c.problems.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].record, c.problems[i].first);
            if (got[i].record != NoRecord) {
                EXPECT_EQ(got[i].id, f.table[got[i].record * 8] << 8 | f.table[got[i].record * 8 + 1]);
            }
            EXPECT_NE(got[i].what.find(c.problems[i].second), std::string::npos) << got[i].what;
        }
    }
}

}  // namespace
