// fuzz_xliff.cpp - libFuzzer target for xliff-import's reading: the XLIFF
// reader (expat under it) and the import of the units it hands over.
//
// The input is a document. Checked: a document with errors hands over no
// unit; units have an id, stand on lines in the document's order, and the
// lines of a target's text are in order and within it; an import that
// succeeds changes only records it applied, and every text it stored
// renders to a notation that parses back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inktool/xliff_messages.h"
#include "store/script.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "XLIFF import invariant broken: %s\n", what);
    std::abort();
}

MessageSet small_set() {
    MessageSet set;
    for (uint32_t k = 0; k < 4; ++k) {
        ScriptRecord r;
        r.index = k;
        r.id = static_cast<uint16_t>(k < 3 ? 0x1000 + k : 0x1002);   // the last two share an id
        r.header[2] = k % 2 == 0 ? 0xFE : 0x01;
        r.text = {'H', 'i'};
        set.records.push_back(r);
    }
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    uint32_t lines = 1;
    for (char c : doc) lines += c == '\n' || c == '\r';
    const XliffRead read = read_xliff(doc);
    if (!read.errors.empty()) {
        if (!read.entries.empty()) fail("a document with errors handed over units");
        return 0;
    }
    uint32_t previous = 0;
    for (const PoInput& e : read.entries) {
        if (!e.has_context || e.context.empty()) fail("a unit without id");
        if (e.line < previous || e.line > lines) fail("units out of order or past the document");
        previous = e.line;
        size_t offset = 0;
        for (const PoStringLine& l : e.translation_lines) {
            if (l.line < e.line || l.line > lines || l.offset < offset || l.offset > e.translation.size())
                fail("target lines out of order");
            offset = l.offset;
        }
    }

    MessageSet set = small_set();
    const MessageSet before = set;
    PoImportCounts counts;
    std::vector<PoDiagnostic> diagnostics;
    PoImportOptions options;
    options.unmatched_is_error = true;
    const bool ok = apply_po_entries(read.entries, set, counts, diagnostics, options);
    uint32_t changed = 0;
    for (size_t k = 0; k < set.records.size(); ++k) changed += set.records[k].text != before.records[k].text;
    if (!ok) {
        if (changed != 0) fail("a failed import changed the set");
        return 0;
    }
    if (changed > counts.applied) fail("more records changed than units applied");
    for (const ScriptRecord& r : set.records) {
        std::vector<uint8_t> back;
        ErrorList errors;
        if (!parse_text_notation(text_notation(r.text), back, errors) || back != r.text)
            fail("a stored text does not come back from its notation");
    }
    return 0;
}
