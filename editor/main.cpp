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
#include <system_error>

#include "app.h"
#include "command_line.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 1;

bool enter_folder(const char* folder) {
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (!error) return true;
    std::fprintf(stderr, "Inkwright: cannot work in the folder '%s': %s\n", folder, error.message().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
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
