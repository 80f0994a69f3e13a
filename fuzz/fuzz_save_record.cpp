// fuzz_save_record.cpp - libFuzzer target for the reader of the save record
// (".mm_save"), which every program that reads or writes the message files
// finishes before anything else, whatever lies in the folder by that name.
//
// Each input is used twice:
//   - as a file: it is read in a buffer of its own size (a read past its end
//     is caught by AddressSanitizer); a record that reads whole holds no
//     more entries than a commit makes, names that only a save makes (a
//     plain name in the folder, or an absolute path without ".", ".." or an
//     empty component, each temporary file its target's name with ".tmp-"
//     and 16 hex digits), and reads back the same once encoded again;
//   - as a record: byte 0 gives the state and the number of entries, the
//     rest is cut into their target names, sizes and hashes; the encoding
//     reads back whole with the same entries exactly when every target is
//     one a record may hold, and no shorter cut of it reads back at all
//     (a torn record is never taken for a committed one).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/durable.h"

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

// Written apart from the reader's own rules, from what a save makes.
bool whole_component(const std::string& c) {
    if (c.empty() || c == "." || c == "..") return false;
    for (const char ch : c)
        if (separator(ch) || ch == '\n' || ch == '\0') return false;
    return true;
}

bool name_a_save_makes(const std::string& name) {
    size_t root = 0;
    if (!name.empty() && separator(name[0])) root = 1;
    else if (name.size() > 2 && name[1] == ':' && separator(name[2])) root = 3;
    if (root == 0) return whole_component(name) && name.find(':') == std::string::npos;
    if (name.size() == root) return false;
    std::string part;
    for (size_t i = root; i <= name.size(); ++i) {
        if (i == name.size() || separator(name[i])) {
            if (!whole_component(part)) return false;
            part.clear();
        } else {
            part += name[i];
        }
    }
    return true;
}

bool temp_of(const std::string& temp, const std::string& target) {
    const std::string infix = ".tmp-";
    if (temp.size() != target.size() + infix.size() + 16 || temp.rfind(target + infix, 0) != 0) return false;
    for (size_t i = target.size() + infix.size(); i < temp.size(); ++i)
        if (!std::strchr("0123456789abcdefABCDEF", temp[i]) || temp[i] == '\0') return false;
    return true;
}

bool same(const SaveRecord& a, const SaveRecord& b) {
    if (a.state != b.state || a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const SaveRecordEntry &x = a.entries[i], &y = b.entries[i];
        if (x.target != y.target || x.temp != y.temp || x.size != y.size || x.hash != y.hash) return false;
    }
    return true;
}

bool parses(const std::string& text, SaveRecord& out) {
    // A buffer of the text's own size, so a read past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[text.size() ? text.size() : 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    return parse_save_record(copy.get(), text.size(), out);
}

uint64_t take64(const uint8_t* data, size_t size, size_t& at) {
    uint64_t v = 0;
    for (int i = 0; i < 8 && at < size; ++i) v = v << 8 | data[at++];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
        if (size) std::memcpy(file.get(), data, size);
        SaveRecord read;
        if (parse_save_record(file.get(), size, read)) {
            if (read.entries.size() > MaxCommitFiles) std::abort();
            for (const SaveRecordEntry& e : read.entries) {
                if (!name_a_save_makes(e.target) || !temp_of(e.temp, e.target)) std::abort();
            }
            SaveRecord again;
            if (!parses(encode_save_record(read), again) || !same(read, again)) std::abort();
        }
    }
    if (size == 0) return 0;

    SaveRecord made;
    made.state = data[0] & 1 ? SaveRecordState::Committed : SaveRecordState::Prepared;
    const size_t count = (data[0] >> 1) % (MaxCommitFiles + 1);
    size_t at = 1;
    bool allowed = true;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = at < size ? data[at++] % 48 : 0;
        const size_t take = length < size - at ? length : size - at;
        SaveRecordEntry e;
        e.target.assign(reinterpret_cast<const char*>(data + at), take);
        at += take;
        e.size = take64(data, size, at);
        e.hash = take64(data, size, at);
        char token[17];
        std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(e.hash ^ e.size));
        e.temp = e.target + ".tmp-" + token;
        allowed = allowed && save_record_target_allowed(e.target);
        if (save_record_target_allowed(e.target) != name_a_save_makes(e.target)) std::abort();
        made.entries.push_back(e);
    }
    const std::string text = encode_save_record(made);
    SaveRecord back;
    if (parses(text, back) != allowed) std::abort();
    if (allowed && !same(made, back)) std::abort();
    for (size_t cut = 0; cut < text.size(); cut += 1 + text.size() / 32) {
        if (parses(text.substr(0, cut), back)) std::abort();
    }
    return 0;
}
