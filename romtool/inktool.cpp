// inktool.cpp - the console tool for scripts: runs one subcommand and ends
// with its exit code.
//
// This entry only knows the ROM subcommands (rom_commands.cpp).

#include <cstdio>
#include <string_view>

#include "rom_commands.h"

int main(int argc, char** argv) {
    if (argc >= 2) {
        std::string_view command = argv[1];
        if (command == "extract") return command_extract(argc - 2, argv + 2);
        if (command == "inject") return command_inject(argc - 2, argv + 2);
        if (command == "to-z64") return command_to_z64(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage:\n%s", RomCommandsUsage);
    return ExitUsage;
}
