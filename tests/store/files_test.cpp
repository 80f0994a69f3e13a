// files_test.cpp - the two message files: the default set, load and save,
// the cases that must leave the user's files alone, failed saves, and the
// sample generator that the other tests and the demo rely on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "format/tables.h"
#include "store/durable.h"
#include "store/store.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t FullTableSize = 36720;
constexpr uint32_t RomTableOffset = 0xC5D0D8;
constexpr uint32_t RomStartWord = 0x1A6D0;
constexpr uint32_t RomEndWord = 0x1A6D4;
// Names a user may well have beside the files (a backup, a leftover of
// another tool); the save's own names never collide with them.
const std::string TableTemp = std::string(TableFileName) + ".tmp";
const std::string DataTemp = std::string(DataFileName) + ".tmp";
const std::string TableKept = std::string(TableFileName) + ".old";
const std::string DataKept = std::string(DataFileName) + ".old";

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes b(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good()) << p;
}

// Every entry of the folder with its bytes ("<dir>" for folders): what a
// test compares to prove that nothing was written, created or removed.
std::map<std::string, Bytes> snapshot(const fs::path& dir = ".") {
    std::map<std::string, Bytes> s;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        s[name] = e.is_directory() ? Bytes{'<', 'd', 'i', 'r', '>'} : read_file(e.path());
    }
    return s;
}

uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Runs gen_sample in the current folder; returns its exit status and puts
// what it printed (both streams) in `output`.
int run_gen_sample(const std::string& args, std::string* output = nullptr) {
    const std::string cmd = std::string(GEN_SAMPLE_PATH) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    std::array<char, 256> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    const int status = pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The default data as the notice reads, written out independently of the
// code that builds it.
Bytes expected_default_data() {
    Bytes d = {0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::string first = "Please extract the files via ";
    d.insert(d.end(), first.begin(), first.end());
    d.push_back(0x01);
    const std::string tool = "helper.exe";
    d.insert(d.end(), tool.begin(), tool.end());
    d.push_back(0x00);
    d.push_back('.');
    d.push_back(0x11);
    d.insert(d.end(), 5, ' ');
    d.push_back(0x04);
    d.insert(d.end(), MakerWebAddress, MakerWebAddress + std::strlen(MakerWebAddress));
    d.push_back(0xBF);
    return d;
}
const Bytes ExpectedDefaultTable = {0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};

Bytes store_data() { return Bytes(store.MessageData.begin(), store.MessageData.begin() + store.data_length); }

// Each test runs in a fresh folder of its own, which becomes the working
// directory (the files are always relative to it), and starts from an empty
// store.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        free_message_buffers();
        store = MessageStore{};
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        free_message_buffers();
        store = MessageStore{};
    }
    // A sample set of `entries` records in the current folder.
    void make_sample(int entries = 600) {
        ASSERT_EQ(run_gen_sample("--entries " + std::to_string(entries)), 0);
    }
    fs::path old_cwd_, dir_;
};

//-----------------------------------------------------------------------------
// The default set
//-----------------------------------------------------------------------------

TEST_F(Files, EmptyFolderGetsTheDefaultFilesAndEndsEmpty) {
    load_message_files();

    const Bytes data = expected_default_data();
    ASSERT_EQ(data.size(), 61 + std::strlen(MakerWebAddress));
    EXPECT_EQ(read_file(TableFileName), ExpectedDefaultTable);
    EXPECT_EQ(read_file(DataFileName), data);
    EXPECT_TRUE(store.created_by_default);
    EXPECT_TRUE(store.save_enabled);
    EXPECT_EQ(store.table_size, 8u);
    EXPECT_EQ(store.MessageTable, ExpectedDefaultTable);
    EXPECT_EQ(store_data(), data);
    EXPECT_EQ(store.data_capacity, data.size() * 3 / 2);

    // Quit: the save writes the same bytes, no temporary file stays behind,
    // and the exit removes both files.
    ASSERT_TRUE(save_message_files().ok);
    const auto after_save = snapshot();
    ASSERT_EQ(after_save.size(), 2u);
    EXPECT_EQ(after_save.at(TableFileName), ExpectedDefaultTable);
    EXPECT_EQ(after_save.at(DataFileName), data);
    remove_default_files();
    EXPECT_TRUE(snapshot().empty());
}

TEST_F(Files, FoundFilesAreNeverRemovedAtExit) {
    write_file(TableFileName, ExpectedDefaultTable);
    write_file(DataFileName, expected_default_data());
    load_message_files();
    EXPECT_FALSE(store.created_by_default);
    ASSERT_TRUE(save_message_files().ok);
    remove_default_files();
    const auto s = snapshot();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.at(DataFileName), expected_default_data());
}

TEST_F(Files, MakerWebAddressFitsBesideTheCredits) {
    // Drawn at x 240 of the 400-pixel window in the proportional font.
    uint32_t width = 0;
    for (const char* c = MakerWebAddress; *c; ++c) {
        ASSERT_GT(glyph_width(static_cast<uint8_t>(*c)), 0) << "no glyph for '" << *c << "'";
        width += glyph_width(static_cast<uint8_t>(*c));
    }
    EXPECT_LE(width, 160u);
}

//-----------------------------------------------------------------------------
// Load and save of found files
//-----------------------------------------------------------------------------

TEST_F(Files, FullSampleSavesBackByteIdentical) {
    make_sample(4590);
    const Bytes table = read_file(TableFileName);
    const Bytes data = read_file(DataFileName);
    ASSERT_EQ(table.size(), FullTableSize);

    load_message_files();
    EXPECT_FALSE(store.created_by_default);
    EXPECT_TRUE(store.save_enabled);
    EXPECT_EQ(store.table_size, FullTableSize);
    EXPECT_EQ(store.MessageTable, table);
    EXPECT_EQ(store.data_length, data.size());
    EXPECT_EQ(store_data(), data);
    ASSERT_EQ(store.data_capacity, data.size() * 3 / 2);
    ASSERT_EQ(store.MessageData.size(), store.data_capacity);
    ASSERT_EQ(store.data_scratch.size(), store.data_capacity);
    for (size_t i = data.size(); i < store.data_capacity; ++i) ASSERT_EQ(store.MessageData[i], 0) << i;

    ASSERT_TRUE(save_message_files().ok);
    const auto s = snapshot();
    ASSERT_EQ(s.size(), 2u);  // no temporary files left
    EXPECT_TRUE(s.at(TableFileName) == table);
    EXPECT_TRUE(s.at(DataFileName) == data);
}

TEST_F(Files, SaveWritesWhatTheBuffersHold) {
    make_sample(50);
    const Bytes table = read_file(TableFileName);
    load_message_files();
    // An edit that grew the data past its first capacity and changed a record.
    const uint32_t grown = store.data_capacity + 10;
    reserve_data(grown);
    ASSERT_GT(store.data_capacity, grown);
    for (uint32_t i = store.data_length; i < grown; ++i) store.MessageData[i] = 0xA5;
    store.data_length = grown;
    store.MessageTable[2] = 0x70;

    ASSERT_TRUE(save_message_files().ok);
    EXPECT_EQ(read_file(DataFileName), store_data());
    Bytes changed = table;
    changed[2] = 0x70;
    EXPECT_EQ(read_file(TableFileName), changed);
}

TEST_F(Files, DataCapacityIsOneAndAHalfTimesTheDataSize) {
    struct Case {
        uint32_t size, capacity;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{100, 150}, Case{101, 151}}) {
        SCOPED_TRACE(c.size);
        Bytes data(c.size);
        for (uint32_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        write_file(TableFileName, ExpectedDefaultTable);
        write_file(DataFileName, data);

        load_message_files();
        EXPECT_TRUE(store.save_enabled);
        EXPECT_EQ(store.data_length, c.size);
        EXPECT_EQ(store.data_capacity, c.capacity);
        EXPECT_EQ(store.MessageData.size(), c.capacity);
        EXPECT_EQ(store_data(), data);

        // Room for an insertion comes from growing, whatever the start size
        // (a 0-byte data file starts with no room at all).
        reserve_data(c.size);
        EXPECT_GT(store.data_capacity, c.size);
        EXPECT_EQ(store.MessageData.size(), store.data_capacity);
        EXPECT_EQ(store.data_scratch.size(), store.data_capacity);
        EXPECT_EQ(store_data(), data);

        ASSERT_TRUE(save_message_files().ok);
        EXPECT_EQ(read_file(DataFileName), data);
        EXPECT_EQ(read_file(TableFileName), ExpectedDefaultTable);
        free_message_buffers();
    }
}

TEST_F(Files, TableBytesAfterTheLastRecordSurviveTheSave) {
    // One record and five stray bytes; the record points past the data and
    // the message has no end: the store reads and writes such files as they
    // are, without reading outside its buffers.
    const Bytes table = {0x12, 0x34, 0x00, 0x00, 0x08, 0x00, 0x00, 0x40, 0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    const Bytes data = {0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'H', 'i'};
    write_file(TableFileName, table);
    write_file(DataFileName, data);

    load_message_files();
    EXPECT_TRUE(store.save_enabled);
    EXPECT_EQ(store.table_size, 13u);
    EXPECT_EQ(table_records_end(), 8u);
    EXPECT_EQ(message_id_of_record(0), 0x1234);
    EXPECT_EQ(message_offset_of_record(0), 0x40u);
    // The stray bytes are no record.
    EXPECT_EQ(message_id_of_record(8), 0);
    EXPECT_EQ(message_offset_of_record(8), 0u);
    EXPECT_EQ(message_offset_of_record(0xFFFFFFF8u), 0u);

    ASSERT_TRUE(save_message_files().ok);
    EXPECT_EQ(read_file(TableFileName), table);
    EXPECT_EQ(read_file(DataFileName), data);
}

//-----------------------------------------------------------------------------
// Files that are there but cannot be used: defaults in memory, files untouched
//-----------------------------------------------------------------------------

TEST_F(Files, UnusableFilesAreLeftExactlyAsTheyWere) {
    struct Case {
        const char* what;
        void (*setup)();
    };
    static const Case cases[] = {
        {"only the table", [] { ASSERT_EQ(run_gen_sample("--entries 40"), 0); fs::remove(DataFileName); }},
        {"only the data", [] { ASSERT_EQ(run_gen_sample("--entries 40"), 0); fs::remove(TableFileName); }},
        {"an empty table", [] {
             ASSERT_EQ(run_gen_sample("--entries 40"), 0);
             write_file(TableFileName, {});
         }},
        {"a table shorter than one record", [] {
             ASSERT_EQ(run_gen_sample("--entries 40"), 0);
             write_file(TableFileName, {0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00});
         }},
        {"a folder in place of the table", [] {
             ASSERT_EQ(run_gen_sample("--entries 40"), 0);
             fs::remove(TableFileName);
             fs::create_directory(TableFileName);
         }},
        {"a folder in place of the data", [] {
             ASSERT_EQ(run_gen_sample("--entries 40"), 0);
             fs::remove(DataFileName);
             fs::create_directory(DataFileName);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        ASSERT_NO_FATAL_FAILURE(c.setup());
        const auto before = snapshot();

        load_message_files();
        EXPECT_FALSE(store.created_by_default);
        EXPECT_FALSE(store.save_enabled);
        EXPECT_EQ(store.MessageTable, ExpectedDefaultTable);
        EXPECT_EQ(store_data(), expected_default_data());

        // A whole run: an edit, the save at quit, the exit.
        store.MessageData[20] = 'X';
        EXPECT_TRUE(save_message_files().ok);
        remove_default_files();
        EXPECT_TRUE(snapshot() == before);
        free_message_buffers();
    }
}

TEST_F(Files, DefaultsThatCannotBeCreatedWholeAreNotCreatedAtAll) {
    // A table name that leads nowhere: it cannot be opened, but creating a
    // file there would write through the link. The data file that could be
    // made is taken back, and the run goes on in memory.
    fs::create_symlink("missing-folder/mm_table", TableFileName);
    const auto before = snapshot();
    load_message_files();
    EXPECT_FALSE(store.created_by_default);
    EXPECT_FALSE(store.save_enabled);
    EXPECT_EQ(store_data(), expected_default_data());
    EXPECT_TRUE(save_message_files().ok);
    remove_default_files();
    EXPECT_EQ(before.size(), 1u);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(fs::is_symlink(TableFileName));
    EXPECT_FALSE(fs::exists("missing-folder"));
}

//-----------------------------------------------------------------------------
// A save that cannot complete keeps the old files
//-----------------------------------------------------------------------------

// Lowers the largest file size this process may write, the way a nearly full
// disk cuts writes short (root is not exempt); restores it when done.
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a dead process
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

TEST_F(Files, FailedSaveLeavesTheOldFilesIntact) {
    struct Case {
        const char* what;
        uint32_t data_bytes_to_save;  // 0: all of them
        rlim_t size_limit;            // 0: no limit
        const char* blocked_temp;     // a folder where this name of the save goes
        SaveError reason;
    };
    const Case cases[] = {
        {"the data cannot be written whole", 0, 4096, nullptr, SaveError::TooLarge},
        {"the data fits but the table does not", 1000, 4096, nullptr, SaveError::TooLarge},
        {"a folder stands at the save record's name", 0, 0, SaveRecordFileName, SaveError::NotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        make_sample(600);  // 4800-byte table, far more data
        if (c.blocked_temp) fs::create_directory(c.blocked_temp);
        const auto before = snapshot();

        load_message_files();
        ASSERT_TRUE(store.save_enabled);
        // Edits that a good save would write.
        store.MessageTable[2] ^= 0xFF;
        store.MessageData[11] ^= 0xFF;
        if (c.data_bytes_to_save) store.data_length = c.data_bytes_to_save;

        SaveResult saved;
        if (c.size_limit) {
            FileSizeLimit limit(c.size_limit);
            saved = save_message_files();
        } else {
            saved = save_message_files();
        }
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, c.reason) << save_error_text(saved.error);
        EXPECT_TRUE(snapshot() == before) << "old files changed or temporary files left";

        // Once the obstacle is gone the same buffers save.
        if (c.blocked_temp) fs::remove(c.blocked_temp);
        const SaveResult again = save_message_files();
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.error, SaveError::None);
        EXPECT_EQ(read_file(TableFileName), store.MessageTable);
        EXPECT_EQ(read_file(DataFileName), store_data());
        free_message_buffers();
    }
}

// Names beside the files that a user or another tool made, of any kind,
// stay exactly as they were: the save creates names of its own, never
// writes through a link or into a FIFO, and removes only what it made.
TEST_F(Files, OtherFilesBesideThePairStayAsTheyWere) {
    struct Case {
        const char* what;
        std::string name;
        enum Kind { Regular, Link, Folder, Fifo } kind;
    };
    const Case cases[] = {
        {"a backup of the data file", DataKept, Case::Regular},
        {"a FIFO by the table's backup name", TableKept, Case::Fifo},
        {"a link to another file by the data's temporary name", DataTemp, Case::Link},
        {"a folder by the table's temporary name", TableTemp, Case::Folder},
    };
    make_sample(20);
    write_file("elsewhere", {1, 2, 3});
    for (const Case& c : cases) {
        switch (c.kind) {
        case Case::Regular: write_file(c.name, {7, 7, 7}); break;
        case Case::Link: fs::create_symlink("elsewhere", c.name); break;
        case Case::Folder: fs::create_directory(c.name); break;
        case Case::Fifo: ASSERT_EQ(mkfifo(c.name.c_str(), 0644), 0); break;
        }
    }
    load_message_files();
    ASSERT_TRUE(store.save_enabled);
    store.MessageData[12] ^= 0xFF;
    const SaveResult saved = save_message_files();
    ASSERT_TRUE(saved.ok) << save_error_text(saved.error);
    EXPECT_EQ(read_file(DataFileName), store_data());
    EXPECT_EQ(read_file(TableFileName), store.MessageTable);
    EXPECT_EQ(read_file("elsewhere"), (std::vector<uint8_t>{1, 2, 3}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto st = fs::symlink_status(c.name);
        switch (c.kind) {
        case Case::Regular:
            EXPECT_TRUE(fs::is_regular_file(st));
            EXPECT_EQ(read_file(c.name), (std::vector<uint8_t>{7, 7, 7}));
            break;
        case Case::Link: EXPECT_EQ(fs::read_symlink(c.name), "elsewhere"); break;
        case Case::Folder: EXPECT_TRUE(fs::is_directory(st)); break;
        case Case::Fifo: EXPECT_TRUE(fs::is_fifo(st)); break;
        }
    }
    // Nothing of the save's own is left: the pair, the other file and the cases.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
    EXPECT_EQ(entries, 3 + std::size(cases));
}

TEST_F(Files, SaveKeepsTheFilePermissions) {
    make_sample(20);
    fs::permissions(DataFileName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    load_message_files();
    ASSERT_TRUE(save_message_files().ok);
    EXPECT_EQ(fs::status(DataFileName).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Files, SaveWritesThroughLinkedFiles) {
    // Files kept elsewhere and linked into the working folder stay linked,
    // and the bytes land where the links point.
    fs::create_directory("kept");
    ASSERT_EQ(run_gen_sample("--entries 30 --out kept"), 0);
    fs::create_symlink("kept/mm_table", TableFileName);
    fs::create_symlink("kept/mm_message_data_static", DataFileName);
    load_message_files();
    ASSERT_TRUE(store.save_enabled);
    store.MessageData[12] ^= 0xFF;
    store.MessageTable[2] ^= 0xFF;
    ASSERT_TRUE(save_message_files().ok);
    EXPECT_TRUE(fs::is_symlink(TableFileName));
    EXPECT_TRUE(fs::is_symlink(DataFileName));
    EXPECT_EQ(read_file("kept/mm_message_data_static"), store_data());
    EXPECT_EQ(read_file("kept/mm_table"), store.MessageTable);
    EXPECT_EQ(snapshot("kept").size(), 2u);
}

TEST_F(Files, SaveOfAGivenSetWritesIntoItsFolderAlone) {
    // A set saved into another folder lands there whole, through a link
    // found there, and nothing of the save is left in the working folder or
    // in the store's buffers; a folder that cannot take the files gives the
    // reason and leaves both folders as they were.
    fs::create_directories("work/kept");
    ASSERT_EQ(run_gen_sample("--entries 20 --out work/kept"), 0);
    fs::create_symlink("kept/mm_table", "work/" + std::string(TableFileName));
    ASSERT_EQ(run_gen_sample("--entries 20 --out other"), 0);
    const Bytes table = read_file("other/mm_table");
    const Bytes data = read_file("other/mm_message_data_static");
    write_file("other/mm_message_data_static", {0x01});
    load_message_bytes(default_table_bytes(), default_data_bytes());
    const Bytes held_table = store.MessageTable;
    const Bytes held_data = store.MessageData;
    const auto here = snapshot();

    const SaveResult saved = save_message_set("work", table, data);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.error, SaveError::None);
    EXPECT_TRUE(fs::is_symlink("work/" + std::string(TableFileName)));
    EXPECT_EQ(read_file("work/kept/mm_table"), table);
    EXPECT_EQ(read_file("work/mm_message_data_static"), data);
    EXPECT_EQ(snapshot("work").size(), 3u);  // the link, the data file, kept/
    EXPECT_EQ(snapshot(), here);
    EXPECT_EQ(store.MessageTable, held_table);
    EXPECT_EQ(store.MessageData, held_data);

    const auto work = snapshot("work");
    fs::create_directory("work/inner");
    fs::create_directory("work/inner/" + std::string(DataFileName));  // a folder where the data goes
    EXPECT_EQ(save_message_set("work/inner", table, data).error, SaveError::NotAFile);
    EXPECT_EQ(save_message_set("gone", table, data).error, SaveError::FolderGone);
    fs::remove_all("work/inner");
    EXPECT_EQ(snapshot("work"), work);
    EXPECT_EQ(snapshot(), here);
}

//-----------------------------------------------------------------------------
// The sample generator
//-----------------------------------------------------------------------------

// What a walk over the generated set saw, to show that it holds the variety
// the editor has to cope with.
struct Seen {
    std::set<uint8_t> box_types, positions, icons, colour_codes, end_codes, box_counts;
    bool doubled_end = false, known_sound = false, unknown_sound = false, hidden_triple = false;
    bool special_char = false, face_glyph = false, stray_type_bits = false;
};

// Checks the layout of one generated set and collects what it contains.
void check_sample_layout(const Bytes& table, const Bytes& data, Seen& seen) {
    ASSERT_EQ(table.size() % 8, 0u);
    ASSERT_GE(table.size(), 8u);
    const size_t records = table.size() / 8;
    uint32_t previous_end = 0;  // one past the previous message's 0xBF
    for (size_t k = 0; k < records; ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        const uint8_t* r = &table[k * 8];
        const uint32_t id = uint32_t(r[0]) << 8 | r[1];
        const uint32_t offset = uint32_t(r[5]) << 16 | uint32_t(r[6]) << 8 | r[7];
        ASSERT_EQ(r[3], 0);
        ASSERT_EQ(r[4], 0x08);
        if (k > 0) {
            ASSERT_GT(id, uint32_t(table[k * 8 - 8]) << 8 | table[k * 8 - 7]);
        }
        if (k + 1 == records) {
            ASSERT_EQ(id, 0xFFFFu);
        }
        ASSERT_EQ(offset % 4, 0u);
        ASSERT_GE(offset, previous_end);
        ASSERT_LT(offset - previous_end, 4u) << "padding longer than needed";
        for (uint32_t i = previous_end; i < offset; ++i) ASSERT_EQ(data[i], 0) << "padding at " << i;
        ASSERT_LE(offset + 11u, data.size());
        const uint8_t* h = &data[offset];
        seen.box_types.insert(h[0] & 0x0F);
        seen.stray_type_bits |= (h[0] & 0xF0) != 0;
        seen.positions.insert(h[1]);
        seen.icons.insert(h[2]);
        for (int i = 7; i < 11; ++i) ASSERT_EQ(h[i], 0xFF);

        // The text: boxes, lines and codes up to the first 0xBF.
        uint32_t p = offset + 11, boxes = 1, lines = 1, line_chars = 0;
        bool in_end_run = false;
        for (;; ++p) {
            ASSERT_LT(p, data.size()) << "message without 0xBF";
            const uint8_t b = data[p];
            if (b == 0xBF) break;
            ASSERT_NE(b, 0xFF);
            if (is_box_end_code(b)) {
                seen.end_codes.insert(b);
                if (in_end_run) seen.doubled_end = true;
                else ++boxes;
                in_end_run = true;
                lines = 1;
                line_chars = 0;
                continue;
            }
            in_end_run = false;
            if (b == SoundCode) {
                ASSERT_LT(p + 2, data.size());
                const uint32_t sound = uint32_t(data[p + 1]) << 8 | data[p + 2];
                (sound_index_of(sound) < SoundCount ? seen.known_sound : seen.unknown_sound) = true;
                p += 2;
            } else if (is_hidden_triple(b)) {
                seen.hidden_triple = true;
                p += 2;
            } else if (b <= ColourCodeLast) {
                seen.colour_codes.insert(b);
            } else if (b == NewLine) {
                ++lines;
                line_chars = 0;
            } else {
                seen.special_char |= b >= 0x7F && b <= 0xBB;
                seen.face_glyph |= b == FaceGlyph;
                ++line_chars;
            }
            ASSERT_LE(lines, 4u) << "box too tall at " << p;
            ASSERT_LE(line_chars, 30u) << "line too long at " << p;
        }
        ASSERT_FALSE(in_end_run) << "message ends right after a box end";
        ASSERT_LE(boxes, 6u);
        seen.box_counts.insert(static_cast<uint8_t>(boxes));
        previous_end = p + 1;
        if (k + 1 < records) {
            const uint32_t next = uint32_t(r[13]) << 16 | uint32_t(r[14]) << 8 | r[15];
            ASSERT_LE(previous_end, next) << "message runs into the next one";
        }
    }
    ASSERT_LE(previous_end, data.size());
    ASSERT_LT(data.size() - previous_end, 4u);
}

TEST_F(Files, SampleIsTheSameOnEveryRunAndFollowsTheSeed) {
    ASSERT_EQ(run_gen_sample("--out a"), 0);
    ASSERT_EQ(run_gen_sample("--out b"), 0);
    ASSERT_EQ(run_gen_sample("--out c --seed 7"), 0);
    EXPECT_TRUE(snapshot("a") == snapshot("b"));
    EXPECT_EQ(read_file("a/mm_table").size(), FullTableSize);
    EXPECT_NE(read_file("a/mm_message_data_static"), read_file("c/mm_message_data_static"));
    // A smaller set is written where asked, nothing else.
    ASSERT_EQ(run_gen_sample("--entries 600"), 0);
    EXPECT_EQ(read_file(TableFileName).size(), 600u * 8);
    EXPECT_EQ(snapshot().size(), 5u);  // a, b, c and the two files
}

TEST_F(Files, FullSampleHasTheMessageLayoutAndItsVariety) {
    make_sample(4590);
    Seen seen;
    ASSERT_NO_FATAL_FAILURE(check_sample_layout(read_file(TableFileName), read_file(DataFileName), seen));
    EXPECT_EQ(seen.box_types.size(), 16u);
    for (uint8_t pos : {0x00, 0x11, 0x23}) EXPECT_TRUE(seen.positions.count(pos)) << int(pos);
    EXPECT_GT(seen.positions.size(), 3u);
    EXPECT_TRUE(seen.icons.count(0xFE));
    EXPECT_GT(seen.icons.size(), 10u);
    EXPECT_EQ(seen.colour_codes, (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(seen.end_codes, (std::set<uint8_t>{0x10, 0x12, 0x13, 0x15, 0x19}));
    EXPECT_EQ(seen.box_counts, (std::set<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(seen.doubled_end);
    EXPECT_TRUE(seen.known_sound);
    EXPECT_TRUE(seen.unknown_sound);
    EXPECT_TRUE(seen.hidden_triple);
    EXPECT_TRUE(seen.special_char);
    EXPECT_TRUE(seen.face_glyph);
    EXPECT_TRUE(seen.stray_type_bits);
}

TEST_F(Files, SmallSamplesHaveTheLayoutToo) {
    for (int entries : {1, 2, 3, 17}) {
        SCOPED_TRACE(entries);
        ASSERT_EQ(run_gen_sample("--entries " + std::to_string(entries) + " --seed " + std::to_string(entries)), 0);
        const Bytes table = read_file(TableFileName);
        ASSERT_EQ(table.size(), entries * 8u);
        Seen seen;
        ASSERT_NO_FATAL_FAILURE(check_sample_layout(table, read_file(DataFileName), seen));
    }
}

TEST_F(Files, SampleRomHoldsTheWordsDataAndAFullTable) {
    ASSERT_EQ(run_gen_sample("--entries 600 --out set --rom rom.z64"), 0);
    const Bytes rom = read_file("rom.z64");
    const Bytes table = read_file("set/mm_table");
    const Bytes data = read_file("set/mm_message_data_static");
    ASSERT_EQ(rom.size(), 32u << 20);
    EXPECT_EQ(be32(rom, 0), 0x80371240u);
    const uint32_t start = be32(rom, RomStartWord), end = be32(rom, RomEndWord);
    ASSERT_EQ(end - start, data.size());
    ASSERT_LE(end, RomTableOffset);
    EXPECT_TRUE(Bytes(rom.begin() + start, rom.begin() + end) == data);

    // The sample's 600 records, then copies of its terminating record up to
    // the full 4590, so an extraction always gives 36720 bytes.
    const Bytes rom_table(rom.begin() + RomTableOffset, rom.begin() + RomTableOffset + FullTableSize);
    EXPECT_TRUE(Bytes(rom_table.begin(), rom_table.begin() + table.size()) == table);
    const Bytes last(table.end() - 8, table.end());
    for (size_t k = 600; k < 4590; ++k)
        ASSERT_TRUE(Bytes(rom_table.begin() + k * 8, rom_table.begin() + k * 8 + 8) == last) << k;

    // Filler is not left zero, and the same options give the same image.
    EXPECT_NE(be32(rom, 0x2000), 0u);
    ASSERT_EQ(run_gen_sample("--entries 600 --out set2 --rom rom2.z64 --rom-size 13000776"), 0);
    const Bytes small = read_file("rom2.z64");
    ASSERT_EQ(small.size(), 13000776u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), rom.begin()));
}

TEST_F(Files, SampleGeneratorRefusesBadOptions) {
    for (const char* args : {"--entries 0", "--entries 4591", "--entries ten", "--seed", "--colour red",
                             "--rom rom.z64 --rom-size 4096"}) {
        SCOPED_TRACE(args);
        std::string out;
        EXPECT_NE(run_gen_sample(args, &out), 0);
        EXPECT_EQ(out.rfind("gen_sample: ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(snapshot().empty()) << "wrote files although it failed";
    }
    std::string help;
    EXPECT_EQ(run_gen_sample("--help", &help), 0);
    EXPECT_NE(help.find("--entries"), std::string::npos);
    EXPECT_TRUE(snapshot().empty());
}

}  // namespace
