// fuzz_files.cpp - libFuzzer target for loading and saving the two message
// files: the input becomes a table file and a data file (or only one, or
// neither) in a private folder, the store loads them, the checks below run,
// the store saves, and what reached the disk is compared with what was read.
//
// Input layout:
//   byte 0      which files exist: 0-4 both, 5 only the table, 6 only the
//               data, 7 neither (the value is taken modulo 8)
//   bytes 1, 2  table file size (big-endian), cut to the bytes that follow
//   then        the table file's bytes, then the data file's bytes (the rest)
//
// The process moves once into a folder of its own (on a RAM disk when there
// is one, so the save's fsync costs little) and clears it after every input.
// Because of that move, relative paths on the command line (corpus folders,
// artifact prefix) are turned into absolute ones before libFuzzer reads them.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/store.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

enum FilesPresent { BothFiles, TableOnly, DataOnly, NoFiles };

fs::path work_dir;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "message files invariant broken: %s\n", what);
    std::abort();
}

Bytes read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) fail("a file that should exist cannot be read");
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const char* name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write the input's file (is the work folder full?)");
}

// Every file of the work folder with its bytes: proves what a step wrote.
std::map<std::string, Bytes> folder_contents() {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        files[name] = read_file(name.c_str());
    }
    return files;
}

void clear_folder() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
}

void remove_work_dir() {
    std::error_code ec;
    if (!work_dir.empty()) fs::remove_all(work_dir, ec);
}

// The buffers agree with each other whatever was loaded.
void check_buffers() {
    if (store.data_length > store.data_capacity) fail("data_length past data_capacity");
    if (store.MessageData.size() != store.data_capacity) fail("MessageData size differs from data_capacity");
    if (store.data_scratch.size() != store.data_capacity) fail("data_scratch size differs from data_capacity");
    if (store.MessageTable.size() != store.table_size) fail("MessageTable size differs from table_size");
    for (uint32_t i = store.data_length; i < store.data_capacity; ++i)
        if (store.MessageData[i] != 0) fail("MessageData not zero after the data");
}

bool store_holds(const Bytes& table, const Bytes& data) {
    return store.MessageTable == table && store.data_length == data.size() &&
           std::equal(data.begin(), data.end(), store.MessageData.begin()) &&
           store.data_capacity == static_cast<uint32_t>(data.size() * 3 / 2);
}

// Makes a relative path absolute against the folder the fuzzer started in.
char* absolute_copy(const char* prefix, const char* path) {
    const std::string full = std::string(prefix) + (fs::current_path() / path).string();
    return strdup(full.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // libFuzzer writes new corpus entries and crash inputs relative to the
    // folder it was started in; after the move below those paths would land
    // in the work folder and be cleared with it.
    // Never freed: libFuzzer keeps using the arguments until the process ends.
    static auto& args = *new std::vector<char*>;
    bool has_artifact_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        char* a = (*argv)[i];
        if (i > 0 && a[0] != '-' && a[0] != '/') {
            a = absolute_copy("", a);  // a corpus folder or an input file
        } else {
            for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
                const size_t n = std::strlen(flag);
                if (std::strncmp(a, flag, n) != 0) continue;
                has_artifact_prefix |= flag[1] == 'a';
                if (a[n] != '/') a = absolute_copy(flag, a + n);
            }
        }
        args.push_back(a);
    }
    if (!has_artifact_prefix) args.push_back(absolute_copy("-artifact_prefix=", "./"));
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();

    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "inkwright-fuzz-files-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fail("cannot create the work folder");
    work_dir = tmpl;
    fs::current_path(work_dir);
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 3) return 0;
    const int mode = input[0] % 8;
    const auto present = mode <= 4 ? BothFiles : static_cast<FilesPresent>(mode - 4);
    const size_t table_size = std::min<size_t>(size_t(input[1]) << 8 | input[2], size - 3);
    const Bytes table(input + 3, input + 3 + table_size);
    const Bytes data(input + 3 + table_size, input + size);

    clear_folder();
    if (present == BothFiles || present == TableOnly) write_file(TableFileName, table);
    if (present == BothFiles || present == DataOnly) write_file(DataFileName, data);
    const auto before = folder_contents();

    free_message_buffers();
    store = MessageStore{};
    load_message_files();
    check_buffers();

    const Bytes default_table = default_table_bytes();
    const Bytes default_data = default_data_bytes();
    const bool usable = present == BothFiles && table.size() >= TableRecordSize;
    if (usable) {
        // The files are taken whole, stray table bytes after the last
        // record included, whatever their content says.
        if (!store.save_enabled || store.created_by_default) fail("usable files not taken for saving");
        if (!store_holds(table, data)) fail("the store does not hold the files' bytes");
        if (folder_contents() != before) fail("loading changed the files");
    } else if (present == NoFiles) {
        if (!store.created_by_default || !store.save_enabled) fail("missing files not created with defaults");
        if (!store_holds(default_table, default_data)) fail("created files not loaded as defaults");
        const auto created = folder_contents();
        if (created.size() != 2 || created.at(TableFileName) != default_table ||
            created.at(DataFileName) != default_data)
            fail("default files not created byte for byte");
    } else {
        // One file alone or a table without a whole record: the run goes on
        // in memory and the files that are there are not the run's to touch.
        if (store.save_enabled || store.created_by_default) fail("unusable files taken for saving");
        if (!store_holds(default_table, default_data)) fail("unusable files not replaced by the defaults");
        if (folder_contents() != before) fail("loading changed unusable files");
    }

    // Quit without edits: the files come back exactly as they were read, or,
    // when the run was on defaults in memory, nothing is written at all.
    if (!save_message_files().ok) fail("save failed in a writable folder");
    const auto saved = folder_contents();
    if (usable) {
        if (saved != before) fail("saved files differ from the loaded ones (or a temporary file stayed)");
    } else if (present == NoFiles) {
        if (saved.size() != 2 || saved.at(TableFileName) != default_table || saved.at(DataFileName) != default_data)
            fail("default files not saved back byte for byte");
    } else if (saved != before) {
        fail("a save of defaults in memory wrote to disk");
    }

    remove_default_files();
    const auto after_exit = folder_contents();
    if (present == NoFiles ? !after_exit.empty() : after_exit != before) fail("the exit left the folder changed");
    return 0;
}
