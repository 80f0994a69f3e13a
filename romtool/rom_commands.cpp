// rom_commands.cpp - inktool's extract, inject and to-z64 (see
// rom_commands.h).
//
// extract and inject run helper's Extract and Inject (transfer.cpp) phase
// by phase; where helper would ask, they look at an option instead, so a
// script never waits on a question or a pause. inject updates the header
// checksums itself, by the code rn64crc runs, as part of the same all or
// nothing write.
//
// Index
//   [SECTION] Usage and lines
//   [SECTION] Options
//   [SECTION] extract
//   [SECTION] inject
//   [SECTION] to-z64

#include "rom_commands.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "n64crc.h"
#include "platform.h"
#include "romcheck.h"
#include "transfer.h"

//-----------------------------------------------------------------------------
// [SECTION] Usage and lines
//-----------------------------------------------------------------------------

const char* const RomCommandsUsage =
    "  inktool extract ROM [--dir DIR] [--force]\n"
    "      Copies the message table and data out of ROM into DIR/mm_table and\n"
    "      DIR/mm_message_data_static (DIR: the current folder). The ROM may be\n"
    "      read-only. Existing files, or a folder open in Inkwright, are\n"
    "      replaced only with --force.\n"
    "  inktool inject ROM [--dir DIR] [--allow-growth]\n"
    "      Writes the two files of DIR into ROM, records the new end of the data\n"
    "      and updates the header checksums. Data that would overwrite bytes past\n"
    "      the old end that are not zero needs --allow-growth.\n"
    "  inktool to-z64 IN OUT\n"
    "      Writes IN, a byte-swapped (.v64) or little-endian (.n64) ROM image, to\n"
    "      OUT in big-endian order (.z64); a big-endian IN is copied unchanged.\n";

static void print_error(const std::string& line) {
    std::fprintf(stderr, "inktool: %s\n", line.c_str());
}

static void print_result(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

//-----------------------------------------------------------------------------
// [SECTION] Options
//-----------------------------------------------------------------------------
// The command line is read by inktool's shared parser (inktool.h), with the
// three commands' usage as their help.

// Reads the options of extract or inject and opens the ROM `how`. False
// when the command ends here, with its exit code in `code`.
static bool begin_transfer(const char* command, int argc, char** argv, unsigned takes, OpenFor how,
                           Arguments& opts, RomTransfer& t, int& code) {
    code = read_command_line(argc, argv, takes, RomCommandsUsage, 1,
                             (std::string(command) + " takes one ROM").c_str(), opts);
    if (code != GoOn) return false;
    code = ExitDone;
    t.rom_path = opts.operands[0];
    set_message_folder(t, opts.dir);
    // An unfinished save in the folder is finished before its files are used.
    const UnfinishedSave unfinished = finish_message_folder(t);
    if (!unfinished.line.empty()) print_error(unfinished.line);
    if (unfinished.outcome == Unfinished::Failed) {
        code = ExitFiles;
        return false;
    }
    if (!open_rom(t, how)) {
        print_error(t.message);
        code = ExitRomInaccessible;
        return false;
    }
    return true;
}

// Prints the line the phase that failed left, and passes its code on.
static int failed(const RomTransfer& t, int code) {
    print_error(t.message);
    return code;
}

//-----------------------------------------------------------------------------
// [SECTION] extract
//-----------------------------------------------------------------------------

int command_extract(int argc, char** argv) {
    Arguments opts;
    RomTransfer t;
    int code = ExitDone;
    // Extract never writes the ROM, so a read-only one will do.
    if (!begin_transfer("extract", argc, argv, TakesDir | TakesForce, OpenFor::Reading, opts, t, code)) return code;
    if (code = check_extract_run(t); code != ExitDone) return failed(t, code);
    if (!folder_free_for_writing(opts.dir, opts.force)) return ExitExtractFailed;
    if (extract_question(t) == Question::ReplaceFiles && !opts.force) {
        print_error(t.table_path + " or " + t.data_path + " exists already; --force replaces them");
        return ExitDeclined;
    }
    if (code = perform_extract(t); code != ExitDone) return failed(t, code);
    close_rom(t, false);
    print_result(ExtractedLine);
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] inject
//-----------------------------------------------------------------------------

int command_inject(int argc, char** argv) {
    Arguments opts;
    RomTransfer t;
    int code = ExitDone;
    if (!begin_transfer("inject", argc, argv, TakesDir | TakesGrowth, OpenFor::Update, opts, t, code)) return code;
    if (code = open_message_files(t); code != ExitDone) return failed(t, code);
    if (code = check_inject_run(t); code != ExitDone) return failed(t, code);
    if (inject_question(t) == Question::GrowOverData && !opts.allow_growth) {
        print_error(growth_over_data_line(t) + " --allow-growth writes over them.");
        return ExitGrowthDeclined;
    }
    if (code = perform_inject(t, true); code != ExitDone) return failed(t, code);
    if (code = close_rom(t, true); code != ExitDone) return failed(t, code);
    print_result(InjectedLine);
    if (std::string grew = growth_line(t); !grew.empty()) print_result(grew);
    std::printf(ChecksumWrittenFormat, t.chip->name, static_cast<unsigned>(t.checksum.crc1),
                static_cast<unsigned>(t.checksum.crc2));
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] to-z64
//-----------------------------------------------------------------------------
// The image is streamed through a buffer whose size is a multiple of every
// swap unit, so no word is ever split between two reads. OUT is written
// under a temporary name and renamed into place, so it is either the whole
// converted image or what it was before; IN and OUT may be the same file.

static std::array<uint8_t, 1 << 16> convert_buffer;

static const char* order_name(ByteOrder order) {
    switch (order) {
    case ByteOrder::ByteSwapped: return "byte-swapped";
    case ByteOrder::LittleEndian: return "little-endian";
    default: return "big-endian";
    }
}

static int conversion_failed(const std::string& tmp, const std::string& what, const std::string& reason) {
    if (!tmp.empty()) std::remove(tmp.c_str());
    print_error("Could not " + what + " (" + reason + "); nothing was written!");
    return ExitConvertFailed;
}

int command_to_z64(int argc, char** argv) {
    Arguments opts;
    if (int code = read_command_line(argc, argv, 0, RomCommandsUsage, 2, "to-z64 takes IN and OUT", opts); code != GoOn)
        return code;
    const std::string& in_path = opts.operands[0];
    const std::string& out_path = opts.operands[1];

    FileIdentity id;
    OpenFault fault;
    File in = open_regular_file(in_path, OpenFor::Reading, id, fault);
    if (!in) {
        print_error(in_path + " not found or inaccessible!");
        return ExitRomInaccessible;
    }
    std::string reason;
    uint8_t first = 0;
    if (id.size == 0) {
        print_error(in_path + " is empty: not an N64 ROM image!");
        return ExitNotAnImage;
    }
    if (!read_exactly(in.get(), &first, 1, reason)) return conversion_failed({}, "read " + in_path, reason);
    const ByteOrder order = image_byte_order(first);
    if (order == ByteOrder::Unknown) {
        char line[160];
        std::snprintf(line, sizeof line, " is not an N64 ROM image: its first byte is 0x%02X, not 0x%02X, 0x%02X or 0x%02X!",
                      first, BigEndianFirstByte, ByteSwappedFirstByte, LittleEndianFirstByte);
        print_error(in_path + line);
        return ExitNotAnImage;
    }
    const size_t unit = swap_unit(order);
    if (id.size % unit != 0) {
        print_error(in_path + " is " + std::to_string(id.size) + " bytes long: not a whole number of " +
                    std::to_string(unit) + "-byte words of a " + order_name(order) + " image!");
        return ExitImageLength;
    }
    // A device or a FIFO by OUT's name is not replaced by a file.
    FileIdentity out_id;
    File out_now = open_regular_file(out_path, OpenFor::Reading, out_id, fault);
    out_now.reset();
    if (fault == OpenFault::NotRegular) return conversion_failed({}, "write " + out_path, "not a regular file");

    const std::string tmp = temporary_name(out_path);
    File out = create_new_file(tmp);
    if (!out) return conversion_failed({}, "create " + tmp, error_text(errno));
    if (!seek_to(in.get(), 0)) return conversion_failed(tmp, "read " + in_path, error_text(errno));
    for (uint64_t left = id.size; left > 0;) {
        size_t n = left < convert_buffer.size() ? static_cast<size_t>(left) : convert_buffer.size();
        if (!read_exactly(in.get(), convert_buffer.data(), n, reason)) {
            return conversion_failed(tmp, "read " + in_path, reason);
        }
        to_big_endian(convert_buffer.data(), n, order);
        errno = 0;
        if (std::fwrite(convert_buffer.data(), 1, n, out.get()) != n) {
            return conversion_failed(tmp, "write " + out_path, error_text(errno));
        }
        left -= n;
    }
    errno = 0;
    if (!finish_new_file(out)) return conversion_failed(tmp, "write " + out_path, error_text(errno));
    if (!replace_file(tmp, out_path)) return conversion_failed(tmp, "replace " + out_path, error_text(errno));
    if (order == ByteOrder::BigEndian) {
        print_result(in_path + " is in big-endian order already; copied unchanged to " + out_path + ".");
    } else {
        print_result(in_path + " (" + order_name(order) + ") written to " + out_path + " in big-endian order.");
    }
    return ExitDone;
}
