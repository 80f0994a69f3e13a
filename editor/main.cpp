// main.cpp - program entry: the command line, start-up, the frame loop,
// shutdown.
//
// The editor works on the two message files of the current folder; a FOLDER
// argument makes that folder the current one before anything else happens,
// so the files are read, created and written there exactly as if the editor
// had been started in it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app.h"
#include "command_line.h"
#include "os/os.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 1;

// The folder's name is UTF-8 (program_arguments), which fs::path reads as
// such only from char8_t on every system.
bool enter_folder(const char* folder) {
    std::error_code error;
    const std::string_view name(folder);
    std::filesystem::current_path(std::filesystem::path(std::u8string(name.begin(), name.end())), error);
    if (!error) return true;
    std::fprintf(stderr, "Inkwright: cannot work in the folder '%s': %s\n", folder, error.message().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments in UTF-8 on every system (os.h): a folder named beyond
    // the local code page is found on Windows too.
    std::vector<std::string> words = program_arguments(argc, argv);
    std::vector<char*> utf8;
    for (std::string& word : words) utf8.push_back(word.data());
    utf8.push_back(nullptr);
    argc = static_cast<int>(words.size());
    argv = utf8.data();
    const CommandLine line = parse_command_line(argc, argv, std::getenv(ScaleVariable));
    switch (line.action) {
    case StartAction::Help: print_help(stdout); return 0;
    case StartAction::Version: print_version(stdout); return 0;
    case StartAction::UsageError:
        std::fprintf(stderr, "Inkwright: %s\n", line.error.c_str());
        print_usage(stderr);
        return ExitUsage;
    case StartAction::Run: break;
    }
    if (line.folder && !enter_folder(line.folder)) return ExitUsage;

    if (!startup(line.scale)) return ExitNoWindow;   // startup() has said why on stderr
    while (app.running) {
        run_pass();
        // The only pacing: about 22 passes a second, whatever a pass costs.
        SDL_Delay(FrameDelayMs);
    }
    shutdown();
    return app.exit_code;   // 1: the files could not be saved
}
