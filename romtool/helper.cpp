// helper.cpp - moves the game's text messages between a ROM image and the
// two message files "mm_table" and "mm_message_data_static".
//
// The user answers a short dialogue on standard input (mode, then the ROM's
// path, then perhaps a question before anything is written); answers are
// white-space separated tokens, so they can just as well come from a pipe.
// Extract copies the table and the data out of the ROM into the two files;
// Inject writes them back, records the new end of the data in the ROM,
// updates the header checksums and has `rn64crc` check them over. Every
// run ends with a pause, so that a console window opened by a double click
// stays readable.
// `helper --version` prints the version and the licence and ends at once;
// any other argument is ignored, as the dialogue asks for everything.
//
// This file is the dialogue. Extract and Inject themselves (every check,
// every write) are in transfer.cpp, which inktool runs too; the files, the
// console and starting rn64crc are in platform.cpp.
//
// Index
//   [SECTION] Modes and answers
//   [SECTION] Extract
//   [SECTION] Inject
//   [SECTION] Entry

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/about.h"
#include "platform.h"
#include "romcheck.h"
#include "transfer.h"

//-----------------------------------------------------------------------------
// [SECTION] Modes and answers
//-----------------------------------------------------------------------------

constexpr int ModeInject = 1;
constexpr int ModeExtract = 2;
constexpr int ModeNotValid = 3;
constexpr int AnswerAccept = 1;
constexpr int AnswerDecline = 2;

constexpr const char* OverwriteQuestion = "Text data files exist... overwrite? ( 1 = Y; 2 = N): ";
constexpr const char* GrowthQuestion = "Overwrite them? ( 1 = Y; 2 = N): ";

static RomTransfer run;

static Answer read_answer() { return parse_answer(read_token()); }

static void print_line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

static int end_run(int code) {
    // The ROM and the folder are done with: no other program waits on the
    // person at the pause.
    let_go_of_all_locks();
    pause_before_exit();
    return code;
}

// Prints the line of a refusal or failure and passes its code on.
static int refused(int code) {
    print_line(run.message);
    return code;
}

//-----------------------------------------------------------------------------
// [SECTION] Extract
//-----------------------------------------------------------------------------

// Extract reads the ROM and writes the folder's pair, inject the other way
// round: each takes the ROM's lock, then the folder's (store/durable.h),
// before it opens either. A save or an extraction that a killed run left
// unfinished in the folder is finished by extract, which writes it, under
// its lock; inject only reads the pair, and one that such a save left part
// old, part new is not used. The lines go to standard error.
static bool folder_usable = true;

static bool take_locks(bool extract) {
    for (const std::string& refusal :
         {lock_for_run(rom_lock_path(run.rom_path), extract ? LockMode::Shared : LockMode::Exclusive, run.rom_path),
          lock_for_run(pair_lock_path(""), extract ? LockMode::Exclusive : LockMode::Shared, folder_shown(""))}) {
        if (refusal.empty()) continue;
        print_line(refusal + "; try again when it has finished!");
        return false;
    }
    if (extract) {
        const UnfinishedSave unfinished = finish_message_folder(run);
        if (!unfinished.line.empty()) std::fprintf(stderr, "helper: %s\n", unfinished.line.c_str());
        folder_usable = unfinished.outcome != Unfinished::Failed;
    } else {
        const FoundSave save = look_at_unfinished_save("");
        if (!save.line.empty()) std::fprintf(stderr, "helper: %s\n", save.line.c_str());
        folder_usable = save.readable;
    }
    return true;
}

static int extract_files() {
    if (!folder_usable) return ExitExtractFailed;
    // A running editor would overwrite the extracted files at its quit.
    if (folder_held_elsewhere("")) {
        print_line("The folder is open in Inkwright; close it there first. The files were not replaced!");
        return ExitExtractFailed;
    }
    if (int code = check_extract_run(run); code != ExitDone) return refused(code);

    // Any number but 2 replaces the files; anything else keeps them.
    if (extract_question(run) == Question::ReplaceFiles) {
        std::fputs(OverwriteQuestion, stdout);
        Answer answer = read_answer();
        if (!answer.is_number || answer.value == AnswerDecline) {
            print_line(NotReplacedLine);
            return ExitDeclined;
        }
    }
    if (int code = perform_extract(run); code != ExitDone) return refused(code);
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] Inject
//-----------------------------------------------------------------------------

static int inject_files() {
    if (!folder_usable) return ExitFilesMissing;
    if (int code = open_message_files(run); code != ExitDone) return refused(code);
    if (int code = check_inject_run(run); code != ExitDone) return refused(code);

    // Growing over other game data goes on at a 1 only: it cannot be undone
    // once the checksums are fixed, so the end of input declines too.
    if (inject_question(run) == Question::GrowOverData) {
        // The room in the same numbers inktool reports; its list of the
        // messages that grew is for inktool's reports.
        print_line(room_lines(run).front());
        print_line(growth_over_data_line(run));
        std::fputs(GrowthQuestion, stdout);
        Answer answer = read_answer();
        if (!answer.is_number || answer.value != AnswerAccept) {
            print_line(RomUnchangedLine);
            return ExitGrowthDeclined;
        }
    }
    // The checksum words are part of the all-or-nothing write, so that a
    // crash never leaves new data under old checksums; rn64crc then finds
    // them right.
    if (int code = perform_inject(run, true); code != ExitDone) return refused(code);
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] Entry
//-----------------------------------------------------------------------------

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("helper (Inkwright) %s\n%s", INKWRIGHT_VERSION, LicenceNotice);
        return 0;
    }
    std::fputs(" 1 - Inject\n 2 - Extract\nMode: ", stdout);
    Answer mode = read_answer();
    std::fputs("ROM: ", stdout);
    run.rom_path = read_token();
    const bool extract = mode.is_number && mode.value == ModeExtract;
    const bool inject = mode.is_number && mode.value == ModeInject;
    if ((extract || inject) && !take_locks(extract)) return end_run(extract ? ExitExtractFailed : ExitInjectFailed);

    // Opened for update in every mode: a ROM we could not write counts as
    // inaccessible even for an extraction. So does anything but a regular
    // file, found without waiting on it. Only Inject finishes an injection
    // a killed run left; every other mode reads nothing of such a ROM.
    run.writer = inject;
    if (!open_rom(run, OpenFor::Update)) {
        print_line(run.message);
        return end_run(run.refused_with);
    }
    if (!run.recovered.empty()) std::fprintf(stderr, "helper: %s\n", run.recovered.c_str());

    int code = ExitDone;
    if (extract) {
        code = extract_files();
    } else if (inject) {
        code = inject_files();
    } else if (mode.is_number && mode.value == ModeNotValid) {
        print_line("That is not a valid selection!");
    }
    if (code != ExitDone) return end_run(code);

    // Closed before the checksum tool runs, so that it sees every byte.
    if (close_rom(run, inject) != ExitDone) return end_run(refused(ExitInjectFailed));
    if (extract) {
        print_line(ExtractedLine);
    } else if (inject) {
        print_line(InjectedLine);
        if (std::string grew = growth_line(run); !grew.empty()) print_line(grew);
        std::fflush(stdout);
        if (!run_checksum_tool(run.rom_path)) {
            std::printf("%s could not be started; the checksums helper wrote were not checked!\n", ChecksumToolName);
        }
    }
    return end_run(ExitDone);
}
