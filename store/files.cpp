// files.cpp - the two message files: loading, the default content, saving at
// quit and removing the default files at exit; reading table records.
//
// Index
//   [SECTION] Names and the global store
//   [SECTION] Buffers and records
//   [SECTION] Default content
//   [SECTION] File helpers
//   [SECTION] Load
//   [SECTION] Save
//   [SECTION] Remove and free
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "durable.h"
#include "os/os.h"
#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Names and the global store
//-----------------------------------------------------------------------------

// Drawn at x 240 of the 400-pixel main window: it has to stay within 160
// pixels of the proportional font (this one takes 97).
const char MakerWebAddress[] = "inkwright.invalid";

MessageStore store;

// What the last failed save met first, as errno gave it (0: nothing yet). The
// first failure is the one that counts: the clean-up after it can fail too,
// and would only hide the cause.
static int save_errno = 0;

static bool save_failed_with(int error) {
    if (save_errno == 0) save_errno = error != 0 ? error : EIO;
    return false;
}
static bool save_failed_with(const std::error_code& ec) { return save_failed_with(ec.value()); }

//-----------------------------------------------------------------------------
// [SECTION] Buffers and records
//-----------------------------------------------------------------------------

// Starts the buffers from bytes in memory: the data buffers get one and a
// half times the data's size, the table is kept whole (bytes after the last
// whole record included, so they are saved back unchanged).
void load_message_bytes(const std::vector<uint8_t>& table, const std::vector<uint8_t>& data) {
    const uint64_t size = data.size();
    store.MessageTable = table;
    store.table_size = static_cast<uint32_t>(table.size());
    store.data_capacity = static_cast<uint32_t>(size * 3 / 2);
    store.MessageData.assign(store.data_capacity, 0);
    store.data_scratch.assign(store.data_capacity, 0);
    std::copy(data.begin(), data.end(), store.MessageData.begin());
    store.data_length = static_cast<uint32_t>(size);
}

void reserve_data(uint32_t needed) {
    // One spare byte beyond the data in use, as an insertion expects.
    const uint64_t want = static_cast<uint64_t>(needed) + 1;
    if (want <= store.data_capacity) return;
    uint64_t grown = std::max<uint64_t>(want, static_cast<uint64_t>(store.data_capacity) * 2);
    grown = std::max<uint64_t>(grown, 64);
    store.data_capacity = static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX));
    store.MessageData.resize(store.data_capacity, 0);
    store.data_scratch.resize(store.data_capacity, 0);
}

uint32_t table_records_end() {
    return store.table_size - store.table_size % TableEntrySize;
}

uint16_t entry_message_id(uint32_t entry_offset) {
    if (static_cast<uint64_t>(entry_offset) + TableEntrySize > store.table_size) return 0;
    return record_message_id(&store.MessageTable[entry_offset]);
}

uint32_t entry_message_offset(uint32_t entry_offset) {
    if (static_cast<uint64_t>(entry_offset) + TableEntrySize > store.table_size) return 0;
    return record_offset(&store.MessageTable[entry_offset]);
}

//-----------------------------------------------------------------------------
// [SECTION] Default content
//-----------------------------------------------------------------------------
// One record (id 0x1000, offset 0) and one message telling the user to
// extract the files first.

std::vector<uint8_t> default_table_bytes() { return {0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}; }

std::vector<uint8_t> default_data_bytes() {
    std::vector<uint8_t> d = {0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    auto append = [&d](const char* s) { d.insert(d.end(), s, s + std::strlen(s)); };
    append("Please extract the files via ");
    d.push_back(0x01);
    append("helper.exe");
    d.push_back(0x00);
    append(".");
    d.push_back(NewLine);
    append("     ");
    d.push_back(0x04);
    append(MakerWebAddress);
    d.push_back(EndOfMessage);
    return d;
}

//-----------------------------------------------------------------------------
// [SECTION] File helpers
//-----------------------------------------------------------------------------

// Opens a message file for reading only when it is a regular file (links
// followed), never waiting on a FIFO nor opening a device (os/os.h).
// Anything refused here counts as a file that cannot be opened.
static File open_message_file(const char* name) {
    FileIdentity id;
    OpenFault fault;
    return open_regular_file(name, OpenFor::Reading, id, fault);
}

// Reads exactly `count` bytes from the start of `file` into `out`.
static bool read_exactly(std::FILE* file, uint8_t* out, size_t count) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    if (count != 0 && std::fread(out, 1, count, file) != count) return false;
    return !std::ferror(file);
}

// Size of an open message file (only regular files are ever opened as one),
// or -1 when it is too large to be a message file. Asked of the open file
// itself, not of its name.
static int64_t usable_file_size(std::FILE* file) {
    uint64_t size = 0;
    if (!current_size(file, size) || size > MaxMessageFileSize) return -1;
    return static_cast<int64_t>(size);
}

//-----------------------------------------------------------------------------
// [SECTION] Load
//-----------------------------------------------------------------------------
// Both files present: they are read whole. Neither present: both are created
// with the default content, read back like found files, and removed again at
// exit. Any other case (one file alone, a file that cannot be read whole, a
// table without one whole record, a name that is a FIFO, a device or a
// folder) runs on the default content in memory only and never writes or
// removes anything, so the files that are there keep exactly what they held.

static void use_defaults_in_memory() {
    load_message_bytes(default_table_bytes(), default_data_bytes());
    store.created_by_default = false;
    store.save_enabled = false;
}

// Creates one file with the given content, never replacing an existing one
// (a file that exists but could not be opened for reading is not ours to
// overwrite). Leaves it open for the read that follows.
static File create_default_file(const char* name, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (std::filesystem::exists(name, ec) || ec) return File();
    File f = create_new_file(name, OpenFor::Update);
    if (!f) return f;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
        f.reset();
        std::remove(name);
    }
    return f;
}

// Reads both open files into the buffers; false leaves the store untouched.
static bool read_message_files(std::FILE* table_file, std::FILE* data_file) {
    const int64_t data_size = usable_file_size(data_file);
    const int64_t table_size = usable_file_size(table_file);
    if (data_size < 0 || table_size < static_cast<int64_t>(TableEntrySize)) return false;

    try {
        const uint32_t capacity = static_cast<uint32_t>(static_cast<uint64_t>(data_size) * 3 / 2);
        std::vector<uint8_t> data(capacity, 0);
        std::vector<uint8_t> scratch(capacity, 0);
        std::vector<uint8_t> table(static_cast<size_t>(table_size), 0);
        if (!read_exactly(data_file, data.data(), static_cast<size_t>(data_size))) return false;
        if (!read_exactly(table_file, table.data(), table.size())) return false;

        store.MessageData = std::move(data);
        store.data_scratch = std::move(scratch);
        store.data_capacity = capacity;
        store.data_length = static_cast<uint32_t>(data_size);
        store.MessageTable = std::move(table);
        store.table_size = static_cast<uint32_t>(table_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void load_message_files() {
    File table_file = open_message_file(TableFileName);
    File data_file = open_message_file(DataFileName);

    bool created = false;
    if (!table_file && !data_file) {
        table_file = create_default_file(TableFileName, default_table_bytes());
        data_file = create_default_file(DataFileName, default_data_bytes());
        created = true;
        if (!table_file || !data_file) {
            // Half a default set is worse than none: take back what was made.
            const bool had_table = table_file != nullptr;
            const bool had_data = data_file != nullptr;
            table_file.reset();
            data_file.reset();
            if (had_data) std::remove(DataFileName);
            if (had_table) std::remove(TableFileName);
            use_defaults_in_memory();
            return;
        }
    }
    if (!table_file || !data_file) {
        use_defaults_in_memory();
        return;
    }

    const bool read_ok = read_message_files(table_file.get(), data_file.get());
    table_file.reset();
    data_file.reset();
    if (!read_ok) {
        if (created) {
            std::remove(DataFileName);
            std::remove(TableFileName);
        }
        use_defaults_in_memory();
        return;
    }
    store.created_by_default = created;
    store.save_enabled = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Save
//-----------------------------------------------------------------------------
// Both files are put in place as one step through commit_new_files()
// (durable.h): each is written whole and synced under a new name of its own
// beside the old one, and a save record makes the two renames one step, so
// that a save that fails or is cut off at any instant leaves the old pair or
// the new one, never a new data file beside an old table (whose offsets
// would all be wrong). Nothing else in the folder is touched.

// Where a file's bytes really live: a name that is a link to a file is saved
// through the link, as writing the file in place would, instead of having
// the link replaced by a plain file. The result is the plain name (inside
// `folder`) or the absolute path the link leads to.
static std::string save_target(const std::string& folder, const char* name) {
    std::error_code ec;
    const std::string path = path_in_folder(folder, name);
    if (std::filesystem::is_symlink(path, ec)) {
        const auto target = std::filesystem::canonical(path, ec);
        if (!ec) return target.string();
    }
    return name;
}

// A save only ever replaces a regular file, or puts one where nothing is. A
// FIFO, a device or a folder put in a file's place during the run is not
// ours to replace: the save fails before anything is written.
static bool may_replace(const std::string& target) {
    std::error_code ec;
    const auto status = std::filesystem::status(target, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (ec) return save_failed_with(ec);
    if (status.type() != std::filesystem::file_type::regular) {
        store.save_error = SaveError::NotAFile;
        return false;
    }
    return true;
}

// The short reason a user is shown for what the save met first.
static SaveError save_error_for(int error) {
    switch (error) {
    case ENOSPC: return SaveError::DiskFull;
#if defined(EDQUOT)
    case EDQUOT: return SaveError::QuotaFull;
#endif
    case EROFS: return SaveError::ReadOnly;
    case EACCES:
    case EPERM: return SaveError::NoPermission;
    // The folder the editor runs in was removed (or a part of its path).
    case ENOENT:
    case ENOTDIR: return SaveError::FolderGone;
    case EFBIG: return SaveError::TooLarge;
    case EIO: return SaveError::IoError;
    default: return SaveError::WriteFailed;
    }
}

const char* save_error_text(SaveError error) {
    switch (error) {
    case SaveError::None: return "";
    case SaveError::DiskFull: return "disk full";
    case SaveError::QuotaFull: return "quota full";
    case SaveError::ReadOnly: return "read-only";
    case SaveError::NoPermission: return "no permission";
    case SaveError::FolderGone: return "folder gone";
    case SaveError::NotAFile: return "not a file";
    case SaveError::TooLarge: return "file too large";
    case SaveError::IoError: return "I/O error";
    case SaveError::ChangedOnDisk: return "files changed on disk";
    case SaveError::WriteFailed: break;
    }
    return "write failed";
}

// Puts the two files of `folder` in place; the reason of a failure is left
// in save_errno or store.save_error.
static bool save_both_files(const std::string& folder, std::span<const uint8_t> table,
                            std::span<const uint8_t> data) {
    const std::string data_target = save_target(folder, DataFileName);
    const std::string table_target = save_target(folder, TableFileName);
    if (!may_replace(path_in_folder(folder, data_target)) || !may_replace(path_in_folder(folder, table_target)))
        return false;
    const NewFile files[] = {
        {data_target, data.data(), data.size()},
        {table_target, table.data(), table.size()},
    };
    CommitFault fault;
    if (commit_new_files(folder, files, 2, fault)) return true;
    if (fault.not_a_file) store.save_error = SaveError::NotAFile;
    store.save_pending = fault.pending;
    return save_failed_with(fault.error);
}

bool save_message_set(const std::string& folder, std::span<const uint8_t> table, std::span<const uint8_t> data) {
    save_errno = 0;
    store.save_error = SaveError::None;
    store.save_pending = false;
    if (save_both_files(folder, table, data)) return true;
    // A FIFO or the like in a file's place has said so already.
    if (store.save_error == SaveError::None) store.save_error = save_error_for(save_errno);
    return false;
}

bool save_message_files() {
    if (!store.save_enabled) {  // nothing of this run belongs on disk
        save_errno = 0;
        store.save_error = SaveError::None;
        store.save_pending = false;
        return true;
    }
    return save_message_set("", {store.MessageTable.data(), store.table_size},
                            {store.MessageData.data(), store.data_length});
}

//-----------------------------------------------------------------------------
// [SECTION] Remove and free
//-----------------------------------------------------------------------------

// A run that started from nothing leaves nothing behind.
void remove_default_files() {
    if (!store.created_by_default) return;
    std::remove(DataFileName);
    std::remove(TableFileName);
    store.created_by_default = false;
}

void free_message_buffers() {
    std::vector<uint8_t>().swap(store.MessageTable);
    std::vector<uint8_t>().swap(store.MessageData);
    std::vector<uint8_t>().swap(store.data_scratch);
    store.table_size = 0;
    store.data_length = 0;
    store.data_capacity = 0;
}
