// fuzz_script.cpp - libFuzzer target for reading a message script, the way
// `inktool import` reads one. The input is the script.
//
// No script may crash the reader, and a script it rejects must come with at
// least one error. A script it accepts is laid out into the two files,
// against a table made of the script's own records (ids in place, the
// offsets as import sets them); those files must be in the commit's layout,
// must export to a script that reads back without an error, and that
// script must import to the very same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "store/script.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void fail(const char* what, const ErrorList* errors = nullptr) {
    std::fprintf(stderr, "script invariant broken: %s\n", what);
    if (errors)
        for (const ScriptError& e : errors->errors)
            std::fprintf(stderr, "  %u:%u: %s\n", e.at.line, e.at.column, e.message.c_str());
    std::abort();
}

// The table an import of this script would find: one record per block, with
// the block's id; everything else import sets or keeps.
Bytes table_for(const MessageSet& set) {
    Bytes table;
    for (const ScriptRecord& r : set.records)
        table.insert(table.end(), {uint8_t(r.id >> 8), uint8_t(r.id), 0x00, 0x00, 0x08, 0x00, 0x00, 0x00});
    return table;
}

}  // namespace

// The whole check of one input; the test replay calls it directly.
inline int run_script_input(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    MessageSet set;
    ErrorList errors;
    if (!parse_script(script, set, errors)) {
        if (errors.empty()) fail("a script was rejected without an error");
        return 0;
    }
    if (!errors.empty()) fail("a script was accepted with errors", &errors);

    const Bytes old_table = table_for(set);
    if (!match_script_to_table(set, old_table, errors)) fail("a script does not match a table made from it", &errors);
    Bytes table, message_data;
    if (!lay_out_message_set(set, old_table, table, message_data).empty()) return 0;  // beyond 24-bit offsets

    std::vector<LayoutNote> notes;
    const MessageSet read_back = read_message_set(table, message_data, &notes);
    if (!notes.empty()) fail(("import wrote a set out of the commit's layout: " + notes[0].what).c_str());
    if (count_changed_messages(table, message_data, set) != 0) fail("the files do not hold the script's messages");
    // Records outside the data or sharing an offset are kept as they are,
    // and check names them; every other record must come out clean.
    bool kept_as_is = false;
    for (const ScriptRecord& r : set.records) kept_as_is |= !r.has_message;
    if (!kept_as_is && !check_message_set(table, message_data).empty()) fail("import wrote files that check finds broken");

    const std::string again = write_script(read_back);
    MessageSet second;
    ErrorList second_errors;
    if (!parse_script(again, second, second_errors) || !match_script_to_table(second, table, second_errors))
        fail("an exported script does not read back", &second_errors);
    Bytes table2, data2;
    if (!lay_out_message_set(second, table, table2, data2).empty()) fail("an exported script cannot be laid out");
    if (table2 != table || data2 != message_data) fail("export then import changed the files");
    return 0;
}

#ifndef FUZZ_SCRIPT_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return run_script_input(data, size); }
#endif
