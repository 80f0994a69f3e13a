// journal_session.h - sessions for the recovery journal's tests: a private
// working folder holding a message set, runs that start on it as the editor
// does, passes that change the message data and the table through the store's
// actions and end as the frame loop's do (reload step, then the journal), and
// what is on disk afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/edit_fixtures.h"
#include "store/journal.h"

namespace journal_session {

namespace fs = std::filesystem;
using fixture::Bytes;

struct Buffers {
    Bytes table, data;
    bool operator==(const Buffers&) const = default;
};

// Failures name the sizes and hashes, not 48 bytes of vector internals.
inline void PrintTo(const Buffers& b, std::ostream* os) {
    *os << "table of " << b.table.size() << " bytes (hash " << journal_hash(b.table.data(), b.table.size())
        << "), data of " << b.data.size() << " bytes (hash " << journal_hash(b.data.data(), b.data.size()) << ")";
}

inline Buffers buffers() { return {store.MessageTable, fixture::data_bytes()}; }

inline Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good()) << p;
}

inline void write_files(const Buffers& b) {
    ASSERT_NO_FATAL_FAILURE(write_file(TableFileName, b.table));
    ASSERT_NO_FATAL_FAILURE(write_file(DataFileName, b.data));
}

inline Buffers files_on_disk() { return {read_file(TableFileName), read_file(DataFileName)}; }

// Every name in the working folder with its bytes (folders and other
// non-files with none).
inline std::map<std::string, Bytes> folder() {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        out[name] = e.is_regular_file() && !e.is_symlink() ? read_file(e.path()) : Bytes();
    }
    return out;
}

// Names in the working folder that start with `prefix`.
inline std::vector<std::string> names_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

// A run starts as the editor's start-up does: the files, then the journal,
// then the first pass's reload of box 0.
inline void start_run() {
    journal_close();
    free_message_buffers();
    reset_edit_state();
    load_message_files();
    journal_start();
    refresh_current_entry();
    reload_step(true);
    finish_pass();
}

// The store's part of one pass of the frame loop around `action`.
template <typename Action>
void pass(Action action) {
    refresh_current_entry();
    action();
    refresh_current_entry();
    if (ed.reload) reload_step(false);
    journal_flush();
    finish_pass();
}

// The first text of the box edited and committed.
inline void commit_typed(uint8_t byte) {
    pass([byte] {
        ed.cursor = 0;
        type_byte(byte);
        request_commit();
    });
}

// One pass of a random user action: a commit, Add Box, Delete Box, a
// box_style nibble, a header field, or a move to another box or message.
inline void random_pass(std::mt19937& rng) {
    switch (fixture::rand_below(rng, 8)) {
    case 0:
    case 1:
        pass([&] {
            ed.cursor = fixture::rand_below(rng, edit_text_end() + 1);
            for (uint32_t i = fixture::rand_below(rng, 4); i-- > 0;) type_byte(fixture::text_byte(rng));
            if (fixture::rand_below(rng, 3) == 0) erase_before_cursor();
            request_commit();
        });
        break;
    case 2: pass([] { add_box(); }); break;
    case 3: pass([] { delete_box(); }); break;
    case 4: pass([&] { set_box_style(static_cast<uint8_t>(fixture::rand_below(rng, 16))); }); break;
    case 5:
        pass([&] {
            set_box_type(static_cast<uint8_t>(fixture::rand_below(rng, 16)));
            request_commit();
        });
        break;
    case 6: pass([] { go_next_box(); }); break;
    default: pass([] { go_next_message(); }); break;
    }
}

// A working folder of its own for each test; the store starts empty.
class JournalFolder : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        journal_close();
        free_message_buffers();
        store = MessageStore{};
    }
    void TearDown() override {
        journal_close();
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
        free_message_buffers();
        store = MessageStore{};
    }
    // A random message set of `messages` messages written into the folder.
    Buffers write_random_set(uint32_t seed, uint32_t messages = 6) {
        std::mt19937 rng(seed);
        const fixture::MessageSet set = fixture::random_set(rng, messages, 4, 20, true);
        const Buffers b{set.table, set.data};
        write_files(b);
        return b;
    }
    fs::path old_cwd_, dir_;
};

}  // namespace journal_session
