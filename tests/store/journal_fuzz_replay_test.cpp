// journal_fuzz_replay_test.cpp - the recovery file fuzz target inside the
// tests: its seed corpus, each seed read as the replay must read it, and
// inputs made by mutating the seeds, so every test build, the sanitizer one
// included, runs its checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#define FUZZ_JOURNAL_NO_ENTRY
#include "fuzz/fuzz_journal.cpp"

namespace {

namespace fs = std::filesystem;
using fuzz_journal::Bytes;

Bytes seed(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

fs::path corpus() { return fs::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "journal"; }

// What each seed is: the seeds are written by hand against the fuzzer's
// message set, so this also proves that the file format, the checksum and
// the hash are the ones the seeds were written for.
TEST(JournalFuzzReplay, SeedsReadAsWritten) {
    struct Expect {
        JournalReplay::Verdict verdict;
        uint32_t records;
        bool damaged;
        uint32_t data_length;
    };
    const std::map<std::string, Expect> expected = {
        {"framed_insert", {JournalReplay::Belongs, 1, false, 60}},
        {"framed_writes", {JournalReplay::Belongs, 1, false, 59}},
        {"framed_remove_insert", {JournalReplay::Belongs, 2, false, 59}},
        {"framed_commit_padding", {JournalReplay::Belongs, 1, false, 63}},
        {"framed_shift_back", {JournalReplay::Belongs, 1, false, 55}},
        {"raw_two_records", {JournalReplay::Belongs, 2, false, 59}},
        {"raw_torn_last", {JournalReplay::Belongs, 1, true, 58}},
        {"raw_header_only", {JournalReplay::Belongs, 0, false, 59}},
        {"raw_other_files", {JournalReplay::OtherFiles, 0, false, 59}},
        {"header_then_record", {JournalReplay::Belongs, 1, false, 63}},
        {"header_then_garbage", {JournalReplay::Belongs, 0, true, 59}},
        // Found by the fuzzer: a table write of no bytes, which no mutator
        // records, in a record whose pool is empty.
        {"framed_empty_table_write", {JournalReplay::Belongs, 0, true, 59}},
    };
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(corpus())) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Bytes input = seed(entry.path());
        fuzz_journal::run_journal_input(input.data(), input.size());
        const auto e = expected.find(name);
        if (e == expected.end()) continue;  // found by a fuzzing run: runs clean, no more
        fuzz_journal::load_set();
        const Bytes file = fuzz_journal::file_of(input.data(), input.size());
        const JournalReplay r = replay_journal(file.data(), file.size());
        EXPECT_EQ(r.verdict, e->second.verdict);
        EXPECT_EQ(r.records, e->second.records);
        EXPECT_EQ(r.damaged, e->second.damaged);
        EXPECT_EQ(store.data_length, e->second.data_length);
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(expected.size()));
}

// Each seed with bytes flipped, cut or repeated at random.
TEST(JournalFuzzReplay, MutatedSeedsRunClean) {
    std::vector<Bytes> seeds;
    for (const auto& entry : fs::directory_iterator(corpus())) seeds.push_back(seed(entry.path()));
    ASSERT_FALSE(seeds.empty());
    std::mt19937 rng(2027);
    for (int n = 0; n < 3000; ++n) {
        Bytes input = seeds[rng() % seeds.size()];
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0 && !input.empty(); --k) {
            const size_t at = rng() % input.size();
            switch (rng() % 3) {
            case 0: input[at] = static_cast<uint8_t>(rng()); break;
            case 1: input.resize(at + 1); break;
            default: {
                const Bytes front(input.begin(), input.begin() + static_cast<ptrdiff_t>(at));
                input.insert(input.begin() + static_cast<ptrdiff_t>(at), front.begin(), front.end());
                break;
            }
            }
        }
        fuzz_journal::run_journal_input(input.data(), input.size());
    }
}

}  // namespace
