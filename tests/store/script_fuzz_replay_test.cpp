// script_fuzz_replay_test.cpp - the script reader's fuzz target inside the
// tests: its seed corpus, and mutations of an exported script (bytes
// flipped, cut, doubled), so every test build, the sanitizer one included,
// runs the target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define FUZZ_SCRIPT_NO_ENTRY
#include "fuzz/fuzz_script.cpp"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void run(const std::string& s) { run_script_input(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

const fs::path Corpus = fs::path(INKWRIGHT_SOURCE_DIR) / "fuzz" / "corpus" / "script";

TEST(ScriptFuzzReplay, SeedCorpusRunsClean) {
    int seeds = 0, accepted = 0;
    for (const auto& entry : fs::directory_iterator(Corpus)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string script = read_text(entry.path());
        run(script);
        ++seeds;
        // The seeds that are meant to be good must be, or the target never
        // gets past the reader from them.
        const bool meant_bad = name.rfind("bad_", 0) == 0 || name.rfind("not_", 0) == 0 || name.rfind("end_", 0) == 0;
        MessageSet set;
        ErrorList errors;
        const bool ok = parse_script(script, set, errors);
        EXPECT_EQ(ok, !meant_bad) << (errors.empty() ? "" : errors.errors[0].message);
        accepted += ok;
    }
    EXPECT_GE(seeds, 7);
    EXPECT_GE(accepted, 4);
}

TEST(ScriptFuzzReplay, MutatedScriptsRunClean) {
    const std::string bases[] = {read_text(Corpus / "sample_6_records"), read_text(Corpus / "every_code"),
                                 read_text(Corpus / "gaps_tail_outside")};
    static const char pieces[] = "{}|[]:;\n\r #x1EBF0";
    std::mt19937 rng(1515);
    for (int n = 0; n < 3000; ++n) {
        std::string s = bases[n % 3];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = pieces[rng() % (sizeof pieces - 1)]; break;
                case 1: s.erase(at, 1 + rng() % 8); break;
                case 2: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 40)); break;
                default: s[at] = static_cast<char>(rng()); break;
            }
        }
        run(s);
    }
}

}  // namespace
