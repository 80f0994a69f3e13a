// durable.cpp - the save record, committing new files, finishing a save
// found unfinished, and the durable writes under them (see durable.h).
//
// Index
//   [SECTION] System calls
//   [SECTION] The save record's bytes
//   [SECTION] Commit
//   [SECTION] One writer per folder
//   [SECTION] Readers and writers of a folder or a ROM
//   [SECTION] Finishing an unfinished save
#include "durable.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "format/game.h"
#include "os/os.h"

const char SaveRecordFileName[] = ".mm_save";

// The record's first line, then its state line: one byte that the commit
// turns from Prepared to Committed in place.
static const char RecordMagic[] = "inkwright save record 1\n";
constexpr size_t StateOffset = sizeof RecordMagic - 1;
constexpr char StatePrepared = 'P';
constexpr char StateCommitted = 'C';

//-----------------------------------------------------------------------------
// [SECTION] System calls
//-----------------------------------------------------------------------------
// The calls themselves are os/os.h's; each returns false (or -1) with errno
// set.

// Closes `fd` keeping the errno of the failure before, if any.
static bool close_keeping_errno(int fd, bool ok) {
    const int saved = errno;
    const bool closed = close_descriptor(fd) == 0;
    if (!ok) errno = saved;
    return ok && closed;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (folder.empty() || absolute) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// Replaces `target` by the new file `temp` and makes the rename durable.
static bool rename_durably(const std::string& temp, const std::string& target) {
    return rename_over(temp, target) && sync_folder_of(target);
}

// FNV-1a over the bytes, 64 bits, continued from `hash`.
static uint64_t hash_bytes(const uint8_t* bytes, size_t size, uint64_t hash = 0xCBF29CE484222325u) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

// Size and hash of a regular file by name, links not followed. False when
// there is none, or it cannot be read whole.
bool measure_file(const std::string& path, uint64_t& size, uint64_t& hash) {
    const int fd = open_reading_no_follow(path);
    if (fd < 0) return false;
    bool ok = descriptor_is_regular(fd);
    std::array<uint8_t, 1 << 16> chunk;
    size = 0;
    hash = hash_bytes(nullptr, 0);
    while (ok) {
        const long long n = read_some(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        hash = hash_bytes(chunk.data(), static_cast<size_t>(n), hash);
        size += static_cast<uint64_t>(n);
    }
    close_descriptor(fd);
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] The save record's bytes
//-----------------------------------------------------------------------------
// Text, one item a line:
//   inkwright save record 1
//   P                          (C once committed)
//   <number of files>
//   <size> <hash> <target>     (per file: what the target will hold)
//   <temporary name>
//   end <hash of every byte above but the state line>
// Names are as the program gave them: a plain name in the record's folder,
// or an absolute path without "." or ".." (see durable.h). The hash at the
// end tells a whole record from one cut short by a crash while it was first
// written (before its sync, so before anything else of the save happened).

static uint64_t record_hash(const std::string& text) {
    // The state line is left out: it is the one part written twice.
    const std::string covered = text.substr(0, StateOffset) + text.substr(StateOffset + 2);
    return hash_bytes(reinterpret_cast<const uint8_t*>(covered.data()), covered.size());
}

static bool is_separator(char c) { return c == '/' || c == '\\'; }

// One component of a path: no separator, line break or NUL, and not "." or "..".
static bool component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (is_separator(c) || c == '\n' || c == '\0') return false;
    return true;
}

// A name in the folder: one component, without a drive ("C:name").
static bool plain_name(std::string_view name) { return component(name) && name.find(':') == std::string_view::npos; }

// "/a/b/c" (or "C:\\a\\b" on Windows), every component whole, as a
// canonical path has it.
static bool canonical_absolute(std::string_view name) {
    size_t at = 0;
    if (!name.empty() && is_separator(name[0])) at = 1;
    else if (name.size() > 2 && name[1] == ':' && is_separator(name[2])) at = 3;
    else return false;
    if (at >= name.size()) return false;
    while (at <= name.size()) {
        size_t end = at;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (!component(name.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

bool save_record_target_allowed(const std::string& name) { return plain_name(name) || canonical_absolute(name); }

// `temp` is `target` with the infix and a token of 16 hex digits.
static bool temp_of(const std::string& temp, const std::string& target) {
    constexpr size_t Infix = sizeof TemporaryInfix - 1;
    if (temp.size() != target.size() + Infix + TemporaryTokenDigits || temp.compare(0, target.size(), target) != 0 ||
        temp.compare(target.size(), Infix, TemporaryInfix) != 0)
        return false;
    for (size_t i = target.size() + Infix; i < temp.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(temp[i]))) return false;
    return true;
}

std::string encode_save_record(const SaveRecord& r) {
    std::string text = RecordMagic;
    text += r.state == SaveRecordState::Committed ? StateCommitted : StatePrepared;
    text += '\n';
    text += std::to_string(r.entries.size()) + "\n";
    for (const SaveRecordEntry& e : r.entries) {
        char head[48];
        std::snprintf(head, sizeof head, "%llu %016llx ", static_cast<unsigned long long>(e.size),
                      static_cast<unsigned long long>(e.hash));
        text += head + e.target + "\n" + e.temp + "\n";
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(record_hash(text)));
    return text + end;
}

// Takes the line at `at` (without its '\n'); false at the text's end.
static bool next_line(const std::string& text, size_t& at, std::string& line) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

// "<size> <hash> <target>" as the writer puts it: the size in decimal, the
// hash in 16 hex digits, one space after each; the target is the rest of
// the line, spaces and all.
static bool parse_entry_head(const std::string& line, SaveRecordEntry& e) {
    constexpr size_t HashDigits = 16;
    size_t at = 0;
    uint64_t size = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(line[at] - '0');
        if (size > (UINT64_MAX - digit) / 10) return false;
        size = size * 10 + digit;
    }
    if (at == 0 || line.size() < at + 1 + HashDigits + 1 || line[at] != ' ' || line[at + 1 + HashDigits] != ' ')
        return false;
    uint64_t hash = 0;
    for (size_t i = at + 1; i < at + 1 + HashDigits; ++i) {
        const char c = line[i];
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return false;
        hash = hash << 4 | static_cast<uint64_t>(v);
    }
    e.size = size;
    e.hash = hash;
    e.target = line.substr(at + 1 + HashDigits + 1);
    return true;
}

bool parse_save_record(const uint8_t* bytes, size_t size, SaveRecord& r) {
    r = SaveRecord{};
    if (!bytes || size > MaxSaveRecordSize) return false;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    if (text.compare(0, StateOffset, RecordMagic) != 0 || text.size() < StateOffset + 2) return false;
    const char state = text[StateOffset];
    if ((state != StatePrepared && state != StateCommitted) || text[StateOffset + 1] != '\n') return false;
    r.state = state == StateCommitted ? SaveRecordState::Committed : SaveRecordState::Prepared;
    size_t at = StateOffset + 2;
    std::string line;
    if (!next_line(text, at, line)) return false;
    char* stop = nullptr;
    const unsigned long count = std::strtoul(line.c_str(), &stop, 10);
    if (line.empty() || *stop != '\0' || count > MaxCommitFiles) return false;
    for (unsigned long i = 0; i < count; ++i) {
        SaveRecordEntry e;
        if (!next_line(text, at, line) || !parse_entry_head(line, e)) return false;
        if (!save_record_target_allowed(e.target) || !next_line(text, at, e.temp) || !temp_of(e.temp, e.target))
            return false;
        r.entries.push_back(e);
    }
    const size_t covered_end = at;
    if (!next_line(text, at, line) || at != text.size()) return false;
    char expected[32];
    std::snprintf(expected, sizeof expected, "end %016llx",
                  static_cast<unsigned long long>(record_hash(text.substr(0, covered_end))));
    return line == expected;
}

//-----------------------------------------------------------------------------
// [SECTION] Commit
//-----------------------------------------------------------------------------

static bool fail(CommitFault& fault, CommitStep step, size_t file = 0) {
    if (fault.step == CommitStep::None) {
        fault.step = step;
        fault.file = file;
        fault.error = errno != 0 ? errno : EIO;
    }
    return false;
}

// Takes back everything a commit made before its commit point: the
// temporary files, then the record. The targets were not touched.
static void roll_back(const std::string& record_path, const std::vector<std::string>& temps, size_t created) {
    for (size_t i = 0; i < created; ++i) remove_name(temps[i]);
    remove_name(record_path);
    sync_folder_of(record_path);
}

bool commit_new_files(const std::string& folder, const NewFile* files, size_t count, CommitFault& fault) {
    fault = CommitFault{};
    const std::string record_path = path_in_folder(folder, SaveRecordFileName);
    if (count > MaxCommitFiles) {
        errno = EINVAL;
        return fail(fault, CommitStep::Record);
    }

    // A save that an earlier run left unfinished is finished first: its
    // record has the name this one needs, and its files are older.
    if (name_kind_no_follow(record_path) == NameKind::Regular) {
        const UnfinishedSave earlier = finish_unfinished_save(folder);
        if (earlier.outcome == Unfinished::Failed) {
            errno = EEXIST;
            return fail(fault, CommitStep::Finish);
        }
    }

    SaveRecord record;
    std::vector<std::string> targets, temps;
    for (size_t i = 0; i < count; ++i) {
        const std::string target = path_in_folder(folder, files[i].name);
        // A name the record could not be read back with (a line break in
        // it, a relative path) would leave a save no start can finish.
        if (!save_record_target_allowed(files[i].name)) {
            errno = EINVAL;
            return fail(fault, CommitStep::Create, i);
        }
        const std::string temp_name = fresh_temporary_name(files[i].name);
        record.entries.push_back({files[i].name, temp_name, files[i].size, hash_bytes(files[i].bytes, files[i].size)});
        targets.push_back(target);
        temps.push_back(path_in_folder(folder, temp_name));
    }

    // 1. The record, naming every temporary file before it exists, so that
    //    a crash from here on leaves nothing a later start cannot find.
    const std::string text = encode_save_record(record);
    errno = 0;
    const int rfd = create_exclusive(record_path);
    // The record is the first file of the set to be made: a folder that
    // refuses it refuses the first file.
    if (rfd < 0) {
        // Whatever stands there now is not a record of ours: a folder, a
        // FIFO, or a file no save made (one of ours was finished above).
        if (errno == EEXIST && name_kind_no_follow(record_path) != NameKind::Missing) fault.not_a_file = true;
        return fail(fault, fault.not_a_file ? CommitStep::Record : CommitStep::Create);
    }
    if (!write_all(rfd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) || !sync_descriptor(rfd) ||
        !sync_folder_of(record_path)) {
        fail(fault, CommitStep::Write);
        close_descriptor(rfd);
        roll_back(record_path, temps, 0);
        return false;
    }

    // 2. The new files, whole and synced, with their names.
    size_t created = 0;
    for (; created < count; ++created) {
        const int fd = create_exclusive(temps[created]);
        if (fd < 0) {
            fail(fault, CommitStep::Create, created);
            break;
        }
        take_mode_of(fd, targets[created]);
        const bool ok = write_all(fd, files[created].bytes, files[created].size) && sync_descriptor(fd);
        if (!close_keeping_errno(fd, ok)) {
            fail(fault, CommitStep::Write, created);
            ++created;
            break;
        }
    }
    bool ready = created == count && fault.step == CommitStep::None;
    for (size_t i = 0; ready && i < count; ++i)
        if (!sync_folder_of(temps[i])) ready = fail(fault, CommitStep::Write, i);

    // 3. The commit point: one byte, synced.
    const char committed = StateCommitted;
    if (ready && (!write_all_at(rfd, reinterpret_cast<const uint8_t*>(&committed), 1, StateOffset) || !sync_descriptor(rfd))) ready = fail(fault, CommitStep::Record);
    if (!close_keeping_errno(rfd, true) && ready) ready = fail(fault, CommitStep::Record);
    if (!ready) {
        roll_back(record_path, temps, created);
        return false;
    }

    // 4. The renames. Past the commit point there is no way back: a rename
    //    that fails leaves the record for the next start to complete.
    for (size_t i = 0; i < count; ++i) {
        if (!rename_over(temps[i], targets[i])) {
            fail(fault, CommitStep::Replace, i);
            fault.pending = true;
            return false;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (!sync_folder_of(targets[i])) {
            fail(fault, CommitStep::Replace, i);
            fault.pending = true;
            return false;
        }
    }

    // 5. Done: the record goes.
    if (!remove_name(record_path) || !sync_folder_of(record_path)) {
        // Every target holds its new bytes; a record left behind only makes
        // the next start confirm that.
        fault = CommitFault{};
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] One writer per folder
//-----------------------------------------------------------------------------
// The lock is os/os.h's lock_folder(): it belongs to the open descriptor,
// so the one this process holds is kept here, and a look from this process
// at its own folder must not open a second one.

static int held_folder_handle = -1;
static std::string held_folder_name;

static std::string folder_name(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// Another process holds it when a lock cannot be had.
static FolderHold try_folder(const std::string& folder, bool keep) {
    int handle = -1;
    const FolderLock lock = lock_folder(folder_name(folder), handle);
    if (lock == FolderLock::Busy) return FolderHold::HeldElsewhere;
    if (lock != FolderLock::Locked) return FolderHold::Free;
    if (!keep) {
        unlock_folder(handle);
        return FolderHold::Free;
    }
    held_folder_handle = handle;
    held_folder_name = folder_name(folder);
    return FolderHold::Held;
}

FolderHold hold_folder(const std::string& folder) {
    if (held_folder_handle >= 0 && held_folder_name == folder_name(folder)) return FolderHold::Held;
    let_go_of_folder();
    return try_folder(folder, true);
}

void let_go_of_folder() {
    if (held_folder_handle >= 0) unlock_folder(held_folder_handle);
    held_folder_handle = -1;
    held_folder_name.clear();
}

bool folder_held_elsewhere(const std::string& folder) {
    if (held_folder_handle >= 0 && held_folder_name == folder_name(folder)) return false;
    return try_folder(folder, false) == FolderHold::HeldElsewhere;
}

//-----------------------------------------------------------------------------
// [SECTION] Readers and writers of a folder or a ROM
//-----------------------------------------------------------------------------
// The locks this run holds, each until let_go_of_lock() or the run's end
// (the system lets go then too; the release at a normal end also removes a
// lock file no one else holds).

const char PairLockFileName[] = ".mm_lock";
// Beside a ROM, behind its name.
static const char RomLockSuffix[] = ".lock";

std::string pair_lock_path(const std::string& folder) { return path_in_folder(folder, PairLockFileName); }

std::string rom_lock_path(const std::string& rom) {
    const std::string real = resolved_path(rom);
    return (real.empty() ? rom : real) + RomLockSuffix;
}

std::string folder_shown(const std::string& folder) { return folder.empty() ? "the current folder" : folder; }

namespace {

struct HeldLocks {
    std::vector<HeldLock> locks;
    ~HeldLocks() {
        for (HeldLock& held : locks) release_lock(held);
    }
};
HeldLocks held_locks;

HeldLock* held_lock(const std::string& lock_path) {
    for (HeldLock& held : held_locks.locks)
        if (held.path == lock_path) return &held;
    return nullptr;
}

}  // namespace

std::string lock_for_run(const std::string& lock_path, LockMode mode, const std::string& shown) {
    if (HeldLock* held = held_lock(lock_path)) {
        if (held->mode == LockMode::Exclusive || mode == LockMode::Shared) return {};
        // A reader that turns writer lets go first, so that the writer's
        // wait is the same as anyone's.
        let_go_of_lock(lock_path);
    }
    HeldLock held;
    const LockResult r = take_lock(lock_path, mode, LockWaitMilliseconds, held);
    switch (r.outcome) {
    case LockOutcome::Held: held_locks.locks.push_back(held); return {};
    case LockOutcome::Unusable: return {};
    case LockOutcome::NotOurs:
        return shown + " cannot be locked: " + lock_path + " is in the way, and it is not a lock file of ours";
    case LockOutcome::Busy: break;
    }
    const std::string who = r.holder_pid != 0 ? " (process " + std::to_string(r.holder_pid) + ")" : std::string();
    return shown + (r.holder_writes ? " is being written" : " is being read") + " by another program" + who;
}

void let_go_of_lock(const std::string& lock_path) {
    auto& locks = held_locks.locks;
    for (auto it = locks.begin(); it != locks.end(); ++it) {
        if (it->path != lock_path) continue;
        release_lock(*it);
        locks.erase(it);
        return;
    }
}

void let_go_of_all_locks() {
    for (HeldLock& held : held_locks.locks) release_lock(held);
    held_locks.locks.clear();
}

bool holds_lock_alone(const std::string& lock_path) {
    const HeldLock* held = held_lock(lock_path);
    return held && held->mode == LockMode::Exclusive;
}

//-----------------------------------------------------------------------------
// [SECTION] Finishing an unfinished save
//-----------------------------------------------------------------------------

static std::string names_of(const SaveRecord& r) {
    std::string names;
    for (size_t i = 0; i < r.entries.size(); ++i) {
        if (i > 0) names += i + 1 == r.entries.size() ? " and " : ", ";
        names += r.entries[i].target;
    }
    return names.empty() ? std::string("no files") : names;
}

static UnfinishedSave failed_finish(const std::string& why) {
    return {Unfinished::Failed, "an interrupted save cannot be finished (" + why + "); its record " +
                                    SaveRecordFileName + " and the files were left as they are"};
}

static bool read_record(const std::string& path, std::string& text) {
    const int fd = open_reading_no_follow(path);
    if (fd < 0) return false;
    std::vector<uint8_t> bytes(MaxSaveRecordSize + 1);
    size_t have = 0;
    bool ok = true;
    while (have < bytes.size()) {
        const long long n = read_some(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close_descriptor(fd);
    text.assign(reinterpret_cast<const char*>(bytes.data()), have);
    return ok;
}

// Whether every target of the record is one a save in `folder` writes: a
// message file by its plain name, or the file a link by that name in the
// folder leads to now (a save writes through such a link), each once. A
// record naming anything else was not made by a save here, and is refused
// whole: nothing it names is touched.
static bool record_fits_folder(const std::string& folder, const SaveRecord& record, std::string& stray) {
    bool used[2] = {false, false};
    const char* const names[2] = {TableFileName, DataFileName};
    for (const SaveRecordEntry& e : record.entries) {
        int which = -1;
        for (int n = 0; n < 2 && which < 0; ++n) {
            if (e.target == names[n]) which = n;
            else if (name_kind_no_follow(path_in_folder(folder, names[n])) == NameKind::Other &&
                     !e.target.empty() && resolved_path(path_in_folder(folder, names[n])) == e.target)
                which = n;
        }
        if (which < 0 || used[which]) {
            stray = e.target;
            return false;
        }
        used[which] = true;
    }
    return true;
}

static FoundSave found(bool readable, const std::string& line) { return {readable, line}; }

const char SaveFinishers[] = "Inkwright, inktool import or po-import, or helper or inktool extract";

FoundSave look_at_unfinished_save(const std::string& folder) {
    const std::string record_path = path_in_folder(folder, SaveRecordFileName);
    if (name_kind_no_follow(record_path) != NameKind::Regular) return {};
    std::string text;
    if (!read_record(record_path, text)) return {};
    const std::string where = "a save in " + folder_shown(folder);
    SaveRecord record;
    if (!parse_save_record(reinterpret_cast<const uint8_t*>(text.data()), text.size(), record)) {
        const std::string_view magic(RecordMagic, sizeof RecordMagic - 1);
        if (text.size() < magic.size() ? !magic.starts_with(text) : !std::string_view(text).starts_with(magic))
            return {};  // someone else's file
        return found(true, where + " was cut off before it wrote anything; the files are read as they were, and the "
                               "next program that writes them (" + std::string(SaveFinishers) + ") tidies it up");
    }
    std::string stray;
    if (!record_fits_folder(folder, record, stray))
        return found(true, std::string(SaveRecordFileName) + " in " + folder_shown(folder) + " names " + stray +
                               ", which no save there writes; it is left alone");
    if (record.state == SaveRecordState::Prepared)
        return found(true, where + " is unfinished (it stopped before its commit): the files are read as they were "
                               "before it; the next program that writes them (" + std::string(SaveFinishers) +
                               ") takes it back");
    return found(false, where + " is unfinished or in progress (" + std::string(SaveRecordFileName) +
                            "): the files may be part old, part new, and are not read; " + SaveFinishers +
                            " finishes it at its start");
}

UnfinishedSave finish_unfinished_save(const std::string& folder) {
    const std::string record_path = path_in_folder(folder, SaveRecordFileName);
    // Nothing by the name, or something that is not a file (a save refuses
    // to run beside it, saying it is not a file).
    if (name_kind_no_follow(record_path) != NameKind::Regular) return {};
    std::string text;
    if (!read_record(record_path, text)) return failed_finish(std::strerror(errno));

    SaveRecord record;
    if (!parse_save_record(reinterpret_cast<const uint8_t*>(text.data()), text.size(), record)) {
        // A file that does not begin as every record does (or with a first
        // part of that, for one cut short at once) is someone else's: it is
        // left as it is, and a save refuses to run beside it.
        const std::string_view magic(RecordMagic, sizeof RecordMagic - 1);
        if (text.size() < magic.size() ? !magic.starts_with(text) : !std::string_view(text).starts_with(magic))
            return {};
        // Cut short while it was first written: nothing else of that save
        // had happened yet, not even its temporary files.
        if (!remove_name(record_path) || !sync_folder_of(record_path)) return failed_finish(std::strerror(errno));
        return {Unfinished::RolledBack, "an interrupted save was rolled back: the files are as they were before it"};
    }
    std::string stray;
    if (!record_fits_folder(folder, record, stray)) return failed_finish("it names " + stray + ", which no save in the folder writes");

    if (record.state == SaveRecordState::Prepared) {
        for (const SaveRecordEntry& e : record.entries) {
            const std::string temp = path_in_folder(folder, e.temp);
            if (name_kind_no_follow(temp) != NameKind::Missing && !remove_name(temp)) return failed_finish(std::strerror(errno));
        }
        if (!remove_name(record_path) || !sync_folder_of(record_path)) return failed_finish(std::strerror(errno));
        return {Unfinished::RolledBack,
                "an interrupted save was rolled back: " + names_of(record) + " are as they were before it"};
    }

    // Committed: every file is checked before any rename, so that a record
    // that does not match the folder any more changes nothing.
    std::vector<bool> to_rename(record.entries.size(), false);
    for (size_t i = 0; i < record.entries.size(); ++i) {
        const SaveRecordEntry& e = record.entries[i];
        uint64_t size = 0, hash = 0;
        if (measure_file(path_in_folder(folder, e.temp), size, hash)) {
            if (size != e.size || hash != e.hash) return failed_finish(e.temp + " is not what the save wrote");
            to_rename[i] = true;
        } else if (!measure_file(path_in_folder(folder, e.target), size, hash) || size != e.size || hash != e.hash) {
            return failed_finish(e.target + " changed since");
        }
    }
    for (size_t i = 0; i < record.entries.size(); ++i) {
        if (!to_rename[i]) continue;
        const SaveRecordEntry& e = record.entries[i];
        if (!rename_durably(path_in_folder(folder, e.temp), path_in_folder(folder, e.target)))
            return failed_finish(std::strerror(errno));
    }
    if (!remove_name(record_path) || !sync_folder_of(record_path)) return failed_finish(std::strerror(errno));
    return {Unfinished::Completed, "an interrupted save was completed: " + names_of(record) + " hold what it saved"};
}
