// xliff_commands.cpp - xliff-export and xliff-import: the message set as
// an XLIFF 1.2 file for translation platforms. The units are made and
// applied by po-export's and po-import's own entries logic
// (po_messages.h), so the two formats carry the same texts and an import
// runs the same checks; only the file differs (xliff_messages.h).
//
// Index
//   [SECTION] Usage
//   [SECTION] xliff-export
//   [SECTION] xliff-import
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "inktool.h"
#include "po_messages.h"
#include "store/script.h"
#include "xliff_commands.h"
#include "xliff_messages.h"

#ifndef INKWRIGHT_VERSION
// Builds that do not define the version still compile; make_xliff then writes "unknown" as the
// header's tool-version.
#define INKWRIGHT_VERSION "unknown"
#endif

//-----------------------------------------------------------------------------
// [SECTION] Usage
//-----------------------------------------------------------------------------

static const char XliffExportUsage[] =
    "usage: inktool xliff-export [-o FILE] [--dir DIR] [--source DIR]\n"
    "Writes an XLIFF 1.2 file of the messages in DIR to standard output, or to\n"
    "FILE (replaced only once it is written whole): one trans-unit per message\n"
    "with text, id and resname its message id, source its text in the script\n"
    "notation, maxwidth the room of a line in pixels (size-unit \"pixel\") and\n"
    "weblate-flags with that size, the font and the message's tags. With\n"
    "--source DIR, the original set: source from there, target (state\n"
    "\"translated\") from DIR where the texts differ. Each unit carries its\n"
    "message's base (<note from=\"inkwright-base\">1A2B3C4D</note>), the message\n"
    "in DIR as exported, for xliff-import to see what changed since.\n";
static const char XliffImportUsage[] =
    "usage: inktool xliff-import FILE [--dir DIR] [--strict] [--fold] [--force]\n"
    "Replaces the text of every message in DIR whose trans-unit in the XLIFF\n"
    "file FILE has a target marked translated (state translated, final or\n"
    "signed-off, or approved=\"yes\"); writes mm_table and mm_message_data_static,\n"
    "both or neither. Every fault is reported as FILE:LINE: message, and then\n"
    "nothing is written: a file that is not XLIFF 1.2, a unit twice, an id the\n"
    "set lacks, a target with an unknown or unbalanced tag. A line wider than\n"
    "its box, or past the four lines a box shows, is a warning; with --strict\n"
    "it is an error. --fold as for po-import. A folder open in Inkwright is\n"
    "refused unless --force is given.\n"
    "A translation that would replace a message changed in DIR since the file\n"
    "was exported (its unit's inkwright-base note no longer matches) is a\n"
    "warning at its target's line; with --strict an error. A file without\n"
    "those notes imports without that check.\n";

// Warnings and notes printed before the rest are only counted.
constexpr size_t MaxXliffRemarksShown = 50;

//-----------------------------------------------------------------------------
// [SECTION] xliff-export
//-----------------------------------------------------------------------------

static int read_xliff_set(const std::string& dir, MessageFiles& files, MessageSet& set) {
    // A folder whose files cannot be read gives ExitFiles, while one that reads but holds no
    // record gives ExitProblems, so a script can tell the two apart. `set` is filled only when
    // both checks pass.
    if (!read_message_files(dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;
    set = read_message_set(files.table, files.data, nullptr);
    return ExitOk;
}

// Reads DIR (and the --source set after it), pairs their records into po-export's entries, renders
// them as one XLIFF document, writes it, then reports the unit count on standard error so that
// standard output holds only the document when no -o is given.
int command_xliff_export(int argc, char** argv) {
    Arguments a;
    // Zero operands are allowed: any file name is refused with the given line. A result other than
    // GoOn is already the exit code, for --help or a usage error.
    const int done = read_command_line(argc, argv, TakesDir | TakesOutput | TakesSource, XliffExportUsage, 0,
                                       "xliff-export takes no file name (use -o FILE)", a);
    if (done != GoOn) return done;

    MessageFiles files, source_files;
    MessageSet set, source_set;
    const bool with_source = !a.source.empty();
    int status = read_xliff_set(a.dir, files, set);
    // The source set is read only when DIR read cleanly, so the first failure's status is the one
    // returned.
    if (status == ExitOk && with_source) status = read_xliff_set(a.source, source_files, source_set);
    if (status != ExitOk) return status;

    std::vector<PoEntry> entries;
    // With --source, the original set supplies each entry's source and DIR supplies the
    // translation. A non-empty reason means the two folders' records do not pair up, and then
    // nothing is written.
    const std::string why =
        with_source ? make_po_entries(source_set, &set, entries) : make_po_entries(set, nullptr, entries);
    if (!why.empty()) {
        std::fprintf(stderr, "inktool: %s and %s are not the same message set: %s\n", a.source.c_str(), a.dir.c_str(),
                     why.c_str());
        return ExitProblems;
    }
    // The units' room and notes come from the set the sources come from.
    const std::string document = make_xliff(with_source ? source_set : set, entries, INKWRIGHT_VERSION);
    // An empty output name writes to standard output. Otherwise the file is replaced only once it
    // is whole.
    if (!write_output(a.output, {nullptr, document})) return ExitFiles;

    size_t translated = 0;
    // Only entries whose text differs from the source carry a translation. For example, 300 units
    // with 12 changed texts print "300 units, 12 of them translated".
    for (const PoEntry& e : entries) translated += !e.translation.empty();
    std::fprintf(stderr, "inktool: %zu units", entries.size());
    if (with_source) std::fprintf(stderr, ", %zu of them translated", translated);
    std::fputc('\n', stderr);
    return ExitOk;
}

//-----------------------------------------------------------------------------
// [SECTION] xliff-import
//-----------------------------------------------------------------------------

// Errors all; warnings and notes up to a limit, then their number.
static void print_xliff_diagnostics(const std::string& path, const std::vector<PoDiagnostic>& diagnostics) {
    // Errors are never counted or dropped. Because of the `&&` short-circuit, `remarks` rises only
    // for warnings and notes, so with 70 warnings the first 50 print and the last line says "20
    // more".
    size_t remarks = 0;
    for (const PoDiagnostic& d : diagnostics) {
        if (d.severity != PoError && ++remarks > MaxXliffRemarksShown) continue;
        // A line of 0 means the fault has no place in the file, such as a parser that could not be
        // created, so only the path is printed.
        const std::string place = d.line == 0 ? path : path + ":" + std::to_string(d.line);
        const char* kind = d.severity == PoError ? "" : d.severity == PoWarning ? "warning: " : "note: ";
        std::fprintf(stderr, "%s: %s%s\n", place.c_str(), kind, d.text.c_str());
    }
    if (remarks > MaxXliffRemarksShown)
        std::fprintf(stderr, "%s: %zu more warnings and notes\n", path.c_str(), remarks - MaxXliffRemarksShown);
}

// The order is: command line, folder check, reading the XLIFF file and the message files, parsing,
// applying the entries, laying out the new files, and saving. Any fault before the save returns
// with nothing written.
int command_xliff_import(int argc, char** argv) {
    Arguments a;
    const char* operand_fault = "xliff-import takes one XLIFF file (not standard input)";
    const int done = read_command_line(argc, argv, TakesDir | TakesStrict | TakesFold | TakesForce, XliffImportUsage,
                                       1, operand_fault, a);
    if (done != GoOn) return done;
    // A folder open in Inkwright is refused before anything is read, unless --force is given.
    if (!folder_free_for_writing(a.dir, a.force)) return ExitFiles;
    const std::string& path = a.operands[0];
    // The operand parser accepts "-", so standard input is refused here with the same usage line.
    if (path == "-") return usage_error(operand_fault, XliffImportUsage);

    Bytes document;
    std::string why;
    if (!read_file(path, document, why)) {
        std::fprintf(stderr, "inktool: cannot read %s: %s\n", path.c_str(), why.c_str());
        return ExitFiles;
    }
    MessageFiles files;
    // The message files are read before parsing, so a bad folder is reported ahead of faults in
    // the XLIFF file.
    if (!read_message_files(a.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;

    XliffRead read = read_xliff({reinterpret_cast<const char*>(document.data()), document.size()});
    Bytes().swap(document);   // the entries hold what is needed of it
    // Each parse fault stops the parser, so this list holds one error at most, and the entries
    // have already been cleared.
    if (!read.errors.empty()) {
        print_xliff_diagnostics(path, read.errors);
        std::fprintf(stderr, "inktool: nothing was written\n");
        return ExitProblems;
    }

    MessageSet set = read_message_set(files.table, files.data, nullptr);
    PoImportCounts counts;
    std::vector<PoDiagnostic> diagnostics;
    PoImportOptions options;
    options.strict = a.strict;
    options.fold = a.fold;
    // A unit whose id the set lacks is an error here rather than a note. The two strings word the
    // shared po-import messages for units and ids instead of fuzzy entries and contexts.
    options.unmatched_is_error = true;
    options.fuzzy_note = "its target is not marked translated; skipped";
    options.context_word = "the unit's id";
    const bool ok = apply_po_entries(read.entries, set, counts, diagnostics, options);
    // Diagnostics print whether or not the import succeeded, so warnings still show on a
    // successful import.
    print_xliff_diagnostics(path, diagnostics);
    Bytes table, data;
    if (ok) {
        // Layout can still refuse a set that passed every check. `why` is reused, so it is empty
        // only when layout succeeded.
        why = lay_out_message_set(set, files.table, table, data);
        if (!why.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
    }
    if (!ok || !why.empty()) {
        std::fprintf(stderr, "inktool: nothing was written\n");
        return ExitProblems;
    }

    ImportedSet saved;
    // Per the usage text, both files are written or neither is. `saved` reports how many messages
    // changed, the new data size, and whether the files came out identical.
    if (!save_imported_set(files, set, table, data, saved)) return ExitFiles;
    // The summary goes to standard output, because it is the command's result. The summary helpers
    // append their parts to the line.
    std::printf("imported %s: %u of %zu messages changed (%u translations; skipped: %u untranslated, %u not marked "
                "translated); data %zu bytes before, %zu after%s%s%s%s\n",
                path.c_str(), saved.changed, set.records.size(), counts.applied, counts.untranslated, counts.fuzzy,
                files.data.size(), saved.new_size, unfit_summary(counts.unfit).c_str(),
                folded_summary(counts.folded).c_str(), changed_since_summary(counts.changed_since).c_str(), saved.same ? "; the files are unchanged" : "");
    return ExitOk;
}
