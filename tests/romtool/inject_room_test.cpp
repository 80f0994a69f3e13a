// inject_room_test.cpp - the message region's room as inktool check --rom,
// inktool inject and helper report it, the freed tail of a shorter set set
// to zero, and the rollback of an interrupted injection by every program
// that opens the ROM.
//
// The ROMs here hold a set of small messages whose sizes the test chooses,
// so that the figures of the report are known: the region from 0xA00000,
// then zeros, then "other data" (bytes that are not zero) where the case
// puts them.

#include "romtool/romtool_support.h"

#include <algorithm>
#include <numeric>

using namespace romtool_test;

namespace {

constexpr uint32_t Start = 0xA00000;
constexpr uint64_t RomSize = 0xD00000;
constexpr uint32_t Crc1 = 0x10;
const std::string Injected = "The files were successfully injected!\n";

// A message set: a table whose first records are messages 1, 2, ... of the
// given sizes, one after the other, each ended by its 0xBF; the table's
// other records point at the data's end (no bytes). The data's bytes are
// never zero.
struct Set {
    Bytes table;
    Bytes data;
};

Set make_set(const std::vector<uint32_t>& sizes, uint8_t fill) {
    Set s;
    s.table.assign(TableSize, 0);
    const uint32_t total = std::accumulate(sizes.begin(), sizes.end(), 0u);
    uint32_t at = 0;
    for (size_t i = 0; i < TableSize / 8; i++) {
        const uint32_t offset = i < sizes.size() ? at : total;
        const uint16_t id = static_cast<uint16_t>(i < sizes.size() ? i + 1 : 0xFFFF);
        s.table[i * 8] = static_cast<uint8_t>(id >> 8);
        s.table[i * 8 + 1] = static_cast<uint8_t>(id);
        s.table[i * 8 + 4] = 0x08;
        s.table[i * 8 + 5] = static_cast<uint8_t>(offset >> 16);
        s.table[i * 8 + 6] = static_cast<uint8_t>(offset >> 8);
        s.table[i * 8 + 7] = static_cast<uint8_t>(offset);
        if (i < sizes.size()) at += sizes[i];
    }
    s.data.assign(total, fill);
    at = 0;
    for (uint32_t size : sizes) {
        at += size;
        if (size > 0) s.data[at - 1] = 0xBF;  // each message's end byte
    }
    return s;
}

// The ROM's own set of 16 messages of 0x100 bytes (old end 0xA01000), then
// `zeros` zero bytes, then other data up to the table. No other data at all
// when `zeros` reaches the table.
Bytes make_room_rom(const Set& own, uint64_t zeros) {
    Bytes rom(RomSize, 0);
    rom[0] = 0x80;
    rom[1] = 0x37;
    rom[2] = 0x12;
    rom[3] = 0x40;
    for (size_t i = 0x40; i < 0x1000; i++) rom[i] = static_cast<uint8_t>(i * 7);  // boot code
    const uint32_t end = Start + static_cast<uint32_t>(own.data.size());
    put_be32(rom, StartWordOffset, Start);
    put_be32(rom, EndWordOffset, end);
    std::copy(own.table.begin(), own.table.end(), rom.begin() + TableOffset);
    std::copy(own.data.begin(), own.data.end(), rom.begin() + Start);
    for (uint64_t at = end + zeros; at < TableOffset; at++) rom[at] = 0xEE;
    return rom;
}

const std::vector<uint32_t> OwnSizes(16, 0x100);

class InjectRoomTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path work;
    fs::path rom_path;

    void SetUp() override {
        work = scratch.path / "work";
        fs::create_directories(work);
        rom_path = work / "rom.z64";
    }

    RunResult inktool(const std::vector<std::string>& args) {
        RunOptions opt;
        opt.argv = {INKTOOL_PATH};
        opt.argv.insert(opt.argv.end(), args.begin(), args.end());
        opt.cwd = work;
        opt.stdin_dev_null = true;
        return run_program(opt);
    }

    RunResult helper(const std::string& input) {
        RunOptions opt;
        opt.argv = {HELPER_PATH};
        opt.cwd = work;
        opt.input = input;
        return run_program(opt);
    }

    void write_set(const Set& s) {
        write_file(work / "mm_table", s.table);
        write_file(work / "mm_message_data_static", s.data);
    }
};

// The ROM's bytes outside the region (up to the old end, or the new data's
// end where it grew), the end word, the table and the checksum words: an
// injection must leave every one of them as it was.
void expect_outside_unchanged(const Bytes& before, const Bytes& after, uint64_t old_end) {
    ASSERT_EQ(before.size(), after.size());
    auto same = [&](uint64_t from, uint64_t to) {
        return std::equal(before.begin() + from, before.begin() + to, after.begin() + from);
    };
    EXPECT_TRUE(same(0, Crc1));
    EXPECT_TRUE(same(Crc1 + 8, EndWordOffset));
    EXPECT_TRUE(same(EndWordOffset + 4, Start));
    EXPECT_TRUE(same(old_end, TableOffset));
    EXPECT_TRUE(same(TableOffset + TableSize, before.size()));
}

//-----------------------------------------------------------------------------
// The room: figures, exit codes, bytes outside the region
//-----------------------------------------------------------------------------

TEST_F(InjectRoomTest, RoomReportedByCheckAndInjectWithTheBytesOutsideTheRegionKept) {
    const uint64_t ToTheTable = TableOffset - Start - 0x1000;
    struct Case {
        const char* name;
        uint64_t zeros;  // after the old end, before other data
        uint32_t set_size;
        std::string room;  // the first line of the report
        int inject_exit;
    };
    const Case cases[] = {
        {"room exactly enough", 0x100, 0x1100,
         "Room: the message data is 4352 bytes; 0 bytes are free after it before other data at 0x00A01100.", 0},
        // One byte short: the end word claims the data rounded up to 16, so
        // 16 bytes of other data would go, the figure the refusal gives.
        {"one byte short", 0x100, 0x1101,
         "Room: the message data is 4353 bytes, 16 bytes over the 4352 bytes free before other data at 0x00A01100.", 12},
        {"the region followed by other data at once", 0, 0x1010,
         "Room: the message data is 4112 bytes, 16 bytes over the 4096 bytes free before other data at 0x00A01000.", 12},
        {"the region followed by zeros up to the table", ToTheTable, 0x2000,
         "Room: the message data is 8192 bytes; " + std::to_string(TableOffset - Start - 0x2000) +
             " bytes are free after it before other data at 0x00C5D0D8.", 0},
        {"a shorter set", 0, 0x800,
         "Room: the message data is 2048 bytes; 2048 bytes are free after it before other data at 0x00A01000.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Set own = make_set(OwnSizes, 0x41);
        const Bytes rom = make_room_rom(own, c.zeros);
        write_file(rom_path, rom);
        write_set(make_set({c.set_size}, 0x42));

        // The set's spare records are no messages, so check lists problems
        // too; the room line stands among them.
        RunResult check = inktool({"check", "--rom", "rom.z64"});
        EXPECT_EQ(check.exit_code, 1) << check.out << check.err;
        EXPECT_NE(check.out.find("\n" + c.room + "\n"), std::string::npos) << check.out;
        EXPECT_TRUE(read_file(rom_path) == rom) << "check wrote the ROM";

        RunResult inject = inktool({"inject", "rom.z64"});
        EXPECT_EQ(inject.exit_code, c.inject_exit) << inject.err;
        const std::string& report = c.inject_exit == 0 ? inject.out : inject.err;
        const std::string prefix = c.inject_exit == 0 ? "" : "inktool: ";
        EXPECT_NE(report.find(prefix + c.room + "\n"), std::string::npos) << report;
        const Bytes after = read_file(rom_path);
        if (c.inject_exit != 0) {
            EXPECT_TRUE(after == rom) << "a refused injection changed the ROM";
        } else {
            expect_outside_unchanged(rom, after, Start + std::max<uint32_t>(0x1000, c.set_size));
        }
        EXPECT_FALSE(fs::exists(rom_path.string() + ".rollback"));
    }
}

// helper's growth question gives the very figures inktool reports.
TEST_F(InjectRoomTest, HelperAsksWithTheFiguresInktoolReports) {
    write_file(rom_path, make_room_rom(make_set(OwnSizes, 0x41), 0x100));
    write_set(make_set({0x1101}, 0x42));
    RunResult check = inktool({"check", "--rom", "rom.z64"});
    const size_t at = check.out.find("\nRoom: ");
    ASSERT_NE(at, std::string::npos) << check.out;
    const std::string room = check.out.substr(at + 1, check.out.find('\n', at + 1) - at);
    RunResult r = helper("1 rom.z64 2\n");
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_EQ(r.out, " 1 - Inject\n 2 - Extract\nMode: ROM: " + room +
                         "16 bytes of other data from 0x00A01100, past the message data's old end 0x00A01000, would be "
                         "overwritten; they are not padding.\nOverwrite them? ( 1 = Y; 2 = N): The ROM was not "
                         "changed.\nPress any key to continue . . . \n");
}

// Over the room, the ten messages that grew most against the ROM's own set,
// the most grown first; those that did not grow are never named.
TEST_F(InjectRoomTest, TheTenMessagesThatGrewMostAreListed) {
    write_file(rom_path, make_room_rom(make_set(OwnSizes, 0x41), 0x10));
    std::vector<uint32_t> sizes;
    for (uint32_t k = 0; k < 16; k++) sizes.push_back(0x100 + 4 * ((k * 5) % 16));  // growths 0..60, shuffled
    sizes[3] = 0x80;  // one shrinks
    write_set(make_set(sizes, 0x42));

    std::vector<std::pair<uint32_t, uint32_t>> grown;  // (growth, id)
    for (uint32_t k = 0; k < 16; k++) {
        if (sizes[k] > 0x100) grown.push_back({sizes[k] - 0x100, k + 1});
    }
    std::sort(grown.begin(), grown.end(), [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::string list = "The messages that grew most (id: bytes before -> bytes after):\n";
    for (size_t i = 0; i < 10; i++) {
        char line[64];
        std::snprintf(line, sizeof line, "  0x%04X: 256 -> %u\n", grown[i].second, 256 + grown[i].first);
        list += line;
    }
    const uint32_t total = std::accumulate(sizes.begin(), sizes.end(), 0u);
    const std::string room = "Room: the message data is " + std::to_string(total) + " bytes, " +
                             std::to_string((total + 15) / 16 * 16 - 0x1010) +
                             " bytes over the 4112 bytes free before other data at "
                                                              "0x00A01010.\n";
    RunResult check = inktool({"check", "--rom", "rom.z64"});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_NE(check.out.find("\n" + room + list), std::string::npos) << check.out;
    RunResult inject = inktool({"inject", "rom.z64"});
    EXPECT_EQ(inject.exit_code, 12);
    EXPECT_EQ(inject.err.substr(0, room.size() + 9), "inktool: " + room);
    EXPECT_NE(inject.err.find("inktool:   0x" ), std::string::npos) << inject.err;
}

// import --rom reports the room of the set it just wrote: on the sample ROM,
// whose other data follows the message data at once, one message made
// longer is over by exactly its growth, and it heads the list. The set may
// sit in the working folder or in a folder named relative to it, as the
// ROM is: writing the set changes nothing of how the names resolve.
TEST_F(InjectRoomTest, ImportWithRomReportsTheRoomOfTheImportedSet) {
    for (const std::string set_dir : {"", "set"}) {
        SCOPED_TRACE("--dir '" + set_dir + "'");
        const fs::path folder = set_dir.empty() ? work : work / set_dir;
        std::vector<std::string> dir_option;
        if (!set_dir.empty()) dir_option = {"--dir", set_dir};
        auto with_dir = [&](std::vector<std::string> args) {
            args.insert(args.end(), dir_option.begin(), dir_option.end());
            return args;
        };
        RunOptions gen;
        gen.argv = {GEN_SAMPLE_PATH, "--out", folder.string(), "--rom", rom_path.string()};
        gen.stdin_dev_null = true;
        ASSERT_EQ(run_program(gen).exit_code, 0);
        const Bytes rom = read_file(rom_path);
        const uint64_t old_size = read_file(folder / "mm_message_data_static").size();
        ASSERT_EQ(inktool(with_dir({"export", "-o", "s.txt", "--force"})).exit_code, 0);  // the last round's script goes

        std::string script = text_of(read_file(work / "s.txt"));
        const size_t text = script.find("\n| ");
        ASSERT_NE(text, std::string::npos);
        const size_t line_end = script.find('\n', text + 1);
        script.insert(line_end, " and a good deal more of it, for the bridge");
        const size_t block = script.rfind("\n[", text);
        const std::string id = script.substr(script.find("] ", block) + 2, 4);
        write_file(work / "s.txt", Bytes(script.begin(), script.end()));

        RunResult r = inktool(with_dir({"import", "s.txt", "--rom", "rom.z64"}));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const uint64_t new_size = read_file(folder / "mm_message_data_static").size();
        ASSERT_GT(new_size, old_size);
        char start[16];
        std::snprintf(start, sizeof start, "0x%08X", be32(rom, EndWordOffset));
        const std::string room = "Room: the message data is " + std::to_string(new_size) + " bytes, " +
                                 std::to_string((new_size + 15) / 16 * 16 - old_size) + " bytes over the " +
                                 std::to_string(old_size) + " bytes free before other data at " + start + ".\n" +
                                 "The messages that grew most (id: bytes before -> bytes after):\n  0x" + id + ": ";
        EXPECT_NE(r.out.find(room), std::string::npos) << r.out;
        EXPECT_TRUE(read_file(rom_path) == rom) << "import wrote the ROM";
    }
}

//-----------------------------------------------------------------------------
// The freed tail of a shorter set
//-----------------------------------------------------------------------------

// A shorter set, then the original again: the freed bytes are zeros, so the
// second injection finds its room and a later extract carries no stale
// text; both programs.
TEST_F(InjectRoomTest, AShorterSetFreesItsTailAndTheOriginalFitsAgain) {
    for (const char* program : {"inktool", "helper"}) {
        SCOPED_TRACE(program);
        const Set own = make_set(OwnSizes, 0x41);
        const Bytes rom = make_room_rom(own, 0);  // other data right after the region
        write_file(rom_path, rom);
        auto inject = [&](const Set& s) {
            write_set(s);
            return std::string(program) == "inktool" ? inktool({"inject", "rom.z64"}) : helper("1 rom.z64\n");
        };

        const Set shorter = make_set({0x123}, 0x42);
        RunResult first = inject(shorter);
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
        const Bytes after_short = read_file(rom_path);
        const uint32_t rounded_end = Start + 0x130;
        EXPECT_EQ(be32(after_short, EndWordOffset), rounded_end);
        EXPECT_TRUE(std::all_of(after_short.begin() + rounded_end, after_short.begin() + Start + 0x1000,
                                [](uint8_t b) { return b == 0; }))
            << "the freed tail holds old bytes";
        // The bytes between the data's end and its rounded end are not the
        // freed tail: they keep what they held.
        EXPECT_TRUE(std::equal(after_short.begin() + Start + 0x123, after_short.begin() + rounded_end,
                               rom.begin() + Start + 0x123));
        expect_outside_unchanged(rom, after_short, Start + 0x1000);

        RunResult again = inject(own);
        ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
        const Bytes after_again = read_file(rom_path);
        EXPECT_EQ(be32(after_again, EndWordOffset), Start + 0x1000);
        EXPECT_TRUE(std::equal(after_again.begin() + Start, after_again.begin() + Start + 0x1000, own.data.begin()));
        expect_outside_unchanged(rom, after_again, Start + 0x1000);
    }
}

//-----------------------------------------------------------------------------
// The rollback file
//-----------------------------------------------------------------------------

// The ROM is written in place, the rollback file beside it: a hard link to
// the ROM sees the new bytes, and the ROM keeps its file and permissions.
TEST_F(InjectRoomTest, TheRomIsWrittenInPlace) {
    for (const char* program : {"inktool", "helper"}) {
        SCOPED_TRACE(program);
        write_file(rom_path, make_room_rom(make_set(OwnSizes, 0x41), 0x100));
        chmod(rom_path.c_str(), 0640);
        const fs::path link = work / "link.z64";
        fs::remove(link);
        fs::create_hard_link(rom_path, link);
        struct stat before {};
        ASSERT_EQ(stat(rom_path.c_str(), &before), 0);
        write_set(make_set({0x900}, 0x43));
        RunResult r = std::string(program) == "inktool" ? inktool({"inject", "rom.z64"}) : helper("1 rom.z64\n");
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        struct stat after {};
        ASSERT_EQ(stat(rom_path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_TRUE(read_file(link) == read_file(rom_path));
        EXPECT_EQ(be32(read_file(link), EndWordOffset), Start + 0x900);
        EXPECT_FALSE(fs::exists(rom_path.string() + ".rollback"));
    }
}

// A rollback file by the ROM's name that is not ours (a user's file, a
// folder) is never replaced or removed: the injection is refused before it
// writes, and the other programs go on without a word.
TEST_F(InjectRoomTest, AUsersFileByTheRollbacksNameIsNeverTouched) {
    const Set own = make_set(OwnSizes, 0x41);
    const Bytes rom = make_room_rom(own, 0x100);
    const fs::path rollback = rom_path.string() + ".rollback";
    const Bytes users = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        write_file(rom_path, rom);
        write_set(make_set({0x800}, 0x42));
        fs::remove_all(rollback);
        if (folder) {
            fs::create_directory(rollback);
        } else {
            write_file(rollback, users);
        }
        RunResult r = inktool({"inject", "rom.z64"});
        EXPECT_EQ(r.exit_code, 9);
        EXPECT_NE(r.err.find("Could not write the rollback file (rom.z64.rollback: File exists); the ROM was left as it "
                             "was!"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(read_file(rom_path) == rom);
        RunResult c = inktool({"check", "--rom", "rom.z64"});
        EXPECT_NE(c.out.find("\nRoom: "), std::string::npos) << c.out << c.err;
        EXPECT_EQ(without_fit_warnings(c.err), "");
        if (folder) {
            EXPECT_TRUE(fs::is_directory(rollback));
        } else {
            EXPECT_EQ(read_file(rollback), users);
        }
    }
}

// Nothing is ours because of its name: files by the rollback file's name
// that look like the start of one (empty, "IW", our tags followed by a
// user's notes) are read past by every program and removed by none, not
// even by rollback --discard.
TEST_F(InjectRoomTest, FilesThatOnlyLookLikeARollbackAreLeftAlone) {
    const Bytes rom = make_room_rom(make_set(OwnSizes, 0x41), 0x100);
    const fs::path rollback = rom_path.string() + ".rollback";
    const std::string notes[] = {"", "IW", "IWROLLB1 notes on the Brindle set", "IWROLLB2\nmy own notes\n"};
    for (const std::string& note : notes) {
        SCOPED_TRACE("\"" + note + "\"");
        const Bytes users(note.begin(), note.end());
        write_file(rom_path, rom);
        write_file(rollback, users);
        write_set(make_set({0x800}, 0x42));
        RunResult c = inktool({"check", "--rom", "rom.z64"});
        EXPECT_NE(c.out.find("Room: "), std::string::npos) << c.out << c.err;
        EXPECT_EQ(without_fit_warnings(c.err), "");
        RunResult h = helper("2 rom.z64 1\n");
        EXPECT_EQ(h.exit_code, 0) << h.out << h.err;
        RunResult i = inktool({"inject", "rom.z64"});
        EXPECT_EQ(i.exit_code, 9);
        RunResult d = inktool({"rollback", "--discard", "rom.z64"});
        EXPECT_EQ(d.exit_code, 1) << d.out << d.err;
        EXPECT_TRUE(read_file(rom_path) == rom);
        ASSERT_TRUE(fs::exists(rollback));
        EXPECT_EQ(read_file(rollback), users);
    }
}

}  // namespace
