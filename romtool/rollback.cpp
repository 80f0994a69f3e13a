// rollback.cpp - the rollback file of an injection (see rollback.h).

#include "rollback.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "n64crc.h"
#include "platform.h"

constexpr unsigned char RollbackTag[8] = {'I', 'W', 'R', 'O', 'L', 'L', 'B', '1'};
constexpr unsigned char TrailerTag[4] = {'D', 'O', 'N', 'E'};
constexpr size_t HeadSize = sizeof RollbackTag + 8 + 4;
constexpr size_t RegionHeadSize = 8 + 8;
constexpr size_t TrailerSize = 4 + sizeof TrailerTag;
constexpr uint32_t MostRegions = 16;  // an injection writes five

std::string rollback_path(const std::string& rom_path) { return rom_path + RollbackSuffix; }

static void put_be(std::vector<unsigned char>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

static uint64_t get_be(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = (v << 8) | p[i];
    return v;
}

std::vector<unsigned char> encode_rollback(uint64_t rom_size, const KeptBytes* regions, size_t count) {
    std::vector<unsigned char> file(RollbackTag, RollbackTag + sizeof RollbackTag);
    put_be(file, rom_size, 8);
    put_be(file, count, 4);
    for (size_t i = 0; i < count; i++) {
        put_be(file, regions[i].offset, 8);
        put_be(file, regions[i].size, 8);
        file.insert(file.end(), regions[i].bytes, regions[i].bytes + regions[i].size);
    }
    put_be(file, crc32(file.data(), file.size()), 4);
    file.insert(file.end(), TrailerTag, TrailerTag + sizeof TrailerTag);
    return file;
}

bool write_rollback(const std::string& rom_path, uint64_t rom_size, const KeptBytes* regions, size_t count,
                    std::string& reason) {
    const std::vector<unsigned char> file = encode_rollback(rom_size, regions, count);

    const std::string path = rollback_path(rom_path);
    // A new name, never one already there: the next start reads it.
    errno = 0;
    if (!write_new_file_durably(path, file.data(), file.size())) {
        reason = path + ": " + error_text(errno);
        return false;
    }
    if (!sync_folder_of(path)) {
        reason = path + ": " + error_text(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool remove_rollback(const std::string& rom_path) {
    const std::string path = rollback_path(rom_path);
    if (std::remove(path.c_str()) != 0) return false;
    sync_folder_of(path);
    return true;
}

// A file shorter than the tag that holds its start (an empty one too) is
// one we created and were killed before writing: the creation and the
// first write are two steps.
RollbackFile parse_rollback(const unsigned char* bytes, size_t size, uint64_t& rom_size,
                            std::vector<KeptBytes>& regions) {
    regions.clear();
    const size_t tag = size < sizeof RollbackTag ? size : sizeof RollbackTag;
    if (tag > 0 && std::memcmp(bytes, RollbackTag, tag) != 0) return RollbackFile::NotOurs;
    if (size < HeadSize + TrailerSize) return RollbackFile::Unfinished;
    const size_t body = size - TrailerSize;
    if (std::memcmp(bytes + body + 4, TrailerTag, sizeof TrailerTag) != 0 ||
        get_be(bytes + body, 4) != crc32(bytes, body)) {
        return RollbackFile::Unfinished;
    }
    rom_size = get_be(bytes + sizeof RollbackTag, 8);
    const uint64_t count = get_be(bytes + sizeof RollbackTag + 8, 4);
    if (count > MostRegions) return RollbackFile::Unfinished;
    // Only a whole file hands out regions: a caller that is told
    // "unfinished" must find none to apply.
    size_t at = HeadSize;
    for (uint64_t i = 0; i < count; i++) {
        if (body - at < RegionHeadSize) break;
        KeptBytes r{get_be(bytes + at, 8), nullptr, get_be(bytes + at + 8, 8)};
        at += RegionHeadSize;
        if (r.size > body - at || r.offset > rom_size || r.size > rom_size - r.offset) break;
        r.bytes = bytes + at;
        at += static_cast<size_t>(r.size);
        regions.push_back(r);
    }
    if (regions.size() != count || at != body) {
        regions.clear();
        return RollbackFile::Unfinished;
    }
    return RollbackFile::Complete;
}

Recovery recover_rom(const std::string& rom_path, std::string& line) {
    const std::string path = rollback_path(rom_path);
    FileIdentity id;
    OpenFault fault;
    File in = open_regular_file(path, OpenFor::Reading, id, fault);
    if (!in) return Recovery::Nothing;  // none, or not a file of ours

    std::vector<unsigned char> file;
    std::string reason;
    try {
        file.resize(static_cast<size_t>(id.size));
    } catch (const std::bad_alloc&) {
        line = "the rollback file " + path + " of an interrupted injection could not be read (" + error_text(ENOMEM) +
               "); the ROM must not be used until it is rolled back";
        return Recovery::Failed;
    }
    if (!file.empty() && !read_exactly(in.get(), file.data(), file.size(), reason)) {
        line = "the rollback file " + path + " of an interrupted injection could not be read (" + reason +
               "); the ROM must not be used until it is rolled back";
        return Recovery::Failed;
    }
    in.reset();

    uint64_t rom_size = 0;
    std::vector<KeptBytes> regions;
    switch (parse_rollback(file.data(), file.size(), rom_size, regions)) {
    case RollbackFile::NotOurs:
        return Recovery::Nothing;
    case RollbackFile::Unfinished:
        // Written only part-way: the injection stopped before its first
        // write to the ROM.
        if (std::remove(path.c_str()) != 0) {
            line = "could not remove " + path + " (" + error_text(errno) + "), left by an injection that never wrote " +
                   rom_path;
            return Recovery::Failed;
        }
        sync_folder_of(path);
        line = "an injection into " + rom_path + " was interrupted before it wrote anything; " + path + " was removed";
        return Recovery::Discarded;
    case RollbackFile::Complete:
        break;
    }

    FileIdentity rom_id;
    File rom = open_regular_file(rom_path, OpenFor::Update, rom_id, fault);
    if (!rom) {
        line = "an injection into " + rom_path + " was interrupted and could not be rolled back (" +
               (fault == OpenFault::NotRegular ? std::string("not a regular file") : error_text(errno)) +
               "); the ROM must not be used until it is";
        return Recovery::Failed;
    }
    if (rom_id.size != rom_size) {
        line = "an injection into " + rom_path + " was interrupted, but the ROM's length changed since; " + path +
               " was not applied and the ROM must not be used (remove " + path + " to use it anyway)";
        return Recovery::Failed;
    }
    bool ok = true;
    for (const KeptBytes& r : regions) {
        errno = 0;
        ok = ok && seek_to(rom.get(), r.offset) &&
             std::fwrite(r.bytes, 1, static_cast<size_t>(r.size), rom.get()) == static_cast<size_t>(r.size);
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
