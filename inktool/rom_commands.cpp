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
//   [SECTION] patch, apply, patch-info

#include "rom_commands.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>


#include "bps.h"
#include "n64crc.h"
#include "platform.h"
#include "romcheck.h"
#include "rollback.h"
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
    "  inktool to-z64 IN OUT [--force]\n"
    "      Writes IN, a byte-swapped (.v64) or little-endian (.n64) ROM image, to\n"
    "      OUT in big-endian order (.z64); a big-endian IN is copied unchanged.\n"
    "      An existing OUT is replaced only with --force.\n"
    "  inktool rollback --discard ROM\n"
    "      Removes ROM.rollback, the rollback file of an interrupted injection,\n"
    "      when it was made for another image: only a file of ours, and never\n"
    "      one that the ROM still needs (inject finishes that one).\n";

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
    // Extract reads the ROM and writes the folder, inject the other way
    // round; the ROM's lock is taken first in both.
    const bool extract = how == OpenFor::Reading;
    if (!lock_rom(t.rom_path, extract ? LockMode::Shared : LockMode::Exclusive) ||
        !lock_message_folder(opts.dir, extract ? LockMode::Exclusive : LockMode::Shared)) {
        code = ExitFiles;
        return false;
    }
    // Only inject finishes an injection a killed run left (rollback.h).
    t.writer = how == OpenFor::Update;
    if (extract) {
        // An unfinished save in the folder is finished before the files are replaced.
        const UnfinishedSave unfinished = finish_message_folder(t);
        if (!unfinished.line.empty()) print_error(unfinished.line);
        if (unfinished.outcome == Unfinished::Failed) {
            code = ExitFiles;
            return false;
        }
    } else {
        // inject only reads the folder: a save left there is for a writer.
        const FoundSave save = look_at_unfinished_save(opts.dir);
        if (!save.line.empty()) print_error(save.line);
        if (!save.readable) {
            code = ExitFiles;
            return false;
        }
    }
    if (!open_rom(t, how)) {
        print_error(t.message);
        code = t.refused_with;
        return false;
    }
    if (!t.recovered.empty()) print_error(t.recovered);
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
    // The room is measured on the ROM before it changes; a set that does
    // not fit shows what grew, beside the refusal or before the writes.
    const std::vector<std::string> room = room_lines(t);
    if (inject_question(t) == Question::GrowOverData && !opts.allow_growth) {
        for (const std::string& line : room) print_error(line);
        print_error(growth_over_data_line(t) + " --allow-growth writes over them.");
        return ExitGrowthDeclined;
    }
    if (code = perform_inject(t, true); code != ExitDone) return failed(t, code);
    if (code = close_rom(t, true); code != ExitDone) return failed(t, code);
    print_result(InjectedLine);
    if (std::string grew = growth_line(t); !grew.empty()) print_result(grew);
    std::printf(ChecksumWrittenFormat, t.chip->name, static_cast<unsigned>(t.checksum.crc1),
                static_cast<unsigned>(t.checksum.crc2));
    for (const std::string& line : room) print_result(line);
    return ExitDone;
}

// The same phases as inject up to its question, on a ROM opened for reading.
// A ROM or files that cannot be read are check's file fault; any refusal
// inject would make means the set cannot go into this ROM as it is.
int report_room(const std::string& rom_path, const std::string& dir, bool& fits) {
    RomTransfer t;
    t.rom_path = rom_path;
    set_message_folder(t, dir);
    // Held since the command's start, as its folder's is.
    if (!lock_rom(rom_path, LockMode::Shared) || !lock_message_folder(dir, LockMode::Shared)) return ExitFiles;
    if (!open_rom(t, OpenFor::Reading)) return failed(t, t.refused_with == ExitRomInaccessible ? ExitFiles : t.refused_with);
    if (!t.recovered.empty()) print_error(t.recovered);
    if (open_message_files(t) != ExitDone) return failed(t, ExitFiles);
    if (check_inject_run(t) != ExitDone) {
        print_error(t.message);
        fits = false;
        return ExitOk;
    }
    for (const std::string& line : room_lines(t)) print_result(line);
    fits = inject_question(t) == Question::None;
    // The figure of inject's refusal, in its words.
    if (!fits) print_result(growth_over_data_line(t));
    return ExitOk;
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

static int conversion_failed(const std::string& what, const std::string& reason) {
    print_error("Could not " + what + " (" + reason + "); nothing was written!");
    return ExitConvertFailed;
}

// A ROM with the rollback file of an interrupted injection beside it is
// read by no command but inject, which finishes it (rollback.h): a copy,
// a patch or a conversion of a half-written image would spread it.
static int refuse_unfinished_rom(const std::string& path) {
    std::string line;
    switch (recover_rom(path, RomUse::Reads, line)) {
    case Recovery::Nothing:
        return ExitDone;
    case Recovery::Unfinished:
        print_error(line);
        return ExitInjectUnfinished;
    case Recovery::Foreign:
        print_error(line);
        return ExitRollbackForeign;
    default:
        print_error(line);
        return ExitRomInaccessible;
    }
}

int command_to_z64(int argc, char** argv) {
    Arguments opts;
    if (int code = read_command_line(argc, argv, TakesForce, RomCommandsUsage, 2, "to-z64 takes IN and OUT", opts);
        code != GoOn)
        return code;
    const std::string& in_path = opts.operands[0];
    if (int code = refuse_unfinished_rom(in_path); code != ExitDone) return code;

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
    if (!read_exactly(in.get(), &first, 1, reason)) return conversion_failed("read " + in_path, reason);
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
    // A device or a FIFO by OUT's name is not replaced by a file, nor is a
    // file without --force.
    OutputClaim claim;
    if (int code = claim_output(opts.operands[1], opts.force, true, ExitConvertFailed, claim); code != ExitOk)
        return code;
    const std::string& out_path = claim.path;
    if (claim.place == OutputPlace::InPlace) return conversion_failed("write " + out_path, "not a regular file");
    // What the conversion itself met, when it gives up.
    std::string failed_step;
    auto convert = [&](FILE* out) {
        if (!seek_to(in.get(), 0)) {
            failed_step = "read " + in_path;
            reason = error_text(errno);
            return false;
        }
        for (uint64_t left = id.size; left > 0;) {
            size_t n = left < convert_buffer.size() ? static_cast<size_t>(left) : convert_buffer.size();
            if (!read_exactly(in.get(), convert_buffer.data(), n, reason)) {
                failed_step = "read " + in_path;
                return false;
            }
            to_big_endian(convert_buffer.data(), n, order);
            errno = 0;
            if (std::fwrite(convert_buffer.data(), 1, n, out) != n) {
                failed_step = "write " + out_path;
                reason = error_text(errno);
                return false;
            }
            left -= n;
        }
        return true;
    };
    DurableFault written;
    if (!write_file_durably(out_path, convert, written)) {
        switch (written.step) {
        case DurableStep::Create: return conversion_failed("create " + written.temporary, error_text(written.error));
        case DurableStep::Replace: return conversion_failed("replace " + out_path, error_text(written.error));
        default: break;
        }
        if (!failed_step.empty()) return conversion_failed(failed_step, reason);
        return conversion_failed("write " + out_path, error_text(written.error));
    }
    remove_own_temporaries(out_path);
    if (order == ByteOrder::BigEndian) {
        print_result(in_path + " is in big-endian order already; copied unchanged to " + out_path + ".");
    } else {
        print_result(in_path + " (" + order_name(order) + ") written to " + out_path + " in big-endian order.");
    }
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] patch, apply, patch-info
//-----------------------------------------------------------------------------
// Patches are made and applied in memory (a ROM is at most a few tens of
// MiB); the result is written under a temporary name, forced to disk and
// renamed over OUT, so OUT is the whole result or what it was before. A
// refusal writes nothing at all.

const char* const PatchCommandsUsage = "usage: inktool patch, apply or patch-info:\n" INKTOOL_PATCH_USAGE;

// The options only patch takes, taken out of argv before the shared parser
// reads the rest (which knows -o, --force and --help).
struct PatchOptions {
    std::string metadata;
    bool any_file = false;
    std::vector<char*> rest;
};

// apply takes --any-file too, but no metadata.
static std::string take_patch_options(int argc, char** argv, PatchOptions& p, bool takes_metadata = true) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            p.rest.insert(p.rest.end(), argv + i, argv + argc);
            break;
        }
        if (arg == "--any-file") {
            p.any_file = true;
        } else if (!takes_metadata) {
            p.rest.push_back(argv[i]);
        } else if (arg == "--metadata") {
            if (i + 1 >= argc) return "--metadata needs a value";
            p.metadata = argv[++i];
        } else if (arg.rfind("--metadata=", 0) == 0) {
            p.metadata = std::string(arg.substr(std::string_view("--metadata=").size()));
        } else {
            p.rest.push_back(argv[i]);
        }
    }
    return {};
}

static std::string hex32(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
    return buf;
}

static const char* order_suffix(ByteOrder order) { return order == ByteOrder::ByteSwapped ? ".v64" : ".n64"; }

// A whole ROM is touched page by page as it is read or written; asking for
// large pages (where the system has them on request) saves most of the
// thousands of page faults that would otherwise cost as much as the work.
static void reserve_large(Bytes& bytes, uint64_t size) {
    if (size == 0 || size > BpsLargestFile) return;
    bytes.reserve(static_cast<size_t>(size));
    constexpr uintptr_t LargePage = uintptr_t{2} << 20;
    const auto first = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t start = (first + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t end = (first + static_cast<size_t>(size)) & ~(LargePage - 1);
    if (end > start) advise_large_pages(reinterpret_cast<void*>(start), end - start);
}

// Reads a whole input file; prints why not.
static bool read_input(const std::string& path, Bytes& bytes) {
    std::string why;
    std::error_code ec;
    if (const uintmax_t size = fs::file_size(utf8_path(path), ec); !ec) reserve_large(bytes, size);
    if (read_file(path, bytes, why)) return true;
    print_error("cannot read " + path + ": " + why);
    return false;
}

// OUT may be replaced only with --force, and only when it is a regular file
// (or a link to one, which stays a link); its real name goes to `real`.
static int check_output(const std::string& path, bool force, std::string& real) {
    OutputClaim claim;
    if (int code = claim_output(path, force, false, ExitPatchWrite, claim); code != ExitOk) return code;
    real = claim.path;
    return ExitDone;
}

static int write_result(const std::string& path, const Bytes& bytes) {
    auto write_bytes = [&](FILE* out) {
        errno = 0;
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    DurableFault fault;
    if (write_file_durably(path, write_bytes, fault)) {
        remove_own_temporaries(path);
        return ExitDone;
    }
    const std::string what = fault.step == DurableStep::Create    ? "create " + fault.temporary
                             : fault.step == DurableStep::Replace ? "replace " + path
                                                                  : "write " + path;
    print_error("could not " + what + " (" + error_text(fault.error) + "); nothing was written");
    return ExitPatchWrite;
}

// patch works on big-endian N64 images unless told otherwise; the other
// two orders are named, with the way to convert them.
static int check_patch_input(const std::string& path, const Bytes& bytes) {
    const ByteOrder order = bytes.empty() ? ByteOrder::Unknown : image_byte_order(bytes[0]);
    if (order == ByteOrder::BigEndian) return ExitDone;
    if (order == ByteOrder::Unknown) {
        char first[64] = "it is empty";
        if (!bytes.empty()) std::snprintf(first, sizeof first, "its first byte is 0x%02X, not 0x%02X", bytes[0], BigEndianFirstByte);
        print_error(path + " is not an N64 ROM image (" + first + "); --any-file makes a patch of any two files");
        return ExitNotAnImage;
    }
    print_error(path + " is a " + order_name(order) + " ROM image (" + order_suffix(order) +
                "); patches are made between big-endian (.z64) images: convert it first with inktool to-z64 " +
                path + " OUT.z64 (or give --any-file)");
    return ExitByteOrder;
}

int command_patch(int argc, char** argv) {
    PatchOptions p;
    if (std::string fault = take_patch_options(argc, argv, p); !fault.empty()) return usage_error(fault, PatchCommandsUsage);
    Arguments opts;
    const int code = read_command_line(static_cast<int>(p.rest.size()), p.rest.data(), TakesOutput | TakesForce,
                                       PatchCommandsUsage, 2, "patch takes ORIGINAL and MODIFIED", opts);
    if (code != GoOn) return code;
    if (opts.output.empty()) return usage_error("patch needs -o OUT.bps", PatchCommandsUsage);
    const std::string& original_path = opts.operands[0];
    const std::string& modified_path = opts.operands[1];

    Bytes original, modified;
    for (const std::string* path : {&original_path, &modified_path}) {
        if (int code = refuse_unfinished_rom(*path); code != ExitDone) return code;
    }
    if (!read_input(original_path, original) || !read_input(modified_path, modified)) return ExitRomInaccessible;
    if (!p.any_file) {
        if (int c = check_patch_input(original_path, original); c != ExitDone) return c;
        if (int c = check_patch_input(modified_path, modified); c != ExitDone) return c;
    }
    std::string out_path;
    if (int c = check_output(opts.output, opts.force, out_path); c != ExitDone) return c;
    const Bytes patch = make_bps(original, modified, p.metadata);
    if (int c = write_result(out_path, patch); c != ExitDone) return c;
    print_result(opts.output + " written: " + std::to_string(patch.size()) + " bytes; it turns " + original_path +
                 " (CRC-32 " + hex32(crc32(original.data(), original.size())) + ") into " + modified_path +
                 " (CRC-32 " + hex32(crc32(modified.data(), modified.size())) + ").");
    return ExitDone;
}

// Reads PATCH and its header; prints why not.
static int read_patch(const std::string& path, Bytes& patch, BpsInfo& info, uint64_t largest_target = BpsLargestFile) {
    if (!read_input(path, patch)) return ExitRomInaccessible;
    if (BpsFault fault = read_bps_header(patch, info, largest_target); fault != BpsFault::None) {
        print_error(path + " " + bps_fault_text(fault) + "; nothing was written");
        return ExitNotAPatch;
    }
    return ExitDone;
}

// Why a sound patch does not fit ROM, in the words a player needs.
static int explain_wrong_rom(const std::string& rom_path, const Bytes& rom, const BpsInfo& info) {
    const uint32_t crc = crc32(rom.data(), rom.size());
    if (rom.size() == info.target_size && crc == info.target_crc) {
        print_error(rom_path + " is already patched: it is this patch's result (CRC-32 " + hex32(crc) +
                    "); nothing was written");
        return ExitAlreadyPatched;
    }
    const std::string wanted = "a ROM with CRC-32 " + hex32(info.source_crc) + " (" + std::to_string(info.source_size) +
                               " bytes)";
    const ByteOrder order = rom.empty() ? ByteOrder::Unknown : image_byte_order(rom[0]);
    if (order == ByteOrder::ByteSwapped || order == ByteOrder::LittleEndian) {
        print_error(rom_path + " is a " + order_name(order) + " ROM image (" + order_suffix(order) +
                    "); this patch is for " + wanted + " in big-endian order: convert it first with inktool to-z64 " +
                    rom_path + " OUT.z64, then apply the patch to OUT.z64");
        return ExitByteOrder;
    }
    std::string yours = hex32(crc);
    if (rom.size() != info.source_size) yours += " (" + std::to_string(rom.size()) + " bytes)";
    print_error("this patch is for " + wanted + "; yours is " + yours +
                ": apply it to an unmodified copy of that ROM; nothing was written");
    return ExitWrongRom;
}

int command_apply(int argc, char** argv) {
    PatchOptions p;
    if (std::string fault = take_patch_options(argc, argv, p, false); !fault.empty())
        return usage_error(fault, PatchCommandsUsage);
    Arguments opts;
    const int code = read_command_line(static_cast<int>(p.rest.size()), p.rest.data(), TakesOutput | TakesForce,
                                       PatchCommandsUsage, 2, "apply takes PATCH and ROM", opts);
    if (code != GoOn) return code;
    if (opts.output.empty()) return usage_error("apply needs -o OUT", PatchCommandsUsage);
    const std::string& patch_path = opts.operands[0];
    const std::string& rom_path = opts.operands[1];
    const uint64_t largest = p.any_file ? BpsLargestFile : BpsLargestImage;

    Bytes patch, rom, result;
    BpsInfo info;
    if (int c = read_patch(patch_path, patch, info, largest); c != ExitDone) return c;
    if (int code = refuse_unfinished_rom(rom_path); code != ExitDone) return code;
    // The actions are walked before any memory is taken for their result.
    if (const BpsFault walked = count_bps_actions(patch, info); walked != BpsFault::None) {
        print_error(patch_path + " " + bps_fault_text(walked) + "; nothing was written");
        return ExitNotAPatch;
    }
    if (!read_input(rom_path, rom)) return ExitRomInaccessible;
    std::string out_path;
    if (int c = check_output(opts.output, opts.force, out_path); c != ExitDone) return c;
    reserve_large(result, info.target_size);
    const BpsFault fault = apply_bps(patch, rom, result, largest);
    if (fault == BpsFault::SourceMismatch) return explain_wrong_rom(rom_path, rom, info);
    if (fault != BpsFault::None) {
        print_error(patch_path + " " + bps_fault_text(fault) + "; nothing was written");
        return ExitNotAPatch;
    }
    if (int c = write_result(out_path, result); c != ExitDone) return c;
    print_result(opts.output + " written: " + rom_path + " patched with " + patch_path + " (CRC-32 " +
                 hex32(info.target_crc) + ", " + std::to_string(result.size()) + " bytes).");
    return ExitDone;
}

// Metadata is the patch author's text: shown as it is, but for control
// characters other than line breaks and tabs, which could steer a terminal.
static std::string shown_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int command_patch_info(int argc, char** argv) {
    Arguments opts;
    const int code = read_command_line(argc, argv, 0, PatchCommandsUsage, 1, "patch-info takes one PATCH", opts);
    if (code != GoOn) return code;
    const std::string& path = opts.operands[0];
    Bytes patch;
    BpsInfo info;
    if (int c = read_patch(path, patch, info); c != ExitDone) return c;
    const BpsFault fault = count_bps_actions(patch, info);
    std::printf("%s: BPS patch, %zu bytes, CRC-32 %s\n", path.c_str(), patch.size(), hex32(info.patch_crc).c_str());
    std::printf("source: %llu bytes, CRC-32 %s\n", static_cast<unsigned long long>(info.source_size),
                hex32(info.source_crc).c_str());
    std::printf("target: %llu bytes, CRC-32 %s\n", static_cast<unsigned long long>(info.target_size),
                hex32(info.target_crc).c_str());
    if (info.metadata.empty()) {
        std::printf("metadata: none\n");
    } else {
        std::printf("metadata: %s\n", shown_text(info.metadata).c_str());
    }
    std::printf("actions: %llu SourceRead, %llu TargetRead, %llu SourceCopy, %llu TargetCopy\n",
                static_cast<unsigned long long>(info.actions[0]), static_cast<unsigned long long>(info.actions[1]),
                static_cast<unsigned long long>(info.actions[2]), static_cast<unsigned long long>(info.actions[3]));
    if (fault != BpsFault::None) {
        print_error(path + " " + bps_fault_text(fault));
        return ExitNotAPatch;
    }
    return ExitDone;
}

//-----------------------------------------------------------------------------
// [SECTION] rollback --discard
//-----------------------------------------------------------------------------
// Its own two words, not the shared parser's options: the command does one
// thing, and says so on the command line.

int command_rollback(int argc, char** argv) {
    std::string rom_path;
    bool discard = false;
    bool operands_only = false;
    int operands = 0;
    for (int i = 0; i < argc; i++) {
        const std::string arg = argv[i];
        if (!operands_only && (arg == "-h" || arg == "--help")) {
            std::fputs(RomCommandsUsage, stdout);
            return ExitDone;
        }
        if (!operands_only && arg == "--") {
            operands_only = true;
        } else if (!operands_only && arg == "--discard") {
            discard = true;
        } else if (!operands_only && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg, RomCommandsUsage);
        } else {
            rom_path = arg;
            operands++;
        }
    }
    if (!discard || operands != 1) return usage_error("rollback takes --discard and one ROM", RomCommandsUsage);
    std::string line;
    switch (discard_rollback(rom_path, line)) {
    case Discard::Removed:
    case Discard::NoneThere:
        print_result(line);
        return ExitDone;
    case Discard::StillNeeded:
        print_error(line);
        return ExitInjectUnfinished;
    default:
        print_error(line);
        return ExitRomInaccessible;
    }
}
