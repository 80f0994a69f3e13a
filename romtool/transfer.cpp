// transfer.cpp - Extract and Inject for helper and inktool (see transfer.h).
//
// Index
//   [SECTION] Lines
//   [SECTION] Opening the ROM
//   [SECTION] Refusals made before anything is written
//   [SECTION] The ROM under our feet
//   [SECTION] Extract
//   [SECTION] Inject

#include "transfer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
#endif

//-----------------------------------------------------------------------------
// [SECTION] Lines
//-----------------------------------------------------------------------------

// printf into a string of the length it needs (paths may be of any length).
static std::string line_of(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

static unsigned hex32(uint64_t v) { return static_cast<unsigned>(v); }

void set_message_folder(RomTransfer& t, const std::string& dir) {
    t.folder = dir;
    if (dir.empty()) {
        t.table_path = TableFileName;
        t.data_path = DataFileName;
        return;
    }
    std::string prefix = dir;
    char last = prefix.back();
    if (last != '/' && last != '\\') prefix += '/';
    t.table_path = prefix + TableFileName;
    t.data_path = prefix + DataFileName;
}

std::string growth_line(const RomTransfer& t) {
    if (t.new_end <= t.end) return {};
    return line_of("The message data grew by %llu bytes past its old end 0x%08X; check what follows it in the ROM.",
                   static_cast<unsigned long long>(t.new_end - t.end), hex32(t.end));
}

std::string growth_over_data_line(const RomTransfer& t) {
    return line_of("%llu bytes past the message data's old end 0x%08X would be overwritten; they are not padding.",
                   static_cast<unsigned long long>(t.growth_over_data), hex32(t.end));
}

//-----------------------------------------------------------------------------
// [SECTION] Opening the ROM
//-----------------------------------------------------------------------------

static bool inaccessible(RomTransfer& t) {
    t.rom.reset();
    t.message = line_of("%s not found or inaccessible!", t.rom_path.c_str());
    return false;
}

// A ROM too short for the words keeps them at 0; the modes that need them
// refuse such a ROM before they use them. The first byte and the words come
// in one read of the ROM's head, so that opening costs one read as before.
bool open_rom(RomTransfer& t, OpenFor how) {
    OpenFault fault;
    t.rom = open_regular_file(t.rom_path, how, t.rom_id, fault);
    if (!t.rom) return inaccessible(t);
    const size_t head_size = static_cast<size_t>(t.rom_id.size < WordsEnd ? t.rom_id.size : WordsEnd);
    if (head_size == 0) return true;
    std::vector<unsigned char> head(head_size);
    std::string reason;
    if (!seek_to(t.rom.get(), 0) || !read_exactly(t.rom.get(), head.data(), head.size(), reason)) {
        return inaccessible(t);
    }
    t.order = image_byte_order(head[0]);
    if (head_size == WordsEnd) {
        t.start = read_be32(head.data() + StartWordOffset);
        t.end = read_be32(head.data() + EndWordOffset);
    }
    return true;
}

int close_rom(RomTransfer& t, bool injected) {
    // The writes were unbuffered, so nothing is left for the close to write;
    // a failure is still reported after an injection.
    FILE* rom = t.rom.release();
    if (!rom) return ExitDone;
    errno = 0;
    bool closed = std::fclose(rom) == 0;
    if (closed || !injected) return ExitDone;
    t.message = line_of("Could not write the ROM (%s); the injection is incomplete and the ROM is partly written!",
                        error_text(errno).c_str());
    return ExitInjectFailed;
}

//-----------------------------------------------------------------------------
// [SECTION] Refusals made before anything is written
//-----------------------------------------------------------------------------
// The ROM's own words and the files decide where bytes go. An image in
// another byte order, a ROM too short for the fixed offsets, an end below
// the start, a table of the wrong size, data that would run past the ROM's
// end or over the header, the words or the table would each write bytes
// where they do not belong (or copy the wrong bytes), so they are refused up
// front. The rules themselves are in romcheck.cpp; here are their lines.

static int refuse(RomTransfer& t, int code) {
    switch (code) {
    case ExitRomTooShort:
        t.message = line_of("%s is too short to hold the message table and data!", t.rom_path.c_str());
        break;
    case ExitEndBelowStart:
        t.message = line_of("The message data's end 0x%08X lies below its start 0x%08X!", hex32(t.end),
                            hex32(t.start));
        break;
    case ExitTableSizeWrong:
        t.message = line_of("%s is %llu bytes long instead of %llu!", t.table_path.c_str(),
                            static_cast<unsigned long long>(t.table_size), static_cast<unsigned long long>(TableSize));
        break;
    case ExitDataTooLarge:
        t.message = line_of("%s is too large: it would reach past the end of the ROM!", t.data_path.c_str());
        break;
    default:
        break;
    }
    return code;
}

// The region checked is the one an injection would claim: the data rounded
// up to the end word's alignment.
static int refuse_overlap(RomTransfer& t, uint64_t size) {
    const uint64_t region_end = uint64_t{t.start} + rounded_data_size(size);
    switch (data_overlap(t.start, rounded_data_size(size))) {
    case Overlap::Header:
        t.message = line_of("The message data's start 0x%08X lies in the ROM header and boot code, below 0x%08X!",
                            hex32(t.start), hex32(HeaderEnd));
        break;
    case Overlap::Words:
        t.message = line_of("The message data from 0x%08X to 0x%08X overlaps its own start and end words at 0x%08X!",
                            hex32(t.start), hex32(region_end), hex32(StartWordOffset));
        break;
    case Overlap::Table:
        t.message = line_of("The message data from 0x%08X to 0x%08X overlaps the message table at 0x%08X!",
                            hex32(t.start), hex32(region_end), hex32(TableOffset));
        break;
    case Overlap::None:
        return ExitDone;
    }
    return ExitDataOverlaps;
}

// Every other check reads the image's words in big-endian order, so an
// image in another order is named for what it is before anything else.
static int refuse_byte_order(RomTransfer& t) {
    switch (t.order) {
    case ByteOrder::ByteSwapped:
        t.message = line_of("%s is a byte-swapped image (.v64); convert it to big-endian order (.z64) first!",
                            t.rom_path.c_str());
        return ExitByteOrder;
    case ByteOrder::LittleEndian:
        t.message = line_of("%s is a little-endian image (.n64); convert it to big-endian order (.z64) first!",
                            t.rom_path.c_str());
        return ExitByteOrder;
    default:
        return ExitDone;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] The ROM under our feet
//-----------------------------------------------------------------------------
// Between the checks and the last byte copied, someone else may remove the
// ROM, put another file in its place or cut it short. Reads from the file we
// hold open still succeed then, and writes land in a file nobody will see
// again, so before a run calls itself done it makes sure that the path still
// names the file it opened, at the length it measured.

enum class RomState { Same, LengthChanged, Replaced, Unknown };

static RomState rom_state(const RomTransfer& t, std::string& reason) {
    uint64_t size = 0;
    if (!current_size(t.rom.get(), size)) {
        reason = error_text(errno);
        return RomState::Unknown;
    }
    if (!path_names(t.rom_path, t.rom_id)) {
        reason = "it was removed or replaced during the run";
        return RomState::Replaced;
    }
    if (size != t.rom_id.size) {
        reason = "its length changed during the run";
        return RomState::LengthChanged;
    }
    return RomState::Same;
}

//-----------------------------------------------------------------------------
// [SECTION] Extract
//-----------------------------------------------------------------------------
// Both regions are read whole first; the two files are then put in place as
// one step (commit_new_files, store/durable.h), so that a failure or a crash
// at any instant leaves the old pair or the new one, never a new table
// beside old data, and no name of the run behind.

int check_extract_run(RomTransfer& t) {
    if (int refused = refuse_byte_order(t); refused != ExitDone) return refused;
    int code = check_extract(t.rom_id.size, t.start, t.end);
    if (code == ExitDataOverlaps) return refuse_overlap(t, uint64_t{t.end} - t.start);
    return refuse(t, code);
}

// Anything by either name, a FIFO or a folder too, is the user's and is
// replaced only when the question is settled.
Question extract_question(const RomTransfer& t) {
    return name_exists(t.table_path) || name_exists(t.data_path) ? Question::ReplaceFiles : Question::None;
}

static int report_extract_failure(RomTransfer& t, const std::string& what, const std::string& reason) {
    t.message = line_of("Could not %s (%s); the files were not replaced!", what.c_str(), reason.c_str());
    return ExitExtractFailed;
}

// Reads one ROM region whole into `out`.
static bool read_region(RomTransfer& t, uint64_t offset, uint64_t count, std::vector<unsigned char>& out,
                        std::string& reason) {
    if (!seek_to(t.rom.get(), offset)) {
        reason = error_text(errno);
        return false;
    }
    try {
        out.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        reason = error_text(ENOMEM);
        return false;
    }
    return read_exactly(t.rom.get(), out.data(), out.size(), reason);
}

int perform_extract(RomTransfer& t) {
    std::vector<unsigned char> table, data;
    std::string reason;
    if (!read_region(t, TableOffset, TableSize, table, reason) ||
        !read_region(t, t.start, uint64_t{t.end} - t.start, data, reason)) {
        return report_extract_failure(t, "read the ROM", reason);
    }
    // Bytes read from a ROM that was removed or cut meanwhile are not the
    // ROM the user named any more.
    if (rom_state(t, reason) != RomState::Same) return report_extract_failure(t, "read the ROM", reason);

    // The names within the folder, so that the save record lies beside them.
    const NewFile files[] = {{TableFileName, table.data(), table.size()}, {DataFileName, data.data(), data.size()}};
    CommitFault fault;
    if (commit_new_files(t.folder, files, 2, fault)) return ExitDone;
    const std::string why = error_text(fault.error);
    const std::string& name = fault.file == 0 ? t.table_path : t.data_path;
    switch (fault.step) {
    case CommitStep::Create: return report_extract_failure(t, "create " + name, why);
    case CommitStep::Write: return report_extract_failure(t, "write " + name, why);
    case CommitStep::Replace:
        t.message = line_of("Could not replace %s (%s); the next run of helper, inktool or Inkwright in this folder "
                            "completes the extraction!",
                            name.c_str(), why.c_str());
        return ExitExtractFailed;
    case CommitStep::Finish:
        return report_extract_failure(t, "finish the interrupted save in the folder", why);
    default:
        if (fault.not_a_file) return report_extract_failure(t, "write " + std::string(SaveRecordFileName), "not a regular file");
        return report_extract_failure(t, "write " + t.data_path, why);
    }
}

UnfinishedSave finish_message_folder(const RomTransfer& t) { return finish_unfinished_save(t.folder); }

//-----------------------------------------------------------------------------
// [SECTION] Inject
//-----------------------------------------------------------------------------
// Order of the writes: end word, message table, message data, and the
// checksum words where they are updated here. The ROM must stay as it was
// unless the injection completes, so before the first write the room for
// every region is reserved (a full disk then fails before any byte changed)
// and the bytes each region holds are kept; a write that fails later puts
// them all back.

constexpr const char* RomLeftAsItWas = "the ROM was left as it was!";
constexpr const char* RomPartlyWritten = "the injection is incomplete and the ROM is partly written!";
constexpr const char* RomNotReached = "nothing was written to it!";

static int report_inject_failure(RomTransfer& t, const std::string& what, const std::string& reason,
                                 const char* outcome) {
    t.message = line_of("Could not %s (%s); %s", what.c_str(), reason.c_str(), outcome);
    return ExitInjectFailed;
}

// Both files must be regular files: a FIFO or a device by either name is no
// message file, and is found so without waiting on it.
int open_message_files(RomTransfer& t) {
    FileIdentity table_id;
    FileIdentity data_id;
    OpenFault fault;
    t.table = open_regular_file(t.table_path, OpenFor::Reading, table_id, fault);
    t.data = open_regular_file(t.data_path, OpenFor::Reading, data_id, fault);
    if (!t.table || !t.data) {
        t.table.reset();
        t.data.reset();
        t.message = "Necessary files not found!";
        return ExitFilesMissing;
    }
    t.table_size = table_id.size;
    t.data_size = data_id.size;
    return ExitDone;
}

// Whether every byte of [from, to) in the ROM is zero. False with `reason`
// set when they cannot be read.
static bool region_is_zero(RomTransfer& t, uint64_t from, uint64_t to, bool& zero, std::string& reason) {
    static std::array<unsigned char, 1 << 16> chunk;
    zero = true;
    if (!seek_to(t.rom.get(), from)) {
        reason = error_text(errno);
        return false;
    }
    while (from < to && zero) {
        size_t n = to - from < chunk.size() ? static_cast<size_t>(to - from) : chunk.size();
        if (!read_exactly(t.rom.get(), chunk.data(), n, reason)) return false;
        for (size_t i = 0; i < n && zero; i++) zero = chunk[i] == 0;
        from += n;
    }
    return true;
}

int check_inject_run(RomTransfer& t) {
    if (int refused = refuse_byte_order(t); refused != ExitDone) return refused;
    int code = check_inject(t.rom_id.size, t.start, t.end, t.table_size, t.data_size, t.new_end);
    if (code == ExitDataOverlaps) return refuse_overlap(t, t.data_size);
    if (code != ExitDone) return refuse(t, code);
    // The data file's bytes past the old end overwrite what lies there:
    // zeros are padding the data may take, anything else is other game data,
    // which only an explicit yes may overwrite. The bytes up to the rounded
    // end are not written, so they never ask.
    t.growth_over_data = 0;
    const uint64_t written_end = uint64_t{t.start} + t.data_size;
    if (written_end > t.end) {
        bool zero = true;
        std::string reason;
        if (!region_is_zero(t, t.end, written_end, zero, reason)) {
            return report_inject_failure(t, "read the ROM", reason, RomLeftAsItWas);
        }
        if (!zero) t.growth_over_data = written_end - t.end;
    }
    return ExitDone;
}

Question inject_question(const RomTransfer& t) {
    return t.growth_over_data > 0 ? Question::GrowOverData : Question::None;
}

// A sparse ROM (one with holes where it was never written) needs new blocks
// for the bytes written into the holes, and on a full disk that write fails
// part-way. Reserving the blocks first makes it fail before anything is
// written. Where the file system cannot reserve, we go on without.
static int reserve_region(const RomTransfer& t, const RomRegion& region) {
#ifdef __linux__
    if (region.size == 0) return 0;
    int err = posix_fallocate(fileno(t.rom.get()), static_cast<off_t>(region.offset), static_cast<off_t>(region.size));
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) return 0;
    return err;
#else
    (void)t;
    (void)region;
    return 0;
#endif
}

// Keeps the bytes a region holds now. False with `reason` set when they
// cannot be read (or held).
static bool save_region(RomTransfer& t, RomRegion& region, std::string& reason) {
    try {
        region.old_bytes.resize(static_cast<size_t>(region.size));
    } catch (const std::bad_alloc&) {
        reason = error_text(ENOMEM);
        return false;
    }
    if (!seek_to(t.rom.get(), region.offset)) {
        reason = error_text(errno);
        return false;
    }
    return read_exactly(t.rom.get(), region.old_bytes.data(), region.old_bytes.size(), reason);
}

// Writes back the kept bytes of the first `count` regions, the last written
// first, as far as they were overwritten: only bytes that were written can
// be written again (past a file size limit nothing was, and on a full disk
// an untouched hole would need a block). False when a write failed here too.
static bool restore_regions(RomTransfer& t, size_t count) {
    FILE* rom = t.rom.get();
    bool restored = true;
    for (size_t i = count; i-- > 0;) {
        const RomRegion& region = t.regions[i];
        size_t n = static_cast<size_t>(region.written);
        if (n == 0) continue;
        if (!seek_to(rom, region.offset) || std::fwrite(region.old_bytes.data(), 1, n, rom) != n) restored = false;
    }
    return restored;
}

// A write into region `failed` (or before it) went wrong: puts back what
// regions 0..failed held and says how the ROM was left.
static int undo_injection(RomTransfer& t, size_t failed, const std::string& what, const std::string& reason) {
    bool restored = restore_regions(t, failed + 1);
    return report_inject_failure(t, what, reason, restored ? RomLeftAsItWas : RomPartlyWritten);
}

// After each region: a ROM removed, replaced or cut meanwhile ends the run.
// Nothing is put back then: a removed ROM is gone, a replaced one never saw
// our writes, and a cut one is no longer the ROM we measured.
static bool rom_still_ours(RomTransfer& t, int& code) {
    std::string reason;
    switch (rom_state(t, reason)) {
    case RomState::Same:
        return true;
    case RomState::Replaced:
        code = report_inject_failure(t, "write the ROM", reason, RomNotReached);
        return false;
    default:
        code = report_inject_failure(t, "write the ROM", reason, RomPartlyWritten);
        return false;
    }
}

// Writes `count` bytes into region `index` at its offset; on failure puts
// every region back.
static bool write_region(RomTransfer& t, size_t index, const unsigned char* bytes, size_t count, int& code) {
    RomRegion& region = t.regions[index];
    if (!seek_to(t.rom.get(), region.offset)) {
        code = undo_injection(t, index, "write the ROM", error_text(errno));
        return false;
    }
    errno = 0;
    region.written = std::fwrite(bytes, 1, count, t.rom.get());
    if (region.written != count) {
        code = undo_injection(t, index, "write the ROM", error_text(errno));
        return false;
    }
    return rom_still_ours(t, code);
}

// The header checksum over the image as the injection left it, by the same
// code as rn64crc. Every check before made sure the image is big-endian
// and longer than the summed megabyte.
static bool write_checksum(RomTransfer& t, int& code) {
    std::vector<uint8_t> image(SummedEnd);
    std::string reason;
    if (!seek_to(t.rom.get(), 0) || !read_exactly(t.rom.get(), image.data(), image.size(), reason)) {
        if (reason.empty()) reason = error_text(errno);
        code = undo_injection(t, ChecksumRegion, "read the ROM", reason);
        return false;
    }
    t.chip = &recognise_chip(image.data());
    t.checksum = compute_checksum(image.data(), *t.chip);
    std::array<uint8_t, 8> words = checksum_bytes(t.checksum);
    return write_region(t, ChecksumRegion, words.data(), words.size(), code);
}

int perform_inject(RomTransfer& t, bool update_checksum) {
    t.regions[EndWordRegion] = {EndWordOffset, 4, {}, 0};
    t.regions[TableRegion] = {TableOffset, t.table_size, {}, 0};
    t.regions[DataRegion] = {t.start, t.data_size, {}, 0};
    t.regions[ChecksumRegion] = {Crc1Offset, update_checksum ? uint64_t{8} : 0, {}, 0};
    for (RomRegion& region : t.regions) {
        if (int err = reserve_region(t, region); err != 0) {
            return report_inject_failure(t, "write the ROM", error_text(err), RomLeftAsItWas);
        }
        std::string reason;
        if (!save_region(t, region, reason)) return report_inject_failure(t, "read the ROM", reason, RomLeftAsItWas);
    }

    int code = ExitDone;
    const unsigned char end_word[4] = {static_cast<unsigned char>(t.new_end >> 24),
                                       static_cast<unsigned char>(t.new_end >> 16),
                                       static_cast<unsigned char>(t.new_end >> 8),
                                       static_cast<unsigned char>(t.new_end)};
    if (!write_region(t, EndWordRegion, end_word, sizeof end_word, code)) return code;

    FILE* rom = t.rom.get();
    const std::pair<FILE*, const std::string*> sources[] = {{t.table.get(), &t.table_path},
                                                            {t.data.get(), &t.data_path}};
    for (size_t i = TableRegion; i <= DataRegion; i++) {
        FILE* from = sources[i - TableRegion].first;
        CopyFault fault;
        if (!seek_to(rom, t.regions[i].offset)) return undo_injection(t, i, "write the ROM", error_text(errno));
        if (!copy_bytes(from, rom, t.regions[i].size, fault, t.regions[i].written)) {
            std::string what = fault.reading ? "read " + *sources[i - TableRegion].second : "write the ROM";
            return undo_injection(t, i, what, fault.reason);
        }
        if (!rom_still_ours(t, code)) return code;
    }
    if (update_checksum && !write_checksum(t, code)) return code;
    t.table.reset();
    t.data.reset();
    return ExitDone;
}
