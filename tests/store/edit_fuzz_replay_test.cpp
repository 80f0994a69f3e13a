// edit_fuzz_replay_test.cpp - the store's fuzz target, run inside the tests:
// its seed corpus and a few thousand generated inputs, so that every CI build
// (the sanitizer one included) runs the same checks for a moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#define FUZZ_STORE_NO_ENTRY
#include "fuzz/fuzz_store.cpp"
#include "store/edit_fixtures.h"

namespace {

TEST(StoreFuzzReplay, SeedCorpusRunsClean) {
    const std::filesystem::path dir = std::filesystem::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "store";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzz_store::run_store_input(input.data(), input.size());
        ++files;
    }
    EXPECT_GE(files, 5);
}

// Well-formed sets (so that the actions get past the scans) and, every
// fourth input, raw random bytes.
TEST(StoreFuzzReplay, GeneratedInputsRunClean) {
    std::mt19937 rng(20261214);
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> input;
        if (n % 4 == 3) {
            input.resize(fixture::rand_below(rng, 600));
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        } else {
            fixture::MessageSet set;
            do {
                set = fixture::random_set(rng, 1 + fixture::rand_below(rng, 14), 5, 12, n % 3 != 0);
            } while (set.data.size() >= 4096);
            if (n % 5 == 0) set.table.push_back(0x77);
            input.push_back(static_cast<uint8_t>(set.table.size() - TableRecordSize));
            input.push_back(static_cast<uint8_t>(set.data.size() >> 8));
            input.push_back(static_cast<uint8_t>(set.data.size()));
            input.insert(input.end(), set.table.begin(), set.table.end());
            input.insert(input.end(), set.data.begin(), set.data.end());
            const uint32_t actions = fixture::rand_below(rng, 400);
            for (uint32_t a = 0; a < actions; ++a) input.push_back(static_cast<uint8_t>(rng()));
        }
        fuzz_store::run_store_input(input.data(), input.size());
    }
    SUCCEED();
}

}  // namespace
