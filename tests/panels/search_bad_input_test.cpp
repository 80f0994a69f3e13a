// search_bad_input_test.cpp - search_messages on tables and data that break
// the layout: the fuzz target's checks run over its seed corpus and over
// generated inputs in every test build, and the faults the fuzzer found stay
// fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "fuzz/fuzz_search.cpp"

namespace {

std::vector<uint8_t> record(uint16_t id, uint32_t offset) {
    return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0, 0x08,
            static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

std::vector<uint32_t> search_for(const char* text) {
    uint8_t field[SearchTextSize] = {};
    std::memcpy(field, text, std::strlen(text));
    search_messages(field);
    return search.results;
}

// A table whose size is no multiple of 8: its last whole record still ends
// the table and is never listed, whatever stray bytes follow it.
TEST(SearchBadInput, StrayTableBytesDoNotMakeTheLastRecordSearchable) {
    const uint8_t header[11] = {0, 0, 0xFE, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> data(header, header + 11);
    for (char c : std::string("LAMP OIL")) data.push_back(static_cast<uint8_t>(c));
    data.push_back(EndOfMessage);
    for (size_t stray : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE(stray);
        std::vector<uint8_t> table = record(1, 0);
        const auto last = record(0xFFFF, 0);
        table.insert(table.end(), last.begin(), last.end());
        table.insert(table.end(), stray, 0x77);
        load_message_bytes(table, data);
        EXPECT_EQ(search_for("LAMP OIL"), (std::vector<uint32_t>{0}));
    }
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(SearchBadInput, FuzzSeedCorpusRunsClean) {
    const auto dir = std::filesystem::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "search";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto input = read_bytes(entry.path());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}

// Small tables over data made of a few letters, blanks, 0x01, sound codes and
// 0xBF, so that matches, cut-off sound codes and early ends all occur.
TEST(SearchBadInput, GeneratedInputsRunClean) {
    std::mt19937 rng(91);
    // 'a' folds to 'A' and 0x01 reads as a blank, so half of these bytes
    // match either character of the text.
    const uint8_t alphabet[] = {'A', 'a', ' ', 0x01, 'A', ' ', 'B', SoundCode, EndOfMessage};
    int with_results = 0;
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> input;
        // Five typed characters; offsets mostly made to point into the data.
        input.push_back(static_cast<uint8_t>(n % 4 == 0 ? 0 : 0x40));
        for (int i = 0; i < 5; ++i) input.push_back(static_cast<uint8_t>((rng() % 2 ? 'A' : ' ') - 32));
        const uint32_t table_size = rng() % 60;
        input.push_back(0);
        input.push_back(static_cast<uint8_t>(table_size));
        for (uint32_t i = 0; i < table_size; ++i) input.push_back(static_cast<uint8_t>(rng() % 64));
        const uint32_t data_size = rng() % 200;
        for (uint32_t i = 0; i < data_size; ++i) input.push_back(alphabet[rng() % sizeof alphabet]);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        with_results += !search.results.empty();
    }
    EXPECT_GT(with_results, 100) << "the inputs hardly ever match: they test little";
}

}  // namespace
