// The save record's bytes: what the writer encodes reads back whole, a cut
// never reads as whole, and a record naming anything but the names a save
// makes is refused, so that finishing it can touch nothing else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/durable.h"

namespace {

namespace fs = std::filesystem;

const char Token[] = ".tmp-0123456789abcdef";

SaveRecordEntry entry(const std::string& target, uint64_t size = 12, uint64_t hash = 0x1234) {
    return {target, target + Token, size, hash};
}

bool parses(const std::string& text, SaveRecord& r) {
    return parse_save_record(reinterpret_cast<const uint8_t*>(text.data()), text.size(), r);
}

TEST(SaveRecord, WhatTheWriterEncodesReadsBackAndNoCutOfItDoes) {
    struct Case {
        const char* what;
        SaveRecord record;
    };
    const Case cases[] = {
        {"the message pair, prepared",
         {SaveRecordState::Prepared, {entry("mm_message_data_static", 4096, ~0ull), entry("mm_table", 0, 0)}}},
        {"committed, through a link's target",
         {SaveRecordState::Committed, {entry("/srv/brindle/text/mm_table"), entry("C:\\brindle\\mm_table")}}},
        {"no files", {SaveRecordState::Committed, {}}},
        // The target is the rest of its line: spaces in front are its own.
        {"spaces in a name", {SaveRecordState::Prepared, {entry("  mm table ", 7, 0xABC)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = encode_save_record(c.record);
        SaveRecord back;
        ASSERT_TRUE(parses(text, back));
        EXPECT_EQ(back.state, c.record.state);
        ASSERT_EQ(back.entries.size(), c.record.entries.size());
        for (size_t i = 0; i < back.entries.size(); ++i) {
            EXPECT_EQ(back.entries[i].target, c.record.entries[i].target);
            EXPECT_EQ(back.entries[i].temp, c.record.entries[i].temp);
            EXPECT_EQ(back.entries[i].size, c.record.entries[i].size);
            EXPECT_EQ(back.entries[i].hash, c.record.entries[i].hash);
        }
        for (size_t cut = 0; cut < text.size(); ++cut)
            EXPECT_FALSE(parses(text.substr(0, cut), back)) << "cut at " << cut;
        // The state byte is the one byte written twice: either value reads.
        std::string flipped = text;
        flipped[flipped.find('\n') + 1] = c.record.state == SaveRecordState::Committed ? 'P' : 'C';
        ASSERT_TRUE(parses(flipped, back));
        EXPECT_NE(back.state, c.record.state);
        // Any other byte changed gives the record away.
        std::string changed = text;
        changed[changed.size() - 3] ^= 1;
        EXPECT_FALSE(parses(changed, back));
    }
}

// Records whose hash holds (someone wrote them with our encoder) but whose
// names a save never makes: a finish must not take them for a save.
TEST(SaveRecord, NamesASaveNeverMakesAreRefused) {
    struct Case {
        std::string target, temp;
    };
    const Case cases[] = {
        {"../mm_table", std::string("../mm_table") + Token},
        {"sub/mm_table", std::string("sub/mm_table") + Token},
        {"sub\\mm_table", std::string("sub\\mm_table") + Token},
        {"..", std::string("..") + Token},
        {".", std::string(".") + Token},
        {"", Token},
        {"C:mm_table", std::string("C:mm_table") + Token},
        {"/srv/brindle/../etc/mm_table", std::string("/srv/brindle/../etc/mm_table") + Token},
        {"/srv/./mm_table", std::string("/srv/./mm_table") + Token},
        {"/srv//mm_table", std::string("/srv//mm_table") + Token},
        {"/srv/brindle/", std::string("/srv/brindle/") + Token},
        {"/", std::string("/") + Token},
        {std::string("mm_table\0x", 10), std::string("mm_table\0x", 10) + Token},
        // The temporary file must be the target's own.
        {"mm_table", "mm_message_data_static.tmp-0123456789abcdef"},
        {"mm_table", "/home/someone/notes.txt"},
        {"mm_table", "../mm_table.tmp-0123456789abcdef"},
        {"mm_table", "mm_table.tmp-0123456789abcdeg"},
        {"mm_table", "mm_table.tmp-0123456789abcde"},
        {"mm_table", "mm_table.tmp-0123456789abcdef0"},
        {"mm_table", "mm_table.old-0123456789abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("target \"" + c.target + "\", temporary \"" + c.temp + "\"");
        SaveRecord forged{SaveRecordState::Committed, {entry("mm_message_data_static"), {c.target, c.temp, 1, 2}}};
        SaveRecord back;
        EXPECT_FALSE(parses(encode_save_record(forged), back));
    }
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

uint64_t fnv(const std::string& s) {
    uint64_t h = 0xCBF29CE484222325u;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001B3u;
    return h;
}

class ForgedRecord : public ::testing::Test {
protected:
    fs::path root, folder;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "inkwright-save-record-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        folder = root / "folder";
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(root); }
};

// A record that would rename a file beside the folder over another one
// there (committed), or remove one (prepared), is not finished: the files
// outside the folder keep their bytes, whatever the record says.
TEST_F(ForgedRecord, FinishingItTouchesNothingOutsideTheFolder) {
    const std::string theirs = "a file of the user's\n", planted = "what the record would put there\n";
    for (const SaveRecordState state : {SaveRecordState::Committed, SaveRecordState::Prepared}) {
        SCOPED_TRACE(state == SaveRecordState::Committed ? "committed" : "prepared");
        write_file(root / "notes.txt", theirs);
        write_file(root / (std::string("notes.txt") + Token), planted);
        const SaveRecord forged{state, {{"../notes.txt", std::string("../notes.txt") + Token, planted.size(),
                                         fnv(planted)}}};
        write_file(folder / SaveRecordFileName, encode_save_record(forged));

        const UnfinishedSave finished = finish_unfinished_save(folder.string());
        EXPECT_NE(finished.outcome, Unfinished::Completed) << finished.line;
        EXPECT_EQ(read_file(root / "notes.txt"), std::vector<uint8_t>(theirs.begin(), theirs.end()));
        EXPECT_EQ(read_file(root / (std::string("notes.txt") + Token)),
                  std::vector<uint8_t>(planted.begin(), planted.end()));
        fs::remove(folder / SaveRecordFileName);
    }
}

// A file by the record's name that no save made (it does not begin as a
// record does) is left as it is, at a start and at a save, which refuses to
// run beside it; a record cut short at any length is ours and goes.
TEST_F(ForgedRecord, AFileNoSaveMadeIsLeftAlone) {
    const uint8_t bytes[] = {1, 2, 3};
    const NewFile files[] = {{"mm_table", bytes, sizeof bytes}};
    const std::string whole = encode_save_record({SaveRecordState::Prepared, {entry("mm_table")}});
    const struct {
        std::string text;
        bool ours;
    } cases[] = {
        {"my notes on the last save\n", false},
        {"inkwright notes", false},
        {"", true},
        {whole.substr(0, 5), true},
        {whole.substr(0, whole.size() / 2), true},
        {whole.substr(0, whole.size() - 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        write_file(folder / SaveRecordFileName, c.text);
        const UnfinishedSave finished = finish_unfinished_save(folder.string());
        if (c.ours) {
            EXPECT_EQ(finished.outcome, Unfinished::RolledBack) << finished.line;
            EXPECT_FALSE(fs::exists(folder / SaveRecordFileName));
            continue;
        }
        EXPECT_EQ(finished.outcome, Unfinished::None) << finished.line;
        CommitFault fault;
        EXPECT_FALSE(commit_new_files(folder.string(), files, 1, fault));
        EXPECT_TRUE(fault.not_a_file);
        EXPECT_EQ(read_file(folder / SaveRecordFileName), std::vector<uint8_t>(c.text.begin(), c.text.end()));
        EXPECT_FALSE(fs::exists(folder / "mm_table"));
        fs::remove(folder / SaveRecordFileName);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A record whose names parse but are not what a save in the folder writes
// (an absolute path no link in the folder leads to, another file of the
// folder, one message file twice) is refused whole, in either state: not
// even its rightful entry is finished, and nothing outside is touched.
TEST_F(ForgedRecord, NamesNoSaveInTheFolderWritesAreRefusedWhole) {
    const std::string theirs = "a file of the user's\n", planted = "what the record would put there\n";
    const std::string outside = (fs::canonical(root) / "notes.txt").string();
    const struct {
        const char* what;
        std::string stray;
    } cases[] = {
        {"an absolute path outside", outside},
        {"another file of the folder", "notes.txt"},
        {"the table twice", "mm_table"},
    };
    for (const auto& c : cases) {
        for (const SaveRecordState state : {SaveRecordState::Committed, SaveRecordState::Prepared}) {
            SCOPED_TRACE(std::string(c.what) + (state == SaveRecordState::Committed ? ", committed" : ", prepared"));
            const fs::path stray = c.stray[0] == '/' ? fs::path(c.stray) : folder / c.stray;
            write_file(stray, theirs);
            write_file(stray.string() + Token, planted);
            write_file(folder / "mm_table", theirs);
            write_file(folder / (std::string("mm_table") + Token), planted);
            const SaveRecord forged{state,
                                    {entry("mm_table", planted.size(), fnv(planted)),
                                     entry(c.stray, planted.size(), fnv(planted))}};
            write_file(folder / SaveRecordFileName, encode_save_record(forged));

            const UnfinishedSave finished = finish_unfinished_save(folder.string());
            EXPECT_EQ(finished.outcome, Unfinished::Failed) << finished.line;
            EXPECT_NE(finished.line.find(c.stray), std::string::npos) << finished.line;
            for (const fs::path& p : {stray, folder / "mm_table"}) {
                EXPECT_EQ(read_file(p), std::vector<uint8_t>(theirs.begin(), theirs.end())) << p;
                EXPECT_EQ(read_file(p.string() + Token), std::vector<uint8_t>(planted.begin(), planted.end())) << p;
            }
            EXPECT_TRUE(fs::exists(folder / SaveRecordFileName));
            for (const fs::path& p : {stray, folder / "mm_table", folder / SaveRecordFileName}) {
                fs::remove(p);
                fs::remove(p.string() + Token);
            }
        }
    }
}

// The writer never makes a record it could not read back.
TEST_F(ForgedRecord, CommitRefusesANameARecordCannotHold) {
    const uint8_t bytes[] = {1, 2, 3};
    for (const char* name : {"sub/mm_table", "../mm_table", "mm\ntable"}) {
        SCOPED_TRACE(name);
        const NewFile files[] = {{name, bytes, sizeof bytes}};
        CommitFault fault;
        EXPECT_FALSE(commit_new_files(folder.string(), files, 1, fault));
        EXPECT_EQ(fault.error, EINVAL);
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

}  // namespace
