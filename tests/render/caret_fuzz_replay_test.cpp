// caret_fuzz_replay_test.cpp - the cursor places' fuzz target inside the
// tests: its seed corpus and generated texts of lines, codes and stray bytes,
// so every test build (the sanitizer one included) runs its checks. A broken
// check aborts the test program with the reason on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define FUZZ_CARET_NO_ENTRY
#include "fuzz/fuzz_caret.cpp"

namespace {

TEST(CaretFuzzReplay, SeedCorpusRunsClean) {
    const std::filesystem::path dir = std::filesystem::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "caret";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzz_caret::run_caret_input(input.data(), input.size());
        ++files;
    }
    EXPECT_GE(files, 8);
}

// Texts drawn mostly from letters of many widths, newlines and the codes
// that move nothing or take two argument bytes, with now and then any byte;
// every cursor from 0 to past the end, both ways.
TEST(CaretFuzzReplay, GeneratedInputsRunClean) {
    std::mt19937 rng(18);
    const uint8_t common[] = {'i', 'l', 'W', 'm', 'a', ' ', '.', NewLine, NewLine, 0x00, 0x01, 0x05,
                              SoundCode, 0x1B, 0x1F, FaceGlyph, 0xB0, 0x0A, 0xD3, 0x10, 0xBF, DrawStopCode};
    for (int n = 0; n < 400; ++n) {
        std::vector<uint8_t> text(rng() % 60);
        for (auto& b : text) b = rng() % 8 ? common[rng() % sizeof common] : static_cast<uint8_t>(rng());
        for (uint32_t cursor = 0; cursor <= text.size() + 2; ++cursor)
            for (uint8_t down : {0, 1}) {
                std::vector<uint8_t> input = {static_cast<uint8_t>(cursor >> 8), static_cast<uint8_t>(cursor), down};
                input.insert(input.end(), text.begin(), text.end());
                fuzz_caret::run_caret_input(input.data(), input.size());
            }
    }
    SUCCEED();
}

}  // namespace
