// files_fuzz_replay_test.cpp - the message files' fuzz target inside the
// tests: its seed corpus (broken, truncated and missing files) and generated
// inputs, so every test build, the sanitizer one included, runs its checks.
#include <gtest/gtest.h>

#include <random>

#include "fuzz/fuzz_files.cpp"

namespace {

// The target works on the files of the working directory: give it a folder
// of its own, as LLVMFuzzerInitialize does under libFuzzer.
class FilesFuzzReplay : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-files-replay-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        free_message_buffers();
        store = MessageStore{};
    }
    fs::path old_cwd_, dir_;
};

TEST_F(FilesFuzzReplay, SeedCorpusRunsClean) {
    const fs::path corpus = fs::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "files";
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const Bytes input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 10);
}

// Every file combination with random sizes and bytes; tables of 0 to 40
// bytes, so tables without a whole record and with stray bytes both occur.
TEST_F(FilesFuzzReplay, GeneratedInputsRunClean) {
    std::mt19937 rng(2026);
    for (int n = 0; n < 200; ++n) {
        Bytes input = {static_cast<uint8_t>(n % 8), 0, static_cast<uint8_t>(rng() % 41)};
        const size_t size = input[2] + rng() % 300;
        for (size_t i = 0; i < size; ++i) input.push_back(static_cast<uint8_t>(rng()));
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
