// files.cpp - the two message files read: loading, the default content
// (created when neither file is there, or kept in memory), and removing the
// default files at exit.
//
// Invariant: a load either reads both files whole into the buffers or runs
// on the default content; it writes or removes nothing but the default
// files it created itself, so the files a user has keep what they held.
//
// Index
//   [SECTION] Names
//   [SECTION] Default content
//   [SECTION] File helpers
//   [SECTION] Load
//   [SECTION] Remove
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "durable.h"
#include "os/os.h"
#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Names
//-----------------------------------------------------------------------------

// Drawn at x 240 of the 400-pixel main window: it has to stay within 160
// pixels of the proportional font (this one takes 97).
const char MakerWebAddress[] = "inkwright.invalid";

//-----------------------------------------------------------------------------
// [SECTION] Default content
//-----------------------------------------------------------------------------
// One record (id 0x1000, offset 0) and one message telling the user to
// extract the files first.

std::vector<uint8_t> default_table_bytes() { return {0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}; }

std::vector<uint8_t> default_data_bytes() {
    std::vector<uint8_t> d(MessageHeaderSize, 0);  // a black box at the bottom, no icon
    d[HeaderIconByte] = NoIconByte;
    set_header_unused(d.data(), 0xFFFFFFFF);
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
    if (name_kind_no_follow(name) != NameKind::Missing) return File();
    File f = create_new_file(name, OpenFor::Update);
    if (!f) return f;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
        f.reset();
        remove_name(name);
    }
    return f;
}

// Reads both open files into the buffers; false leaves the store untouched.
static bool read_message_files(std::FILE* table_file, std::FILE* data_file) {
    const int64_t data_size = usable_file_size(data_file);
    const int64_t table_size = usable_file_size(table_file);
    if (data_size < 0 || table_size < static_cast<int64_t>(TableRecordSize)) return false;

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
            if (had_data) remove_name(DataFileName);
            if (had_table) remove_name(TableFileName);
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
            remove_name(DataFileName);
            remove_name(TableFileName);
        }
        use_defaults_in_memory();
        return;
    }
    store.created_by_default = created;
    store.save_enabled = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Remove
//-----------------------------------------------------------------------------

// A run that started from nothing leaves nothing behind.
void remove_default_files() {
    if (!store.created_by_default) return;
    remove_name(DataFileName);
    remove_name(TableFileName);
    store.created_by_default = false;
}

//-----------------------------------------------------------------------------
// [SECTION] The pair read whole
//-----------------------------------------------------------------------------

// One message file read whole: a FIFO or a device put at its name is refused
// at once, never waited on or read as a stream; a file that grows or shrinks
// while it is read is refused too.
static bool read_whole_message_file(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
    errno = 0;
    FileIdentity id;
    OpenFault fault = OpenFault::None;
    const File f = open_regular_file(path, OpenFor::Reading, id, fault);
    if (!f) {
        why = fault == OpenFault::NotRegular ? "not a file" : std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (id.size > MaxMessageFileSize) {
        why = "too large";
        return false;
    }
    out.resize(static_cast<size_t>(id.size));
    const bool whole = std::fread(out.data(), 1, out.size(), f.get()) == out.size();
    if (!whole && std::ferror(f.get())) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (!whole || std::fgetc(f.get()) != EOF) {
        why = "it changed while it was read";
        return false;
    }
    return true;
}

PairRead read_pair(const std::string& folder, std::vector<uint8_t>& table, std::vector<uint8_t>& data) {
    PairRead result;
    for (const char* name : {TableFileName, DataFileName}) {
        if (read_whole_message_file(path_in_folder(folder, name), name == TableFileName ? table : data, result.why))
            continue;
        result.ok = false;
        result.file = name;
        return result;
    }
    return result;
}
