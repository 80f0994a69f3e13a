// rollback.cpp - the rollback file of an injection (see rollback.h).

#include "rollback.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "n64crc.h"
#include "platform.h"

constexpr unsigned char RollbackTag[8] = {'I', 'W', 'R', 'O', 'L', 'L', 'B', '2'};
constexpr unsigned char OldRollbackTag[8] = {'I', 'W', 'R', 'O', 'L', 'L', 'B', '1'};
constexpr unsigned char TrailerTag[4] = {'D', 'O', 'N', 'E'};
constexpr size_t HeadSize = sizeof RollbackTag + 8 + 8 + 4;
constexpr size_t RegionHeadSize = 8 + 8;
constexpr size_t TrailerSize = 4 + sizeof TrailerTag;

std::string rollback_path(const std::string& rom_path) { return final_target(rom_path) + RollbackSuffix; }

// Eight bytes a step (a ROM is hashed whole at every injection): each word,
// read little-endian whatever the machine, is spread by one multiply and
// mixed in by a rotation and another; the last bytes form one more word
// with the count of them, so that a trailing zero byte is a change too.
static uint64_t mix_word(uint64_t hash, uint64_t word) {
    hash ^= word * 0x9E3779B97F4A7C15u;
    hash = (hash << 29 | hash >> 35) * 0xBF58476D1CE4E5B9u;
    return hash;
}

uint64_t rollback_hash(const unsigned char* bytes, size_t size, uint64_t hash) {
    size_t i = 0;
    for (; size - i >= 8; i += 8) {
        uint64_t word = 0;
        for (int b = 7; b >= 0; b--) word = word << 8 | bytes[i + static_cast<size_t>(b)];
        hash = mix_word(hash, word);
    }
    uint64_t last = size - i;
    for (size_t b = 0; i + b < size; b++) last |= uint64_t{bytes[i + b]} << (8 * (b + 1));
    return mix_word(hash, last);
}

static void put_be(std::vector<unsigned char>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

static uint64_t get_be(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = (v << 8) | p[i];
    return v;
}

uint64_t chunks_of(uint64_t offset, uint64_t size) {
    if (size == 0) return 0;
    return (offset + size - 1) / RollbackChunk - offset / RollbackChunk + 1;
}

// Where a region lies, whichever record it came from.
struct Span {
    uint64_t offset;
    uint64_t size;
};

static uint64_t hash_outside(const unsigned char* image, uint64_t size, std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    uint64_t hash = RollbackHashStart;
    uint64_t at = 0;
    for (const Span& s : spans) {
        // Spans never overlap (the reader refuses such a file, the writer
        // such an injection); the guard keeps a caller's mistake in bounds.
        if (s.offset > at) hash = rollback_hash(image + at, static_cast<size_t>(s.offset - at), hash);
        at = std::max(at, s.offset + s.size);
    }
    return rollback_hash(image + at, static_cast<size_t>(size - at), hash);
}

uint64_t outside_hash(const unsigned char* image, uint64_t size, const RegionChange* regions, size_t count) {
    std::vector<Span> spans;
    for (size_t i = 0; i < count; i++) spans.push_back({regions[i].offset, regions[i].size});
    return hash_outside(image, size, spans);
}

// The chunk `k` of a region: [from, to) of the ROM.
static void chunk_bounds(uint64_t offset, uint64_t size, uint64_t k, uint64_t& from, uint64_t& to) {
    const uint64_t base = (offset / RollbackChunk + k) * RollbackChunk;
    from = std::max(offset, base);
    to = std::min(offset + size, base + RollbackChunk);
}

std::vector<unsigned char> encode_rollback(uint64_t rom_size, uint64_t outside, const RegionChange* regions,
                                           size_t count) {
    std::vector<unsigned char> file(RollbackTag, RollbackTag + sizeof RollbackTag);
    put_be(file, rom_size, 8);
    put_be(file, outside, 8);
    put_be(file, count, 4);
    for (size_t i = 0; i < count; i++) {
        const RegionChange& r = regions[i];
        put_be(file, r.offset, 8);
        put_be(file, r.size, 8);
        file.insert(file.end(), r.old_bytes, r.old_bytes + r.size);
        for (uint64_t k = 0; k < chunks_of(r.offset, r.size); k++) {
            uint64_t from = 0, to = 0;
            chunk_bounds(r.offset, r.size, k, from, to);
            put_be(file, rollback_hash(r.new_bytes + (from - r.offset), static_cast<size_t>(to - from)), 8);
        }
    }
    put_be(file, crc32(file.data(), file.size()), 4);
    file.insert(file.end(), TrailerTag, TrailerTag + sizeof TrailerTag);
    return file;
}

bool write_rollback(const std::string& rom_path, const std::vector<unsigned char>& file, std::string& reason) {
    // Whole under a name of its own first: whatever carries the rollback
    // file's name is a sealed file, never one cut by a kill.
    const std::string path = rollback_path(rom_path);
    const std::string temporary = fresh_temporary_name(path);
    errno = 0;
    if (!write_new_file_durably(temporary, file.data(), file.size())) {
        reason = path + ": " + error_text(errno);
        return false;
    }
    if (!rename_no_replace(temporary, path)) {
        reason = path + ": " + error_text(errno);
        remove_name(temporary);
        return false;
    }
    if (!sync_folder_of(path)) {
        reason = path + ": " + error_text(errno);
        remove_name(path);
        return false;
    }
    return true;
}

bool remove_rollback(const std::string& rom_path) {
    const std::string path = rollback_path(rom_path);
    if (!remove_name(path)) return false;
    sync_folder_of(path);
    return true;
}

// Sealed: the trailer's tag, and the CRC-32 of all before it.
static bool sealed(const unsigned char* bytes, size_t size) {
    if (size < sizeof RollbackTag + TrailerSize) return false;
    const size_t body = size - TrailerSize;
    return std::memcmp(bytes + body + 4, TrailerTag, sizeof TrailerTag) == 0 &&
           get_be(bytes + body, 4) == crc32(bytes, body);
}

RollbackFile parse_rollback(const unsigned char* bytes, size_t size, RollbackRecord& record) {
    record = RollbackRecord{};
    if (!sealed(bytes, size)) return RollbackFile::NotOurs;
    if (std::memcmp(bytes, OldRollbackTag, sizeof OldRollbackTag) == 0) return RollbackFile::OldFormat;
    if (std::memcmp(bytes, RollbackTag, sizeof RollbackTag) != 0 || size < HeadSize + TrailerSize) {
        return RollbackFile::NotOurs;
    }
    const size_t body = size - TrailerSize;
    RollbackRecord r;
    r.rom_size = get_be(bytes + sizeof RollbackTag, 8);
    r.outside = get_be(bytes + sizeof RollbackTag + 8, 8);
    const uint64_t count = get_be(bytes + sizeof RollbackTag + 16, 4);
    if (count > MostRollbackRegions) return RollbackFile::NotOurs;
    size_t at = HeadSize;
    for (uint64_t i = 0; i < count; i++) {
        if (body - at < RegionHeadSize) return RollbackFile::NotOurs;
        KeptRegion k{get_be(bytes + at, 8), get_be(bytes + at + 8, 8), nullptr, nullptr};
        at += RegionHeadSize;
        if (k.offset > r.rom_size || k.size > r.rom_size - k.offset || k.size > body - at) {
            return RollbackFile::NotOurs;
        }
        k.old_bytes = bytes + at;
        at += static_cast<size_t>(k.size);
        const uint64_t chunks = chunks_of(k.offset, k.size);
        if (chunks > (body - at) / ChunkHashSize) return RollbackFile::NotOurs;
        k.new_hashes = bytes + at;
        at += static_cast<size_t>(chunks * ChunkHashSize);
        // Regions never overlap: the outside hash and the chunks' rule
        // both need each byte in one place only.
        for (const KeptRegion& o : r.regions) {
            if (k.offset < o.offset + o.size && o.offset < k.offset + k.size) return RollbackFile::NotOurs;
        }
        r.regions.push_back(k);
    }
    if (at != body) return RollbackFile::NotOurs;
    record = std::move(r);
    return RollbackFile::Complete;
}

// The rule for the regions' chunks. A write runs from a region's start to
// its end, so a run killed part-way leaves every chunk before the cut new
// and every one after it old, and the one chunk the cut falls in (if it
// does not fall on a chunk's edge) new up to the cut and old after it. A
// power cut before the sync keeps any set of the written pages, which are
// whole chunks each. So: every chunk must be wholly old (compared byte for
// byte) or wholly new (by its hash), except at most one chunk in the whole
// image, which a write was cut in. Its new prefix cannot be told from the
// hash of the whole chunk, so those at most RollbackChunk - 1 bytes are
// taken on trust; an image another hand changed differs in far more.
bool image_fits_rollback(const RollbackRecord& record, const unsigned char* image, uint64_t size) {
    if (size != record.rom_size) return false;
    std::vector<Span> spans;
    for (const KeptRegion& r : record.regions) spans.push_back({r.offset, r.size});
    if (hash_outside(image, size, spans) != record.outside) return false;
    int cut = 0;
    for (const KeptRegion& r : record.regions) {
        for (uint64_t k = 0; k < chunks_of(r.offset, r.size); k++) {
            uint64_t from = 0, to = 0;
            chunk_bounds(r.offset, r.size, k, from, to);
            const size_t n = static_cast<size_t>(to - from);
            if (std::memcmp(image + from, r.old_bytes + (from - r.offset), n) == 0) continue;
            if (rollback_hash(image + from, n) == get_be(r.new_hashes + k * ChunkHashSize, 8)) continue;
            if (++cut > 1) return false;
        }
    }
    return true;
}

//-----------------------------------------------------------------------------
// Recovery
//-----------------------------------------------------------------------------

static std::string foreign_line(const std::string& path) {
    return path + " was made for another image; nothing was written; `inktool rollback --discard ROM` removes it";
}

// The whole of an open file. False with `reason` set when it cannot be read
// (or held).
static bool read_whole(FILE* f, uint64_t size, std::vector<unsigned char>& out, std::string& reason) {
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

// The rollback file's bytes, or false: none there, or not readable as a
// regular file (someone else's then, and left alone).
static bool read_rollback_file(const std::string& path, std::vector<unsigned char>& file, std::string& reason) {
    FileIdentity id;
    OpenFault fault;
    File in = open_regular_file(path, OpenFor::Reading, id, fault);
    if (!in) return false;
    return read_whole(in.get(), id.size, file, reason);
}

Recovery recover_rom(const std::string& rom_path, RomUse use, std::string& line) {
    const std::string path = rollback_path(rom_path);
    std::vector<unsigned char> file;
    std::string reason;
    if (!read_rollback_file(path, file, reason)) {
        if (reason.empty()) return Recovery::Nothing;
        line = "the rollback file " + path + " could not be read (" + reason + "); the ROM must not be used until it is";
        return Recovery::Failed;
    }
    RollbackRecord record;
    switch (parse_rollback(file.data(), file.size(), record)) {
    case RollbackFile::NotOurs:
        return Recovery::Nothing;
    case RollbackFile::OldFormat:
        line = foreign_line(path);
        return Recovery::Foreign;
    case RollbackFile::Complete:
        break;
    }

    FileIdentity rom_id;
    OpenFault fault;
    File rom = open_regular_file(rom_path, use == RomUse::Writes ? OpenFor::Update : OpenFor::Reading, rom_id, fault);
    if (!rom) {
        line = "an injection into " + rom_path + " was interrupted and could not be rolled back (" +
               (fault == OpenFault::NotRegular ? std::string("not a regular file") : error_text(errno)) +
               "); the ROM must not be used until it is";
        return Recovery::Failed;
    }
    if (rom_id.size != record.rom_size) {
        line = foreign_line(path);
        return Recovery::Foreign;
    }
    std::vector<unsigned char> image;
    if (!read_whole(rom.get(), rom_id.size, image, reason)) {
        line = "an injection into " + rom_path + " was interrupted and the ROM could not be read (" + reason +
               "); the ROM must not be used until it is rolled back";
        return Recovery::Failed;
    }
    if (!image_fits_rollback(record, image.data(), image.size())) {
        line = foreign_line(path);
        return Recovery::Foreign;
    }
    if (use == RomUse::Reads) {
        line = "an injection into " + rom_path + " was interrupted and is unfinished; nothing was read from it: " +
               "`inktool inject` or helper's Inject into it finishes it (the ROM is rolled back first)";
        return Recovery::Unfinished;
    }

    // Putting the old bytes back twice does no harm: a run killed here
    // leaves an image that still fits, for the next writer.
    bool ok = true;
    for (const KeptRegion& r : record.regions) {
        errno = 0;
        ok = ok && seek_to(rom.get(), r.offset) &&
             std::fwrite(r.old_bytes, 1, static_cast<size_t>(r.size), rom.get()) == static_cast<size_t>(r.size);
    }
    ok = ok && sync_file(rom.get());
    FILE* f = rom.release();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        line = "an injection into " + rom_path + " was interrupted and could not be rolled back (" + error_text(errno) +
               "); the ROM must not be used until it is";
        return Recovery::Failed;
    }
    remove_rollback(rom_path);
    line = "an injection into " + rom_path + " was interrupted; the ROM was rolled back to its state before it";
    return Recovery::RolledBack;
}

Discard discard_rollback(const std::string& rom_path, std::string& line) {
    const std::string path = rollback_path(rom_path);
    if (name_kind_no_follow(path) == NameKind::Missing) {
        line = "there is no " + path + "; nothing was removed";
        return Discard::NoneThere;
    }
    std::vector<unsigned char> file;
    std::string reason;
    if (!read_rollback_file(path, file, reason)) {
        line = reason.empty() ? path + " is not a rollback file of ours; it was left alone"
                              : path + " could not be read (" + reason + "); nothing was removed";
        return reason.empty() ? Discard::NotOurs : Discard::Failed;
    }
    RollbackRecord record;
    const RollbackFile kind = parse_rollback(file.data(), file.size(), record);
    if (kind == RollbackFile::NotOurs) {
        line = path + " is not a rollback file of ours; it was left alone";
        return Discard::NotOurs;
    }
    if (kind == RollbackFile::Complete) {
        // One the ROM still needs stays: without it a half-written ROM
        // could never be made whole again.
        FileIdentity rom_id;
        OpenFault fault;
        File rom = open_regular_file(rom_path, OpenFor::Reading, rom_id, fault);
        std::vector<unsigned char> image;
        if (rom && rom_id.size == record.rom_size) {
            if (!read_whole(rom.get(), rom_id.size, image, reason)) {
                line = rom_path + " could not be read (" + reason + "); nothing was removed";
                return Discard::Failed;
            }
            if (image_fits_rollback(record, image.data(), image.size())) {
                line = path + " belongs to an unfinished injection into " + rom_path +
                       "; `inktool inject` or helper's Inject into it finishes it; nothing was removed";
                return Discard::StillNeeded;
            }
        }
    }
    if (!remove_name(path)) {
        line = "could not remove " + path + " (" + error_text(errno) + ")";
        return Discard::Failed;
    }
    sync_folder_of(path);
    line = path + " was removed";
    return Discard::Removed;
}
