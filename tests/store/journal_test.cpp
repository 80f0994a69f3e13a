// journal_test.cpp - the recovery journal: a session killed at any point
// comes back whole at the next start; a recovery file cut short or damaged
// gives back every whole record before the damage; one made from other files
// or one that is not a file of ours is never applied; runs on the default
// content never write one; a save removes it. Also the change record's
// mirror, from which the journal takes what it writes.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "store/journal_session.h"

using namespace journal_session;

namespace {

// Where each record of a recovery file starts, read off its size fields
// (the file as the journal wrote it, so every field is sound).
std::vector<size_t> record_starts(const Bytes& file) {
    std::vector<size_t> out;
    size_t at = JournalHeaderSize;
    while (at + 4 <= file.size()) {
        out.push_back(at);
        const size_t payload = static_cast<size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
                               file[at + 3];
        at += 4 + payload + 4;
    }
    EXPECT_EQ(at, file.size()) << "records do not fill the file";
    return out;
}

// A random session of `passes` passes; the buffers after each.
std::vector<Buffers> random_session(std::mt19937& rng, int passes) {
    std::vector<Buffers> after;
    for (int i = 0; i < passes; ++i) {
        random_pass(rng);
        after.push_back(buffers());
    }
    return after;
}

//-----------------------------------------------------------------------------
// The mirror
//-----------------------------------------------------------------------------

// Every change reaches the mirror, also what undo and redo do by applying
// their records backward and forward: replayed onto the buffers as they
// were, the mirror gives the buffers as they are.
TEST(JournalMirror, ReplayGivesTheBuffersAfterAnySeriesOfChanges) {
    int undone = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        fixture::start_on(fixture::random_set(rng, 3 + fixture::rand_below(rng, 6), 4, 12, seed % 2 == 0));
        const Buffers original = buffers();
        ChangeRecord mirror;
        mirror_changes_into(&mirror);
        for (int step = 0; step < 24; ++step) {
            switch (fixture::rand_below(rng, 4)) {
            case 0: pass([&] { undone += undo_change() ? 1 : 0; }); break;
            case 1: pass([&] { redo_change(); }); break;
            default: random_pass(rng); break;
            }
        }
        mirror_changes_into(nullptr);
        const Buffers final_buffers = buffers();

        load_message_bytes(original.table, original.data);
        ASSERT_TRUE(apply_change(mirror, ChangeDirection::Forward, change_mirror()));
        EXPECT_EQ(buffers(), final_buffers);
    }
    EXPECT_GT(undone, 100) << "the sessions hardly undid anything";
}

//-----------------------------------------------------------------------------
// A session killed, then started again
//-----------------------------------------------------------------------------

// Killed after any number of passes (the journal let go without a save, as
// a killed process lets go of it), the next run starts from the files and
// the recovery file and has the buffers of the last pass; the files on disk
// are not touched until a save. A run that changed nothing leaves no file.
TEST_F(JournalFolder, KilledSessionComesBackWithEveryChange) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Buffers files = write_random_set(seed);
        std::mt19937 rng(seed);
        start_run();
        const int passes = static_cast<int>(seed % 4 == 0 ? 0 : fixture::rand_below(rng, 30) + 1);
        const std::vector<Buffers> after = random_session(rng, passes);
        const Buffers last = after.empty() ? files : after.back();
        const bool recorded = journal.sequence > 0;
        EXPECT_TRUE(recorded || last == files);
        journal_close();

        start_run();
        EXPECT_EQ(buffers(), last);
        EXPECT_EQ(files_on_disk(), files);
        EXPECT_EQ(journal_notice(), recorded ? JournalNotice::Recovered : JournalNotice::None);
        EXPECT_EQ(fs::exists(JournalFileName), recorded);

        // The recovered run goes on journaling into the same file.
        const std::vector<Buffers> more = random_session(rng, 8);
        journal_close();
        start_run();
        EXPECT_EQ(buffers(), more.back());

        // A clean quit: the files hold it all and the recovery file goes.
        ASSERT_TRUE(save_message_files().ok);
        journal_saved();
        journal_close();
        EXPECT_EQ(files_on_disk(), more.back());
        EXPECT_EQ(folder().size(), 2u);
        fs::remove(TableFileName);
        fs::remove(DataFileName);
    }
}

// The start-up notice stands until the first change of the run, made in the
// box or in the data.
TEST_F(JournalFolder, RecoveredNoticeLastsUntilTheFirstChange) {
    write_random_set(3);
    start_run();
    commit_typed('a');
    journal_close();
    start_run();
    EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
    pass([] { go_next_box(); });  // navigation is no change
    EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
    pass([] { set_box_style(5); });
    EXPECT_EQ(journal_notice(), JournalNotice::None);
}

// After a save the journal starts afresh from the saved files: a crash after
// it gives back the saved files and what came after the save.
TEST_F(JournalFolder, SaveRemovesTheFileAndJournalingGoesOn) {
    write_random_set(4);
    start_run();
    commit_typed('a');
    ASSERT_TRUE(save_message_files().ok);
    journal_saved();
    EXPECT_FALSE(fs::exists(JournalFileName));
    const Buffers saved = files_on_disk();
    EXPECT_EQ(saved, buffers());
    commit_typed('b');
    const Buffers last = buffers();
    journal_close();

    start_run();
    EXPECT_EQ(buffers(), last);
    EXPECT_EQ(files_on_disk(), saved);
    EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
}

// Undo reaches back to the recovered state and no further, and what undo and
// redo do to the data is journaled like any other change.
TEST_F(JournalFolder, UndoWorksFromTheRecoveredStateOn) {
    write_random_set(12);
    start_run();
    commit_typed('a');
    commit_typed('b');
    journal_close();

    start_run();
    const Buffers recovered = buffers();
    pass([] { EXPECT_FALSE(undo_change()) << "undo reached before the recovered state"; });
    EXPECT_EQ(buffers(), recovered);
    commit_typed('c');
    const Buffers committed = buffers();
    ASSERT_NE(committed, recovered);
    pass([] { ASSERT_TRUE(undo_change()); });
    EXPECT_EQ(buffers(), recovered);
    journal_close();

    start_run();
    EXPECT_EQ(buffers(), recovered) << "the undo was not journaled";
    commit_typed('c');
    pass([] { ASSERT_TRUE(undo_change()); });
    pass([] { ASSERT_TRUE(redo_change()); });
    EXPECT_EQ(buffers(), committed);
    journal_close();

    start_run();
    EXPECT_EQ(buffers(), committed) << "the redo was not journaled";
}

//-----------------------------------------------------------------------------
// Cut short, damaged
//-----------------------------------------------------------------------------

// A crash or a power cut while the last record was being written leaves it
// cut at any length: every record before it is applied and the notice says
// the recovery is partial; the cut file is kept aside as it was, and the
// journal's name holds the whole records, to which the run goes on
// appending. Cut inside the header, nothing is applied and the file is set
// aside.
TEST_F(JournalFolder, CutShortAtEveryLengthOfItsLastRecord) {
    const Buffers files = write_random_set(5);
    start_run();
    commit_typed('a');
    pass([] { set_box_style(9); });
    commit_typed('b');
    const Buffers before_last = buffers();
    pass([] { add_box(); });
    const Buffers whole = buffers();
    ASSERT_NE(whole, before_last);
    journal_close();
    const Bytes file = read_file(JournalFileName);
    const std::vector<size_t> starts = record_starts(file);
    ASSERT_EQ(starts.size(), 4u);

    for (size_t cut = 0; cut <= file.size(); ++cut) {
        if (cut > JournalHeaderSize && cut < starts.back()) continue;  // earlier records: below
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(file.size()));
        for (const std::string& name : names_starting(JournalFileName)) fs::remove(name);
        ASSERT_NO_FATAL_FAILURE(write_files(files));
        const Bytes cut_file(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        ASSERT_NO_FATAL_FAILURE(write_file(JournalFileName, cut_file));

        start_run();
        const std::vector<std::string> aside = names_starting(std::string(JournalFileName) + JournalDamagedSuffix);
        if (cut == JournalHeaderSize || cut == starts.back() || cut == file.size()) {
            // Whole records only (a header alone has none): nothing is damaged.
            EXPECT_EQ(buffers(), cut == JournalHeaderSize ? files : cut == file.size() ? whole : before_last);
            EXPECT_EQ(journal_notice(), cut == JournalHeaderSize ? JournalNotice::None : JournalNotice::Recovered);
            EXPECT_TRUE(aside.empty());
            journal_close();
            continue;
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), cut_file);
        EXPECT_EQ(journal.set_aside_as, aside[0]);
        if (cut < JournalHeaderSize) {
            EXPECT_EQ(buffers(), files);
            EXPECT_EQ(journal_notice(), JournalNotice::SetAside);
            EXPECT_FALSE(fs::exists(JournalFileName));
        } else {
            EXPECT_EQ(buffers(), before_last);
            EXPECT_EQ(journal_notice(), JournalNotice::RecoveredInPart);
            EXPECT_EQ(read_file(JournalFileName), Bytes(file.begin(), file.begin() + starts.back()));
            // The journal goes on from there.
            commit_typed('z');
            const Buffers next = buffers();
            journal_close();
            start_run();
            EXPECT_EQ(buffers(), next);
            EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
        }
        EXPECT_EQ(files_on_disk(), files);
        journal_close();
    }
}

// Damage anywhere: the records before the damaged one are applied, that one
// and everything after it are not.
TEST_F(JournalFolder, DamagedRecordStopsTheReplayBeforeIt) {
    const Buffers files = write_random_set(6);
    start_run();
    std::vector<Buffers> after;
    for (const uint8_t b : {'a', 'b', 'c', 'd'}) {
        commit_typed(b);
        after.push_back(buffers());
    }
    journal_close();
    const Bytes file = read_file(JournalFileName);
    const std::vector<size_t> starts = record_starts(file);
    ASSERT_EQ(starts.size(), 4u);
    auto record_end = [&](size_t k) { return k + 1 < starts.size() ? starts[k + 1] : file.size(); };

    struct Case {
        const char* what;
        size_t damaged;                        // the first record not applied
        void (*damage)(Bytes&, size_t start, size_t end);
    };
    const Case cases[] = {
        {"a payload byte flipped in record 1", 1, [](Bytes& f, size_t s, size_t) { f[s + 14] ^= 0x40; }},
        {"its checksum flipped in record 2", 2, [](Bytes& f, size_t, size_t e) { f[e - 1] ^= 0x01; }},
        {"the size of record 0 grown past its bytes", 0, [](Bytes& f, size_t s, size_t) { f[s + 3] += 4; }},
        {"record 3 zeroed, as after a power cut", 3,
         [](Bytes& f, size_t s, size_t e) { std::fill(f.begin() + s, f.begin() + e, 0); }},
        {"record 2 replaced by record 1 (sequence number wrong)", 2,
         [](Bytes& f, size_t s, size_t) {
             const std::vector<size_t> st = record_starts(f);
             Bytes copy(f.begin() + st[1], f.begin() + st[2]);
             f.erase(f.begin() + s, f.end());
             f.insert(f.end(), copy.begin(), copy.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names_starting(JournalFileName)) fs::remove(name);
        ASSERT_NO_FATAL_FAILURE(write_files(files));
        Bytes damaged = file;
        c.damage(damaged, starts[c.damaged], record_end(c.damaged));
        ASSERT_NO_FATAL_FAILURE(write_file(JournalFileName, damaged));

        start_run();
        EXPECT_EQ(buffers(), c.damaged == 0 ? files : after[c.damaged - 1]);
        EXPECT_EQ(journal_notice(), JournalNotice::RecoveredInPart);
        EXPECT_EQ(read_file(JournalFileName), Bytes(file.begin(), file.begin() + starts[c.damaged]));
        EXPECT_EQ(names_starting(std::string(JournalFileName) + JournalDamagedSuffix).size(), 1u);
        journal_close();
    }
}

// Records whose checksums hold but that do not fit the buffers: operations
// whose bytes are not there, a data length that does not match.
TEST_F(JournalFolder, RecordThatDoesNotFitIsNotApplied) {
    const Buffers files = write_random_set(7);
    start_run();
    const JournalBase base = journal_base_of_store();
    // The records of two changes, taken from the mirror with the journal off.
    journal_close();
    ChangeRecord first, second;
    mirror_changes_into(&first);
    commit_typed('a');
    const Buffers after_first = buffers();
    mirror_changes_into(&second);
    pass([] { set_box_style(7); });
    mirror_changes_into(nullptr);
    ASSERT_FALSE(first.ops.empty());
    ASSERT_FALSE(second.ops.empty());
    const uint32_t length = static_cast<uint32_t>(after_first.data.size());

    ChangeRecord wrong_bytes;
    wrong_bytes.ops.push_back({ChangeKind::DataWrite, 0, 2, 0, 0});
    wrong_bytes.bytes = {static_cast<uint8_t>(~files.data[0]), 0, 1, 2};  // old bytes, then new

    struct Case {
        const char* what;
        const ChangeRecord* second;
        uint32_t data_length_after;
    };
    const Case cases[] = {
        {"a write whose old bytes are not there", &wrong_bytes, length},
        {"the first record again, where its bytes are gone", &first, length},
        {"a record that applies, with a data length that does not match", &second, length + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names_starting(JournalFileName)) fs::remove(name);
        ASSERT_NO_FATAL_FAILURE(write_files(files));
        Bytes file = encode_journal_header(base);
        encode_journal_record(first, 0, length, file);
        encode_journal_record(*c.second, 1, c.data_length_after, file);
        ASSERT_NO_FATAL_FAILURE(write_file(JournalFileName, file));

        start_run();
        EXPECT_EQ(buffers(), after_first);
        EXPECT_EQ(journal_notice(), JournalNotice::RecoveredInPart);
        journal_close();
    }
}

// A record whose data length is past what the loader takes would have the
// quit save files that never load again: the whole file is set aside under
// a name that says why, byte for byte, and nothing of it is applied, not
// even the sound record before it. The claim alone counts, so a small forged
// file catches it without the data ever growing. A record that claims the
// limit itself is only a wrong length: damage, as usual.
TEST_F(JournalFolder, RecordsPastTheLoadersLimitSetTheFileAsideUnapplied) {
    const Buffers files = write_random_set(12);
    start_run();
    const JournalBase base = journal_base_of_store();
    journal_close();
    ChangeRecord first;
    mirror_changes_into(&first);
    commit_typed('a');
    mirror_changes_into(nullptr);
    ASSERT_FALSE(first.ops.empty());
    const Buffers after_first = buffers();
    const uint32_t length = static_cast<uint32_t>(after_first.data.size());

    ChangeRecord one_more;  // a byte in front of the data
    one_more.ops.push_back({ChangeKind::DataInsert, 0, 1, 0, 0});
    one_more.bytes = {'z'};

    constexpr uint32_t Limit = static_cast<uint32_t>(MaxMessageFileSize);
    struct Case {
        const char* what;
        uint32_t first_claims, second_claims;
        bool too_large;
    };
    const Case cases[] = {
        {"the second record one byte past the limit", length, Limit + 1, true},
        {"the second record at the largest length", length, 0xFFFFFFFFu, true},
        {"the first record past the limit", Limit + 1, length + 1, true},
        {"the second record at the limit itself", length, Limit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names_starting(JournalFileName)) fs::remove(name);
        ASSERT_NO_FATAL_FAILURE(write_files(files));
        Bytes file = encode_journal_header(base);
        encode_journal_record(first, 0, c.first_claims, file);
        encode_journal_record(one_more, 1, c.second_claims, file);
        ASSERT_NO_FATAL_FAILURE(write_file(JournalFileName, file));

        start_run();
        const std::vector<std::string> too_large =
            names_starting(std::string(JournalFileName) + JournalTooLargeSuffix);
        if (c.too_large) {
            EXPECT_EQ(buffers(), files);
            EXPECT_EQ(journal_notice(), JournalNotice::SetAside);
            EXPECT_FALSE(fs::exists(JournalFileName));
            ASSERT_EQ(too_large.size(), 1u);
            EXPECT_EQ(journal.set_aside_as, too_large[0]);
            EXPECT_EQ(read_file(too_large[0]), file);
        } else {
            EXPECT_EQ(buffers(), after_first);
            EXPECT_EQ(journal_notice(), JournalNotice::RecoveredInPart);
            EXPECT_TRUE(too_large.empty());
        }
        EXPECT_EQ(files_on_disk(), files);
        journal_close();
    }
}

//-----------------------------------------------------------------------------
// Made from other files
//-----------------------------------------------------------------------------

// The files changed between the crash and the restart: the recovery file is
// set aside under a name that says so, byte for byte, nothing is applied,
// and the run journals its own changes on the files as they are now.
TEST_F(JournalFolder, FilesChangedSinceTheCrashSetTheFileAside) {
    struct Case {
        const char* what;
        void (*change)(Buffers&);
    };
    const Case cases[] = {
        {"a text byte changed", [](Buffers& b) { b.data[20] ^= 0x01; }},
        {"the data one byte longer", [](Buffers& b) { b.data.push_back(0); }},
        {"a table byte changed", [](Buffers& b) { b.table[3] ^= 0x80; }},
        {"the table one record shorter", [](Buffers& b) { b.table.resize(b.table.size() - TableRecordSize); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : folder()) fs::remove(name);
        Buffers files = write_random_set(8);
        start_run();
        commit_typed('a');
        pass([] { set_box_style(3); });
        journal_close();
        const Bytes journal_bytes = read_file(JournalFileName);
        c.change(files);
        ASSERT_NO_FATAL_FAILURE(write_files(files));

        start_run();
        EXPECT_EQ(buffers(), files);
        EXPECT_EQ(journal_notice(), JournalNotice::SetAside);
        EXPECT_FALSE(fs::exists(JournalFileName));
        const std::vector<std::string> aside = names_starting(std::string(JournalFileName) + JournalStaleSuffix);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), journal_bytes);

        commit_typed('q');
        const Buffers next = buffers();
        journal_close();
        start_run();
        EXPECT_EQ(buffers(), next);
        EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
        EXPECT_EQ(read_file(aside[0]), journal_bytes);
        journal_close();
    }
}

// A second file set aside in the same second gets a name of its own.
TEST_F(JournalFolder, SetAsideNeverReplacesAnEarlierOne) {
    const Buffers files = write_random_set(9);
    const Bytes foreign = encode_journal_header(JournalBase{1, 2, 3, 4});
    std::vector<std::string> seen;
    for (int round = 0; round < 3; ++round) {
        ASSERT_NO_FATAL_FAILURE(write_file(JournalFileName, foreign));
        start_run();
        EXPECT_EQ(journal_notice(), JournalNotice::SetAside);
        seen.push_back(journal.set_aside_as);
        journal_close();
    }
    EXPECT_EQ(names_starting(std::string(JournalFileName) + JournalStaleSuffix).size(), 3u);
    EXPECT_EQ(files_on_disk(), files);
}

//-----------------------------------------------------------------------------
// Runs that must not touch a recovery file
//-----------------------------------------------------------------------------

// The default content, created for the run or kept in memory, is never
// journaled, and a recovery file lying in such a folder stays as it is.
TEST_F(JournalFolder, RunsWithoutFilesOfTheirOwnWriteNoRecoveryFile) {
    struct Case {
        const char* what;
        bool table, data, recovery_file;
    };
    const Case cases[] = {
        {"empty folder", false, false, false},
        {"empty folder but a recovery file", false, false, true},
        {"only the table", true, false, false},
        {"only the data, and a recovery file", false, true, true},
    };
    const Bytes lying_there = encode_journal_header(JournalBase{8, 8, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : folder()) fs::remove(name);
        if (c.table) write_file(TableFileName, fixture::Bytes(16, 1));
        if (c.data) write_file(DataFileName, fixture::Bytes(64, 2));
        if (c.recovery_file) write_file(JournalFileName, lying_there);
        ASSERT_FALSE(HasFatalFailure());
        const auto before = folder();

        start_run();
        commit_typed('x');
        pass([] { set_box_style(2); });
        EXPECT_EQ(journal_notice(), JournalNotice::None);
        journal_close();
        remove_default_files();
        EXPECT_EQ(folder(), before);
    }
}

// Something else by the journal's name (a folder, a link, a FIFO) is left as
// it is, and the window says crash recovery is off; editing goes on.
TEST_F(JournalFolder, NameTakenBySomethingElseIsLeftAlone) {
    struct Case {
        const char* what;
        void (*make)();
    };
    const Case cases[] = {
        {"a folder", [] { fs::create_directory(JournalFileName); }},
        {"a link to a recovery file",
         [] {
             write_file("elsewhere", encode_journal_header(journal_base_of_store()));
             fs::create_symlink("elsewhere", JournalFileName);
         }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(JournalFileName, 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : folder()) fs::remove_all(name);
        const Buffers files = write_random_set(10);
        load_message_files();
        ASSERT_NO_FATAL_FAILURE(c.make());
        const auto before = folder();

        start_run();
        EXPECT_EQ(buffers(), files);
        EXPECT_EQ(journal_notice(), JournalNotice::Off);
        commit_typed('x');
        EXPECT_NE(buffers(), files);
        EXPECT_EQ(journal_notice(), JournalNotice::Off) << "the notice outlasts the first change";
        journal_close();
        EXPECT_EQ(folder(), before);
    }
}

// A recovery file that another run holds is that run's: this one neither
// applies nor writes it. Once the other run is gone, it is recovered.
TEST_F(JournalFolder, RecoveryFileInUseByAnotherRunIsLeftToIt) {
    write_random_set(11);
    start_run();
    commit_typed('a');
    const Buffers recovered = buffers();
    journal_close();
    const Bytes file = read_file(JournalFileName);

    const int other = open(JournalFileName, O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    start_run();
    EXPECT_NE(buffers(), recovered);
    EXPECT_EQ(journal_notice(), JournalNotice::Off);
    commit_typed('b');
    journal_close();
    EXPECT_EQ(read_file(JournalFileName), file);
    close(other);

    start_run();
    EXPECT_EQ(buffers(), recovered);
    EXPECT_EQ(journal_notice(), JournalNotice::Recovered);
}

//-----------------------------------------------------------------------------
// Size per change
//-----------------------------------------------------------------------------

// A record holds what the change did, not a copy of the data: one typed
// character committed in a box of a long message costs a few dozen bytes.
TEST_F(JournalFolder, RecordOfAOneCharacterCommitIsSmall) {
    fixture::Bytes text(3000, 'a');
    text.push_back(EndOfMessage);
    const fixture::MessageSet set = fixture::build_set({text, {'b', EndOfMessage}, {'c', EndOfMessage}});
    ASSERT_NO_FATAL_FAILURE(write_files({set.table, set.data}));
    start_run();
    commit_typed('x');
    journal_close();
    const uint64_t size = fs::file_size(JournalFileName);
    // Header, record overhead, the header's type byte, the character, a
    // shift and the padding (three shifts of the records and three zeros).
    EXPECT_LT(size, JournalHeaderSize + JournalRecordOverhead + 8 * (JournalOpSize + 4));
}

}  // namespace

// The quit's look at the files on disk: a change of either file counts, also
// one that keeps its size; the run's own save does not; a name without a
// regular file (a FIFO) is left to the save. Keeping the changed pair puts
// both files, byte for byte, under one new stem and never replaces a name.
TEST_F(JournalFolder, FilesChangedOnDiskAreSeenAndKeptAsAPair) {
    using namespace journal_session;
    const Buffers files = write_random_set(31);
    start_run();
    EXPECT_FALSE(journal_files_changed_on_disk());
    commit_typed('a');
    EXPECT_FALSE(journal_files_changed_on_disk()) << "an edit in memory is no change on disk";

    Bytes same_size = files.data;
    same_size.back() ^= 0x01;
    write_file(DataFileName, same_size);
    EXPECT_TRUE(journal_files_changed_on_disk()) << "a change of the same size";
    write_file(DataFileName, files.data);
    Bytes longer_table = files.table;
    longer_table.insert(longer_table.end(), 8, 0);
    write_file(TableFileName, longer_table);
    EXPECT_TRUE(journal_files_changed_on_disk()) << "a longer table";

    // Kept twice in the same second: the second pair gets a name of its own.
    const std::string kept = journal_keep_files_on_disk();
    const std::string again = journal_keep_files_on_disk();
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(again.empty());
    EXPECT_NE(kept, again);
    const std::vector<std::string> tables = names_starting(std::string(TableFileName) + ".disk-");
    const std::vector<std::string> datas = names_starting(std::string(DataFileName) + ".disk-");
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_EQ(datas.size(), 2u);
    for (const std::string& t : tables) {
        const std::string stem = t.substr(std::string(TableFileName).size());
        EXPECT_TRUE(kept.find(t) != std::string::npos || again.find(t) != std::string::npos) << t;
        EXPECT_EQ(read_file(t), longer_table);
        EXPECT_EQ(read_file(std::string(DataFileName) + stem), files.data);
    }

    ASSERT_TRUE(save_message_files().ok);
    journal_saved();
    EXPECT_FALSE(journal_files_changed_on_disk()) << "the run's own save";

    fs::remove(TableFileName);
    ASSERT_EQ(mkfifo(TableFileName, 0600), 0);
    EXPECT_FALSE(journal_files_changed_on_disk()) << "a FIFO is the save's to refuse";
    journal_close();
}

//-----------------------------------------------------------------------------
// A save's commit point, and files of the user's by the journal's names
//-----------------------------------------------------------------------------

// A run killed after its save's commit point, before the recovery file
// went: the saved files hold every change the recovery file has, so the
// next start removes it without a notice and sets nothing aside. Killed
// before the commit, the recovery file is applied as ever, and the
// successor the save had made goes.
TEST_F(JournalFolder, KilledAroundTheSavesCommitLosesNothingAndSaysOnlyWhatIsTrue) {
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
        for (const auto& [name, bytes] : folder()) fs::remove_all(name);
        const Buffers files = write_random_set(21);
        start_run();
        commit_typed('a');
        commit_typed('b');
        const Buffers edited = buffers();
        journal_saving();
        if (committed) ASSERT_TRUE(save_message_files().ok);
        journal_close();  // killed before journal_saved()
        ASSERT_TRUE(fs::exists(JournalFileName));

        start_run();
        EXPECT_EQ(buffers(), edited);
        EXPECT_EQ(files_on_disk(), committed ? edited : files);
        EXPECT_EQ(journal_notice(), committed ? JournalNotice::None : JournalNotice::Recovered);
        EXPECT_EQ(names_starting(".mm_recovery"),
                  committed ? std::vector<std::string>{} : std::vector<std::string>{JournalFileName});
        journal_close();
    }
}

// A file at the recovery file's temporary name is removed at start only
// when its content is a recovery file's (or the start of one); a user's
// file of that name keeps its bytes.
TEST_F(JournalFolder, ATemporaryNameIsOursOnlyByItsContent) {
    const Bytes header = encode_journal_header(JournalBase{1, 2, 3, 4});
    const struct {
        const char* what;
        Bytes bytes;
        bool ours;
    } cases[] = {
        {"a user's notes", {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'}, false},
        {"a recovery file's header", header, true},
        {"the first bytes of one", Bytes(header.begin(), header.begin() + 5), true},
        {"an empty file, cut off as it was made", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : folder()) fs::remove_all(name);
        write_random_set(22);
        write_file(JournalTempFileName, c.bytes);
        start_run();
        EXPECT_EQ(fs::exists(JournalTempFileName), !c.ours);
        if (!c.ours) EXPECT_EQ(read_file(JournalTempFileName), c.bytes);
        journal_close();
    }
}
