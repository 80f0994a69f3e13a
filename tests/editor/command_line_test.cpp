// command_line_test.cpp - the editor's options and folder argument, the
// default scale, and the program's answers to --help, --version and mistakes,
// which come before any window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/about.h"
#include "editor/app.h"
#include "editor/command_line.h"

namespace fs = std::filesystem;

namespace {

// One row of the parse table: the arguments after the program's name, the INKWRIGHT_SCALE value,
// and what parse_command_line should give back. A scale of 0 means no scale was chosen, and a null
// folder means no folder was given. The error text is only matched, as a substring, when the
// action is UsageError.
struct ParseCase {
    std::vector<const char*> args;   // after the program's name
    const char* variable;            // INKWRIGHT_SCALE, or nullptr
    StartAction action;
    const char* folder;
    int scale;
    const char* error;               // a part of the message
};

TEST(CommandLine, ParsesByTheTable) {
    using A = StartAction;
    // The rows expect these rules. A --scale option overrides the variable. A variable value
    // outside 1 to 4, or one that is not a whole number, counts as unset. Anything after "--" is a
    // folder. A --help or --version seen first still wins over a later bad option.
    const ParseCase cases[] = {
        {{}, nullptr, A::Run, nullptr, 0, ""},
        {{"game"}, nullptr, A::Run, "game", 0, ""},
        {{"--scale", "2"}, nullptr, A::Run, nullptr, 2, ""},
        {{"--scale=4", "dir"}, nullptr, A::Run, "dir", 4, ""},
        {{"dir", "--scale", "1"}, "3", A::Run, "dir", 1, ""},
        {{}, "3", A::Run, nullptr, 3, ""},
        {{}, "0", A::Run, nullptr, 0, ""},        // not a scale: as if unset
        {{}, "5", A::Run, nullptr, 0, ""},
        {{}, "2x", A::Run, nullptr, 0, ""},
        {{}, "", A::Run, nullptr, 0, ""},
        {{"--", "--help"}, nullptr, A::Run, "--help", 0, ""},   // a folder of that name
        {{"-"}, nullptr, A::Run, "-", 0, ""},
        {{"--help"}, nullptr, A::Help, nullptr, 0, ""},
        {{"dir", "--version"}, nullptr, A::Version, "dir", 0, ""},
        {{"--help", "--bogus"}, nullptr, A::Help, nullptr, 0, ""},
        {{"--bogus"}, nullptr, A::UsageError, nullptr, 0, "unknown option '--bogus'"},
        {{"-h"}, nullptr, A::UsageError, nullptr, 0, "unknown option '-h'"},
        {{"--scale"}, nullptr, A::UsageError, nullptr, 0, "--scale takes"},
        {{"--scale", "0"}, nullptr, A::UsageError, nullptr, 0, "--scale takes"},
        {{"--scale", "5"}, "2", A::UsageError, nullptr, 0, "--scale takes"},
        {{"--scale=12"}, nullptr, A::UsageError, nullptr, 0, "--scale takes"},
        {{"--scale="}, nullptr, A::UsageError, nullptr, 0, "--scale takes"},
        {{"--scales", "2"}, nullptr, A::UsageError, nullptr, 0, "unknown option '--scales'"},
        {{"one", "two"}, nullptr, A::UsageError, nullptr, 0, "more than one folder: 'two'"},
    };
    for (const ParseCase& c : cases) {
        // argv[0] is the program's name, as main would receive it. The const_cast is there only
        // because the parser takes char** the way main does.
        std::vector<char*> argv = {const_cast<char*>("Inkwright")};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(" ") + a;
        }
        // The trace repeats the row's arguments, so a failure points to its row.
        SCOPED_TRACE(shown + (c.variable ? std::string(" with INKWRIGHT_SCALE=") + c.variable : ""));
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data(), c.variable);
        EXPECT_EQ(line.action, c.action);
        // A usage error leaves folder and scale unchecked, so its row only needs a fragment of the
        // message.
        if (c.action == A::UsageError) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            continue;
        }
        EXPECT_STREQ(line.folder, c.folder);
        EXPECT_EQ(line.scale, c.scale);
    }
}

// The wide window is 800 x 340 times the scale; it must stay within 90% of
// the desktop both ways.
TEST(CommandLine, DefaultScaleKeepsTheWideWindowWithinNinetyPerCent) {
    struct Case {
        int width, height, scale;
    };
    // The limits fall where 90% of the desktop just holds the window. Width 1778 gives 1600.2,
    // which fits 800 x 2 = 1600. Height 756 gives 680.4, which fits 340 x 2 = 680, so the scale is
    // 2. At 1777, 1599.3 is too narrow, so the scale is 1. The scale never goes above 4, and sizes
    // of zero or less give 1.
    const Case cases[] = {
        {0, 0, 1},          {640, 480, 1},       {1024, 768, 1},      {1777, 755, 1},
        {1778, 756, 2},     {1920, 1080, 2},     {2560, 1440, 2},     {2667, 1134, 3},
        {2667, 1133, 2},    {2666, 2160, 2},     {3840, 2160, 4},     {7680, 4320, 4},
        {3555, 2160, 3},    {3556, 1512, 4},     {3556, 1511, 3},     {-1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(default_scale(c.width, c.height), c.scale);
    }
}

//---- The program itself ---------------------------------------------------------
// No display at all: an answer that needed a window would fail instead.

struct Outcome {
    // The status stays -1 when the shell did not end by a normal exit, for example when a signal
    // killed it.
    int status = -1;
    std::string out, err;
};

std::string read_all(const fs::path& p) {
    std::string s;
    // A file that cannot be opened reads as an empty string.
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) s.append(buffer, n);
        std::fclose(f);
    }
    return s;
}

class Program : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the template has to be a writable string.
        std::string tmpl = (fs::temp_directory_path() / "inkwright-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::string& arguments) {
        // The program runs inside the temporary folder, so any file it makes lands there. With
        // DISPLAY removed and a video driver that does not exist, any attempt to open a window
        // fails.
        const std::string command = "cd '" + dir.string() + "' && env -u DISPLAY SDL_VIDEODRIVER=no-such-driver '" +
                                    INKWRIGHT_PATH + "' " + arguments + " >out.txt 2>err.txt";
        Outcome r;
        const int status = std::system(command.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_all(dir / "out.txt");
        r.err = read_all(dir / "err.txt");
        // The captured output files are removed so that folder_empty sees only what the program
        // itself made.
        fs::remove(dir / "out.txt");
        fs::remove(dir / "err.txt");
        return r;
    }
    bool folder_empty() { return fs::is_empty(dir); }
};

TEST_F(Program, HelpAndVersionPrintAndEndWell) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 equal to 0 means the output starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: Inkwright [--scale N] [--help] [--version] [FOLDER]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("INKWRIGHT_SCALE"), std::string::npos);
    EXPECT_TRUE(help.err.empty()) << help.err;

    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("Inkwright ") + INKWRIGHT_VERSION_TEXT + "\n" + LicenceNotice);
    EXPECT_TRUE(version.err.empty()) << version.err;
    EXPECT_TRUE(folder_empty()) << "no message files were made";
}

TEST_F(Program, MistakesGetTheUsageLineAndCode2) {
    // The four mistakes are an unknown option, a scale out of range, a second folder, and --scale
    // with no value.
    for (const char* arguments : {"--bogus", "--scale 9", "one two", "--scale"}) {
        SCOPED_TRACE(arguments);
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The message begins with the program's name, and the usage line follows on a later line.
        EXPECT_EQ(r.err.rfind("Inkwright: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nUsage: Inkwright [--scale N] [--help] [--version] [FOLDER]\n"), std::string::npos)
            << r.err;
        EXPECT_TRUE(folder_empty());
    }
}

// A folder that cannot be entered is said on one line, with code 2, before
// any file is made anywhere.
TEST_F(Program, AFolderThatIsNoneIsRefused) {
    // "plain" is an ordinary file, a path that exists but is not a folder.
    std::FILE* f = std::fopen((dir / "plain").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    for (const char* folder : {"missing", "plain"}) {
        SCOPED_TRACE(folder);
        const Outcome r = run(folder);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("cannot work in the folder '") + folder + "'"), std::string::npos) << r.err;
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    // After both runs the folder still holds nothing but "plain".
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
