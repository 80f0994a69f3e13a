// fuzz_po.cpp - libFuzzer target for what po-import reads itself, beside
// gettext's library: the scan of a PO file's lines for places, and the
// import of entries into a message set.
//
// The input is a PO file's text. Each entry the scan finds becomes an entry
// for the import with its scanned translation as msgstr, named by the ids
// of a small set in turn (entries past the set's records name an id it
// lacks). Checked: the places are in order and within the file and the
// translation; an import that succeeds changes only the records it
// applied, and every text it stored renders to a notation that parses back
// to the same bytes and ends where the editor looks for its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inktool/po_messages.h"
#include "store/script.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "PO import invariant broken: %s\n", what);
    std::abort();
}

constexpr uint32_t SetRecords = 6;

MessageSet small_set() {
    MessageSet set;
    for (uint32_t k = 0; k < SetRecords; ++k) {
        ScriptRecord r;
        r.index = k;
        r.id = static_cast<uint16_t>(k < 4 ? 0x1000 + k : 0x2000);   // the last two share an id
        r.header[2] = k % 2 == 0 ? 0xFE : 0x01;
        r.text = {'H', 'i'};
        set.records.push_back(r);
    }
    return set;
}

std::string context_for(uint32_t k) {
    char buf[24];
    if (k < 4) std::snprintf(buf, sizeof buf, "%04X", 0x1000 + k);
    else if (k < SetRecords) std::snprintf(buf, sizeof buf, "2000 [%u]", k);
    else std::snprintf(buf, sizeof buf, "%04X", 0x7000 + k);
    return buf;
}

uint32_t changed_texts(const MessageSet& before, const MessageSet& after) {
    uint32_t n = 0;
    for (size_t k = 0; k < before.records.size(); ++k) n += before.records[k].text != after.records[k].text;
    return n;
}

void check_places(const std::vector<PoLocation>& found, uint32_t lines_in_file) {
    uint32_t previous = 0;
    for (const PoLocation& p : found) {
        if (p.line <= previous || p.line > lines_in_file) fail("entries out of order or past the file");
        previous = p.line;
        size_t offset = 0;
        uint32_t line = p.line;
        for (const PoStringLine& l : p.translation_lines) {
            if (l.line < line || l.line > lines_in_file) fail("translation lines out of order");
            if (l.offset < offset || l.offset > p.translation.size()) fail("translation offsets out of order");
            line = l.line;
            offset = l.offset;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    uint32_t lines_in_file = 1;
    for (char c : file) lines_in_file += c == '\n';
    const std::vector<PoLocation> found = locate_po_entries(file);
    check_places(found, lines_in_file);

    std::vector<PoInput> entries;
    for (uint32_t k = 0; k < found.size(); ++k) {
        PoInput e;
        e.has_context = true;
        e.context = context_for(k);
        e.source = "Hi";
        e.translation = found[k].translation;
        e.fuzzy = k % 7 == 6;
        entries.push_back(std::move(e));
    }
    place_po_entries(entries, found);

    MessageSet set = small_set();
    const MessageSet before = set;
    PoImportCounts counts;
    std::vector<PoDiagnostic> diagnostics;
    const bool ok = apply_po_entries(entries, set, counts, diagnostics);
    if (!ok) {
        if (changed_texts(before, set) != 0) fail("a failed import changed the set");
        return 0;
    }
    if (changed_texts(before, set) > counts.applied) fail("more records changed than entries applied");
    for (const ScriptRecord& r : set.records) {
        std::vector<uint8_t> back;
        std::vector<SourcePosition> where;
        ErrorList errors;
        if (!parse_text_notation(text_notation(r.text), back, errors, {}, &where) || back != r.text)
            fail("a stored text does not come back from its notation");
        if (!check_text_end(r.text, where, errors)) fail("a stored text does not end where the editor looks");
    }
    return 0;
}
