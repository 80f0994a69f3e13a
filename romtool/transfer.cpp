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

#include "rollback.h"

#include "format/message_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>
#include <utility>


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

// One figure for growing over other data, written one way: the refusal,
// helper's question, the report after --allow-growth and the room report
// all say "N bytes ... would be (were) overwritten" with the same N, the
// bytes from the first byte of other data to the new end the end word
// claims (the data rounded up), because every one of them is lost.
static std::string over_data_text(const RomTransfer& t, const char* verb) {
    if (t.other_data_at == t.end) {
        return line_of("%llu bytes past the message data's old end 0x%08X %s overwritten",
                       static_cast<unsigned long long>(t.growth_over_data), hex32(t.end), verb);
    }
    return line_of("%llu bytes of other data from 0x%08X, past the message data's old end 0x%08X, %s overwritten",
                   static_cast<unsigned long long>(t.growth_over_data), hex32(t.other_data_at), hex32(t.end), verb);
}

std::string growth_line(const RomTransfer& t) {
    if (t.growth_over_data > 0) return over_data_text(t, "were") + "; the bytes after the data were set to zero.";
    if (t.new_end <= t.end) return {};
    return line_of("The message data grew by %llu bytes past its old end 0x%08X; check what follows it in the ROM.",
                   static_cast<unsigned long long>(t.new_end - t.end), hex32(t.end));
}

std::string growth_over_data_line(const RomTransfer& t) {
    return over_data_text(t, "would be") + "; they are not padding.";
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
    t.recovered.clear();
    t.refused_with = ExitRomInaccessible;
    std::string line;
    switch (recover_rom(t.rom_path, t.writer ? RomUse::Writes : RomUse::Reads, line)) {
    case Recovery::Nothing:
        break;
    case Recovery::RolledBack:
        t.recovered = line;
        break;
    case Recovery::Unfinished:
        t.refused_with = ExitInjectUnfinished;
        t.rom.reset();
        t.message = line;
        return false;
    case Recovery::Foreign:
        t.refused_with = ExitRollbackForeign;
        t.rom.reset();
        t.message = line;
        return false;
    case Recovery::Failed:
        t.rom.reset();
        t.message = line;
        return false;
    }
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
    t.first_byte = head[0];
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
// image in another order is named for what it is before anything else, and
// so is one whose first byte is no N64 image's (what to-z64 refuses too),
// though only once the ROM is known to be long enough to hold the words
// (`unknown_too`): a short file is named for being short.
static int refuse_byte_order(RomTransfer& t, bool unknown_too) {
    switch (t.order) {
    case ByteOrder::Unknown:
        if (!unknown_too) return ExitDone;
        t.message = line_of("%s is not an N64 ROM image: its first byte is 0x%02X, not 0x%02X, 0x%02X or 0x%02X!",
                            t.rom_path.c_str(), t.first_byte, BigEndianFirstByte, ByteSwappedFirstByte,
                            LittleEndianFirstByte);
        return ExitNotAnImage;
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
    if (int refused = refuse_byte_order(t, false); refused != ExitDone) return refused;
    int code = check_extract(t.rom_id.size, t.start, t.end);
    if (code != ExitRomTooShort) {
        if (int refused = refuse_byte_order(t, true); refused != ExitDone) return refused;
    }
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
// Order of the writes: end word, message table, message data, the old
// data's freed tail (zeros), and the checksum words where they are updated
// here. The ROM must stay as it was unless the injection completes, so
// before the first write the room for every region is reserved (a full disk
// then fails before any byte changed) and the bytes each region holds are
// kept, in memory and in the rollback file on disk (rollback.h), together
// with what identifies the image before and after; a write that fails later
// puts them all back, and a run killed part-way is rolled back by the next
// injection into the ROM, while every reader leaves it alone. The new image
// is made whole in memory first (the checksum over it too), so that the
// file can say what every region will hold. The rollback file goes only
// once the whole ROM is on disk.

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

// Where the region may grow to at most: up to the table when it lies below
// it, else up to the ROM's end (check_inject refuses anything past them).
static uint64_t region_limit(const RomTransfer& t) {
    return t.start < TableOffset && TableOffset < t.rom_id.size ? TableOffset : t.rom_id.size;
}

// The first non-zero byte in [from, to), or `to`. False with `reason` set
// when the bytes cannot be read.
static bool first_non_zero(RomTransfer& t, uint64_t from, uint64_t to, uint64_t& at, std::string& reason) {
    static std::array<unsigned char, 1 << 16> chunk;
    at = to;
    if (from >= to) return true;
    if (!seek_to(t.rom.get(), from)) {
        reason = error_text(errno);
        return false;
    }
    while (from < to) {
        size_t n = to - from < chunk.size() ? static_cast<size_t>(to - from) : chunk.size();
        if (!read_exactly(t.rom.get(), chunk.data(), n, reason)) return false;
        for (size_t i = 0; i < n; i++) {
            if (chunk[i] != 0) {
                at = from + i;
                return true;
            }
        }
        from += n;
    }
    return true;
}

int check_inject_run(RomTransfer& t) {
    if (int refused = refuse_byte_order(t, false); refused != ExitDone) return refused;
    int code = check_inject(t.rom_id.size, t.start, t.end, t.table_size, t.data_size, t.new_end);
    if (code != ExitRomTooShort) {
        if (int refused = refuse_byte_order(t, true); refused != ExitDone) return refused;
    }
    if (code == ExitDataOverlaps) return refuse_overlap(t, t.data_size);
    if (code != ExitDone) return refuse(t, code);
    // The data file's bytes past the old end overwrite what lies there:
    // zeros are padding the data may take, anything else is other game data,
    // which only an explicit yes may overwrite. Once the data's own bytes
    // reach other data, the bytes from the data's end to its rounded end,
    // which the new end word claims, are lost with them: they count in the
    // one figure every report gives, and the injection sets them to zero.
    // (Data that ends before other data asks nothing: the ROM's own set,
    // whose end is seldom rounded, goes back in unchanged.) The zeros are
    // measured to the first byte of other data, for the room report.
    std::string reason;
    if (!first_non_zero(t, t.end, region_limit(t), t.other_data_at, reason)) {
        return report_inject_failure(t, "read the ROM", reason, RomLeftAsItWas);
    }
    const uint64_t written_end = uint64_t{t.start} + t.data_size;
    const uint64_t claimed_end = uint64_t{t.start} + rounded_data_size(t.data_size);
    t.growth_over_data = written_end > t.other_data_at ? claimed_end - t.other_data_at : 0;
    return ExitDone;
}

//-----------------------------------------------------------------------------
// The room report
//-----------------------------------------------------------------------------
// A message's size is the distance from its record's offset to the next
// record's, the last one reaching to the data's end. Messages are matched by
// their id; one the ROM's own set lacks grew from nothing.

struct MessageSize {
    uint16_t id;
    uint64_t size;
};

static std::vector<MessageSize> message_sizes(const std::vector<unsigned char>& table, uint64_t data_size) {
    const size_t records = table.size() / TableRecordSize;
    auto offset_of = [&](size_t i) -> uint64_t { return record_offset_at(table.data(), i); };
    std::vector<MessageSize> sizes;
    sizes.reserve(records);
    for (size_t i = 0; i < records; i++) {
        const uint64_t from = offset_of(i);
        uint64_t to = i + 1 < records ? offset_of(i + 1) : data_size;
        if (to < from || to > data_size) to = from < data_size ? data_size : from;
        const uint16_t id = record_message_id_at(table.data(), i);
        sizes.push_back({id, to - from});
    }
    return sizes;
}

// Reads [offset, offset + size) of `f` whole; false when it cannot.
static bool read_span(FILE* f, uint64_t offset, uint64_t size, std::vector<unsigned char>& out) {
    std::string reason;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return seek_to(f, offset) && read_exactly(f, out.data(), out.size(), reason);
}

struct Growth {
    uint16_t id;
    uint64_t before;
    uint64_t after;
};

// The messages that grew most, the largest growth first (by id on a tie).
static std::vector<Growth> most_grown(RomTransfer& t) {
    std::vector<unsigned char> rom_table, file_table;
    if (!read_span(t.rom.get(), TableOffset, TableSize, rom_table) || !t.table ||
        !read_span(t.table.get(), 0, t.table_size, file_table) || !seek_to(t.table.get(), 0)) {
        return {};
    }
    std::vector<uint64_t> before(1 << 16, 0);
    for (const MessageSize& m : message_sizes(rom_table, uint64_t{t.end} - t.start)) before[m.id] += m.size;
    std::vector<Growth> grown;
    for (const MessageSize& m : message_sizes(file_table, t.data_size)) {
        if (m.size > before[m.id]) grown.push_back({m.id, before[m.id], m.size});
    }
    const size_t shown = grown.size() < MostGrownShown ? grown.size() : MostGrownShown;
    std::partial_sort(grown.begin(), grown.begin() + static_cast<std::ptrdiff_t>(shown), grown.end(),
                      [](const Growth& a, const Growth& b) {
                          uint64_t ga = a.after - a.before, gb = b.after - b.before;
                          return ga != gb ? ga > gb : a.id < b.id;
                      });
    grown.resize(shown);
    return grown;
}

std::vector<std::string> room_lines(RomTransfer& t) {
    const uint64_t room = t.other_data_at - t.start;
    std::vector<std::string> lines;
    // Over is measured as an injection claims it, to the data rounded up to
    // the end word's alignment: the figure of the refusal.
    const uint64_t claimed = rounded_data_size(t.data_size);
    if (t.data_size <= room) {
        lines.push_back(line_of("Room: the message data is %llu bytes; %llu bytes are free after it before other "
                                "data at 0x%08X.",
                                static_cast<unsigned long long>(t.data_size),
                                static_cast<unsigned long long>(room - t.data_size), hex32(t.other_data_at)));
        return lines;
    }
    lines.push_back(line_of("Room: the message data is %llu bytes, %llu bytes over the %llu bytes free before other "
                            "data at 0x%08X.",
                            static_cast<unsigned long long>(t.data_size),
                            static_cast<unsigned long long>(claimed - room), static_cast<unsigned long long>(room),
                            hex32(t.other_data_at)));
    std::vector<Growth> grown = most_grown(t);
    if (!grown.empty()) lines.push_back("The messages that grew most (id: bytes before -> bytes after):");
    for (const Growth& g : grown) {
        lines.push_back(line_of("  0x%04X: %llu -> %llu", g.id, static_cast<unsigned long long>(g.before),
                                static_cast<unsigned long long>(g.after)));
    }
    return lines;
}

Question inject_question(const RomTransfer& t) {
    return t.growth_over_data > 0 ? Question::GrowOverData : Question::None;
}

// A sparse ROM (one with holes where it was never written) needs new blocks
// for the bytes written into the holes, and on a full disk that write fails
// part-way. Reserving the blocks first makes it fail before anything is
// written. Where the file system cannot reserve, we go on without.
static int reserve_region(const RomTransfer& t, const RomRegion& region) {
    return reserve_file_space(t.rom.get(), region.offset, region.size);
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
// Once the old bytes are back on disk the rollback file has done its work;
// otherwise it stays for the next run to apply.
static int undo_injection(RomTransfer& t, size_t failed, const std::string& what, const std::string& reason) {
    bool restored = restore_regions(t, failed + 1) && sync_file(t.rom.get());
    if (restored) remove_rollback(t.rom_path);
    return report_inject_failure(t, what, reason, restored ? RomLeftAsItWas : RomPartlyWritten);
}

// After each region: a ROM removed, replaced or cut meanwhile ends the run.
// Nothing is put back then: a removed ROM is gone, a replaced one never saw
// our writes, and a cut one is no longer the ROM we measured; the rollback
// file describes none of them, so it goes too.
static bool rom_still_ours(RomTransfer& t, int& code) {
    std::string reason;
    RomState state = rom_state(t, reason);
    if (state != RomState::Same) remove_rollback(t.rom_path);
    switch (state) {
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

// Reads all `size` bytes of `f` from its start into `out`. False with
// `reason` set when they cannot be read (or held).
static bool read_all(FILE* f, uint64_t size, std::vector<unsigned char>& out, std::string& reason) {
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        reason = error_text(ENOMEM);
        return false;
    }
    if (!seek_to(f, 0)) {
        reason = error_text(errno);
        return false;
    }
    return out.empty() || read_exactly(f, out.data(), out.size(), reason);
}

// The whole image as the injection will leave it, in `image`: the ROM as it
// is, with the new bytes of every region laid over it and, where asked, the
// header checksum over the result, by the same code as rn64crc. Every check
// before made sure the image is big-endian and longer than the summed
// megabyte. Nothing is written yet.
static int build_new_image(RomTransfer& t, bool update_checksum, std::vector<unsigned char>& image) {
    std::string reason;
    if (!read_all(t.rom.get(), t.rom_id.size, image, reason)) {
        return report_inject_failure(t, "read the ROM", reason, RomLeftAsItWas);
    }
    std::vector<unsigned char> bytes;
    const std::pair<FILE*, const std::string*> sources[] = {{t.table.get(), &t.table_path},
                                                            {t.data.get(), &t.data_path}};
    for (size_t i = TableRegion; i <= DataRegion; i++) {
        const auto& [from, name] = sources[i - TableRegion];
        if (!read_all(from, t.regions[i].size, bytes, reason)) {
            return report_inject_failure(t, "read " + *name, reason, RomLeftAsItWas);
        }
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(t.regions[i].offset));
    }
    for (int i = 0; i < 4; i++) image[EndWordOffset + i] = static_cast<unsigned char>(t.new_end >> (24 - 8 * i));
    const RomRegion& freed = t.regions[FreedRegion];
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(freed.offset), freed.size, 0);
    if (update_checksum) {
        t.chip = &recognise_chip(image.data());
        t.checksum = compute_checksum(image.data(), *t.chip);
        const std::array<uint8_t, 8> words = checksum_bytes(t.checksum);
        std::copy(words.begin(), words.end(), image.begin() + Crc1Offset);
    }
    return ExitDone;
}

// The regions' old bytes and what the new image holds there, sealed with
// the image's identity (rollback.h) and forced to disk beside the ROM
// before the first write to it.
static int keep_for_rollback(RomTransfer& t, const std::vector<unsigned char>& image) {
    std::array<RegionChange, RegionCount> changes;
    size_t count = 0;
    for (const RomRegion& region : t.regions) {
        if (region.size == 0) continue;
        changes[count++] = {region.offset, region.size, region.old_bytes.data(), image.data() + region.offset};
    }
    const uint64_t outside = outside_hash(image.data(), image.size(), changes.data(), count);
    std::vector<unsigned char> file;
    try {
        file = encode_rollback(t.rom_id.size, outside, changes.data(), count);
    } catch (const std::bad_alloc&) {
        return report_inject_failure(t, "write the rollback file", error_text(ENOMEM), RomLeftAsItWas);
    }
    std::string reason;
    if (!write_rollback(t.rom_path, file, reason)) {
        return report_inject_failure(t, "write the rollback file", reason, RomLeftAsItWas);
    }
    return ExitDone;
}

int perform_inject(RomTransfer& t, bool update_checksum) {
    // A shorter set frees the old data's tail; it is set to zero so that a
    // later injection finds it free and a later extract carries no stale text.
    // A set that grows over other data claims, up to its rounded end, bytes
    // of that data the data file does not cover: they are set to zero too,
    // so that a re-extract ends in zeros, not in a foreign tail.
    const uint64_t rounded_end = uint64_t{t.start} + rounded_data_size(t.data_size);
    const uint64_t data_end = uint64_t{t.start} + t.data_size;
    const bool over_data = t.growth_over_data > 0;
    const uint64_t zeroed_from = over_data ? data_end : rounded_end;
    const uint64_t freed = over_data ? rounded_end - data_end : t.end > rounded_end ? t.end - rounded_end : 0;
    t.regions[EndWordRegion] = {EndWordOffset, 4, {}, 0};
    t.regions[TableRegion] = {TableOffset, t.table_size, {}, 0};
    t.regions[DataRegion] = {t.start, t.data_size, {}, 0};
    t.regions[FreedRegion] = {zeroed_from, freed, {}, 0};
    t.regions[ChecksumRegion] = {Crc1Offset, update_checksum ? uint64_t{8} : 0, {}, 0};
    // Each byte is written once: the rollback file keeps one old value of
    // it. Only an old end word past the table or the words can make the
    // freed tail reach them, and zeros must not go over what was just
    // written.
    for (size_t i = 0; i < RegionCount; i++) {
        for (size_t j = 0; j < i; j++) {
            const RomRegion& a = t.regions[i];
            const RomRegion& b = t.regions[j];
            if (a.size > 0 && b.size > 0 && a.offset < b.offset + b.size && b.offset < a.offset + a.size) {
                return report_inject_failure(t, "write the ROM",
                                             line_of("the old data's end 0x%08X lies past the words or the table",
                                                     hex32(t.end)),
                                             RomLeftAsItWas);
            }
        }
    }
    for (RomRegion& region : t.regions) {
        if (int err = reserve_region(t, region); err != 0) {
            return report_inject_failure(t, "write the ROM", error_text(err), RomLeftAsItWas);
        }
        std::string reason;
        if (!save_region(t, region, reason)) return report_inject_failure(t, "read the ROM", reason, RomLeftAsItWas);
    }
    std::vector<unsigned char> image;
    if (int code = build_new_image(t, update_checksum, image); code != ExitDone) return code;
    if (int code = keep_for_rollback(t, image); code != ExitDone) return code;

    // The regions in their order, each from the new image.
    int code = ExitDone;
    for (size_t i = 0; i < RegionCount; i++) {
        const RomRegion& region = t.regions[i];
        if (region.size == 0) continue;
        if (!write_region(t, i, image.data() + region.offset, static_cast<size_t>(region.size), code)) return code;
    }
    FILE* rom = t.rom.get();
    // Every byte on disk before the rollback file goes: a crash after this
    // point leaves the new ROM, one before it the old.
    errno = 0;
    if (!sync_file(rom)) return undo_injection(t, ChecksumRegion, "write the ROM", error_text(errno));
    remove_rollback(t.rom_path);
    t.table.reset();
    t.data.reset();
    return ExitDone;
}
