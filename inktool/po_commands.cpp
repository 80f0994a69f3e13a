// po_commands.cpp - po-export and po-import: the message set as a gettext
// PO file, read and written by gettext's own library (libgettextpo), so that
// what a translator's PO editor writes is read by the same code as msgfmt's.
//
// The library does not say on which line of the file an entry stands; the
// places come from a separate light scan of the lines (locate_po_entries),
// trusted only where it agrees with what the library read.
//
// Index
//   [SECTION] Usage
//   [SECTION] The library's reports
//   [SECTION] Writing a PO file
//   [SECTION] Reading a PO file
//   [SECTION] po-export
//   [SECTION] po-import
#include <gettext-po.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inktool.h"
#include "os/os.h"
#include "po_commands.h"
#include "po_messages.h"
#include "rom_commands.h"
#include "preview_names.h"
#include "store/script.h"

#ifndef INKWRIGHT_VERSION
#define INKWRIGHT_VERSION "unknown"
#endif

//-----------------------------------------------------------------------------
// [SECTION] Usage
//-----------------------------------------------------------------------------

static const char PoExportUsage[] =
    "usage: inktool po-export [-o FILE] [--dir DIR] [--source DIR] [--previews OUTDIR] [--force]\n"
    "Writes a gettext PO file of the messages in DIR to standard output, or to\n"
    "FILE (an existing one replaced only with --force, once the new one is\n"
    "written whole). With --source DIR, the\n"
    "original set: msgid from there, msgstr from DIR where the texts differ.\n"
    "With --previews OUTDIR (where inktool preview wrote DIR's images), each\n"
    "entry's comment names its images found there (#. preview: 0003-1.png).\n"
    "Each entry's comment carries its message's base (#. base: 1A2B3C4D), the\n"
    "message in DIR as exported, for po-import to see what changed since.\n";
static const char PoImportUsage[] =
    "usage: inktool po-import FILE [--dir DIR] [--rom ROM] [--strict] [--fold] [--force]\n"
    "Replaces the text of every message in DIR whose entry in the PO file FILE\n"
    "has a translation that is neither empty nor fuzzy; writes mm_table and\n"
    "mm_message_data_static, both or neither. A line wider than its box, or\n"
    "past the four lines a box shows, is a warning; with --strict it is an\n"
    "error and nothing is written. --fold turns ’ ‘ “ ” … – — and the no-break\n"
    "space into ' \" ... - and a blank. With --rom, then reports the room the\n"
    "new set has in ROM, as check --rom does (ROM is not written). A folder\n"
    "open in Inkwright is refused unless --force is given.\n"
    "A translation that would replace a message changed in DIR since the file\n"
    "was exported (its #. base: comment no longer matches) is a warning at its\n"
    "line; with --strict an error. As msgfmt -c, a msgstr that does not begin\n"
    "and end with a newline where its msgid does (or the reverse) is an error.\n";


//-----------------------------------------------------------------------------
// [SECTION] The library's reports
//-----------------------------------------------------------------------------
// libgettextpo reports through a handler; a fatal report must not return,
// so the handler jumps back to the call that was running. Only C frames of
// the library lie between, and the handler jumps only once every object of
// its own is gone.

struct LibraryReports {
    std::vector<std::string> lines;   // in the order they came, as printed: up to MaxListedOfAKind of each kind
    std::array<size_t, 2> kept{};     // lines kept of errors [0] and warnings [1]
    std::array<size_t, 2> held{};     // and not kept
    uint32_t errors = 0;
    std::jmp_buf fatal;
    // A file read from a copy is named as the user named it.
    std::string copy_name, shown_name;
};
static LibraryReports reports;

// "FILE:LINE: " where the library names a place ("" where it does not).
static std::string place_text(const char* file, size_t line) {
    if (!file) return {};
    std::string s = !reports.copy_name.empty() && reports.copy_name == file ? reports.shown_name : file;
    if (line != static_cast<size_t>(-1) && line != 0) s += ":" + std::to_string(line);
    return s + ": ";
}

static std::string report_text(int severity, po_message_t message, const char* file, size_t line, const char* text) {
    std::string s = place_text(file, line);
    if (severity == PO_SEVERITY_WARNING) s += "warning: ";
    s += text ? text : "";
    while (!s.empty() && s.back() == '\n') s.pop_back();
    const char* context = message ? po_message_msgctxt(message) : nullptr;
    if (context) s += " (msgctxt \"" + quoted_input(context) + "\")";
    return s;
}

// A file of 200,000 duplicate entries has as many reports: the first of
// each kind are kept, the rest counted.
static void keep_report(int severity, std::string text) {
    const size_t kind = severity == PO_SEVERITY_WARNING ? 1 : 0;
    if (reports.kept[kind] < MaxListedOfAKind) {
        reports.lines.push_back(std::move(text));
        reports.kept[kind] += 1;
    } else {
        reports.held[kind] += 1;
    }
    if (severity != PO_SEVERITY_WARNING) reports.errors += 1;
}

static void library_error(int severity, po_message_t message, const char* file, size_t line, size_t, int,
                          const char* text) {
    keep_report(severity, report_text(severity, message, file, line, text));
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(reports.fatal, 1);
}

// Two places, such as a duplicate and its first definition: the second is
// only added where the library knows it.
static void library_error2(int severity, po_message_t message1, const char* file1, size_t line1, size_t, int,
                           const char* text1, po_message_t message2, const char* file2, size_t line2, size_t, int,
                           const char* text2) {
    {
        std::string s = report_text(severity, message1, file1, line1, text1);
        if (file2 && line2 != 0 && line2 != static_cast<size_t>(-1))
            s += "\n" + report_text(severity, message2, file2, line2, text2);
        keep_report(severity, std::move(s));
    }
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(reports.fatal, 1);
}

static const po_xerror_handler LibraryHandler = {library_error, library_error2};

// gettext's library keeps a few bytes of every file it reads, out of reach
// of po_file_free. A leak check (the sanitizer build) is told so, of that
// library alone, and keeps quiet about it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INKTOOL_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(INKTOOL_LEAK_CHECK)
extern "C" const char* __lsan_default_suppressions() { return "leak:libgettextpo.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

// The library's read and write, returning when a fatal report jumps back.
// Nothing here lives across the jump but the arguments.
static po_file_t library_read(const char* path) {
    if (setjmp(reports.fatal) != 0) return nullptr;
    return po_file_read(path, &LibraryHandler);
}

static void library_write(po_file_t file, const char* path) {
    if (setjmp(reports.fatal) != 0) return;
    po_file_write(file, path, &LibraryHandler);
}

// `where` begins the line that counts what was held back: the file read.
static void print_library_reports(const std::string& where = "inktool") {
    for (const std::string& line : reports.lines) std::fprintf(stderr, "%s\n", line.c_str());
    for (size_t kind = 0; kind < 2; ++kind) {
        ListedLines list{reports.kept[kind], reports.kept[kind] + reports.held[kind]};
        end_list(list, where, kind == 0 ? "errors" : "warnings");
    }
    reports.lines.clear();
    reports.kept = {};
    reports.held = {};
}

struct PoFileFree {
    void operator()(po_file_t f) const { po_file_free(f); }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, PoFileFree>;

//-----------------------------------------------------------------------------
// [SECTION] Writing a PO file
//-----------------------------------------------------------------------------

// The header of every exported file: the project, UTF-8, and the fields a
// PO editor fills in (left empty, so that no placeholder is taken for a value).
static std::string header_fields() {
    std::string h;
    h += "Project-Id-Version: " + std::string(PoProjectName) + "\n";
    h += "PO-Revision-Date: \n";
    h += "Last-Translator: \n";
    h += "Language-Team: \n";
    h += "Language: \n";
    h += "MIME-Version: 1.0\n";
    h += "Content-Type: text/plain; charset=UTF-8\n";
    h += "Content-Transfer-Encoding: 8bit\n";
    h += "X-Generator: inktool " INKWRIGHT_VERSION "\n";
    return h;
}

static const char HeaderComment[] =
    "Message texts of Inkwright's message files, for translation.\n"
    "msgctxt is the message id (with \" [N]\" for record N where records share an id).\n"
    "The texts use the notation of inktool's scripts: a line break is a new line\n"
    "in the box, {tags} stand for colours, box ends, sounds and other codes, and\n"
    "{{ and }} for braces. Keep the tags; see docs/script-format.md.\n";

static po_file_t build_po_file(const std::vector<PoEntry>& entries) {
    po_file_t file = po_file_create();
    po_message_iterator_t it = po_message_iterator(file, nullptr);
    po_message_t header = po_message_create();
    po_message_set_msgid(header, "");
    po_message_set_msgstr(header, header_fields().c_str());
    po_message_set_comments(header, HeaderComment);
    po_message_insert(it, header);
    for (const PoEntry& e : entries) {
        po_message_t m = po_message_create();
        po_message_set_msgctxt(m, e.context.c_str());
        po_message_set_msgid(m, e.source.c_str());
        po_message_set_msgstr(m, e.translation.c_str());
        po_message_set_extracted_comments(m, (e.comments + po_base_comment(e.base)).c_str());
        po_message_insert(it, m);
    }
    po_message_iterator_free(it);
    return file;
}

// Whether a file the library wrote holds the header and every entry whole.
// Its reports on reading it back are its own business, not the user's.
static bool holds_entries(const std::string& path, const std::vector<PoEntry>& entries) {
    const uint32_t errors_before = reports.errors;
    PoFile back(library_read(path.c_str()));
    bool same = back && reports.errors == errors_before;
    reports.lines.clear();
    reports.errors = errors_before;
    if (!same) return false;
    po_message_iterator_t it = po_message_iterator(back.get(), nullptr);
    po_message_t m = po_next_message(it);
    same = m && *po_message_msgid(m) == '\0' && header_fields() == po_message_msgstr(m);
    for (size_t k = 0; same && k < entries.size(); ++k) {
        m = po_next_message(it);
        const char* context = m ? po_message_msgctxt(m) : nullptr;
        same = context && entries[k].context == context && entries[k].source == po_message_msgid(m) &&
               entries[k].translation == po_message_msgstr(m);
    }
    same = same && po_next_message(it) == nullptr;
    po_message_iterator_free(it);
    return same;
}

// The library writes to a file of its own choosing only, and a write that
// fails there (a full disk, a size limit) goes unreported: so it writes to
// a temporary file, which is read back and compared with the entries, and
// inktool's own output writes it on (atomically to a file, or to standard
// output) with every error checked.
static bool write_po_file(const std::vector<PoEntry>& entries, const std::string& path) {
    std::error_code ec;
    std::string temp = (fs::temp_directory_path(ec) / "inktool-po-XXXXXX").string();
    const int fd = ec ? -1 : create_unique_file(temp);
    if (fd < 0) {
        std::fprintf(stderr, "inktool: cannot make a temporary file: %s\n",
                     ec ? ec.message().c_str() : std::strerror(errno));
        return false;
    }
    close_descriptor(fd);
    PoFile file(build_po_file(entries));
    library_write(file.get(), temp.c_str());
    print_library_reports();
    Bytes bytes;
    std::string why;
    bool ok = reports.errors == 0;
    if (ok && !holds_entries(temp, entries)) {
        std::fprintf(stderr, "inktool: gettext's library could not write the PO file whole to %s (is the disk full?)\n",
                     temp.c_str());
        ok = false;
    }
    if (ok && !read_file(temp, bytes, why)) {
        std::fprintf(stderr, "inktool: cannot read back %s: %s\n", temp.c_str(), why.c_str());
        ok = false;
    }
    remove_name(temp);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ok && write_output(path, {nullptr, text});
}

//-----------------------------------------------------------------------------
// [SECTION] Reading a PO file
//-----------------------------------------------------------------------------

// The charset that the header's Content-Type names ("" when none).
static std::string header_charset(po_file_t file) {
    const char* header = po_file_domain_header(file, nullptr);
    if (!header) return {};
    std::unique_ptr<char, decltype(&std::free)> type(po_header_field(header, "Content-Type"), &std::free);
    if (!type) return {};
    const std::string_view t = type.get();
    const size_t at = t.find("charset=");
    if (at == std::string_view::npos) return {};
    std::string_view cs = t.substr(at + 8);
    const size_t end = cs.find_first_of("; \t");
    return std::string(cs.substr(0, end));
}

static bool is_utf8_charset(std::string cs) {
    for (char& c : cs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A template's placeholder and plain ASCII read the same as UTF-8.
    return cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "ascii" || cs == "us-ascii" || cs == "charset";
}

// A UTF-8 byte-order mark, which some editors put before the first line.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The library reads files by name only, and takes a byte-order mark for a
// syntax error: a file that starts with one is read from a copy without it,
// which the reports name as the file itself. So is a file whose name goes
// beyond ASCII: on Windows the library opens names in the local code page,
// where such a UTF-8 name is not found; the copy's name is plain.
static po_file_t read_po_file(const std::string& path, std::string_view bytes) {
    const bool plain_name = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    const bool marked = bytes.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark;
    if (!marked && plain_name) return library_read(path.c_str());
    if (marked) bytes.remove_prefix(Utf8ByteOrderMark.size());
    std::error_code ec;
    std::string copy = (fs::temp_directory_path(ec) / "inktool-po-XXXXXX").string();
    const int fd = ec ? -1 : create_unique_file(copy);
    if (fd < 0) {
        std::fprintf(stderr, "inktool: cannot make a temporary file: %s\n",
                     ec ? ec.message().c_str() : std::strerror(errno));
        return nullptr;
    }
    const bool written = write_all(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const bool whole = close_descriptor(fd) == 0 && written;
    po_file_t file = nullptr;
    if (whole) {
        reports.copy_name = copy;
        reports.shown_name = path;
        file = library_read(copy.c_str());
        reports.copy_name.clear();
    } else {
        std::fprintf(stderr, "inktool: cannot write the temporary file %s: %s\n", copy.c_str(), std::strerror(errno));
    }
    remove_name(copy);
    return file;
}

// Reads every entry that is not obsolete, with its places. Prints what went
// wrong and returns false when the library found errors.
static bool read_po_entries(const std::string& path, std::string_view bytes, std::vector<PoInput>& entries) {
    PoFile file(read_po_file(path, bytes));
    if (bytes.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark) bytes.remove_prefix(Utf8ByteOrderMark.size());
    const bool read_whole = file && reports.errors == 0;
    if (!file && reports.errors == 0) reports.lines.push_back("inktool: cannot read " + path);
    print_library_reports(path);
    if (!read_whole) return false;
    const std::string charset = header_charset(file.get());
    if (!is_utf8_charset(charset)) {
        std::fprintf(stderr,
                     "%s: the file's charset is %s; inktool reads UTF-8 PO files "
                     "(msgconv --to-code=UTF-8 converts it)\n",
                     path.c_str(), quoted_input(charset).c_str());
        return false;
    }

    po_message_iterator_t it = po_message_iterator(file.get(), nullptr);
    while (po_message_t m = po_next_message(it)) {
        if (po_message_is_obsolete(m)) continue;
        PoInput e;
        const char* context = po_message_msgctxt(m);
        e.has_context = context != nullptr;
        if (context) e.context = context;
        e.source = po_message_msgid(m);
        e.translation = po_message_msgstr(m);
        e.fuzzy = po_message_is_fuzzy(m) != 0;
        e.plural = po_message_msgid_plural(m) != nullptr;
        if (const char* comments = po_message_extracted_comments(m)) e.has_base = find_po_base(comments, e.base);
        entries.push_back(std::move(e));
    }
    po_message_iterator_free(it);

    place_po_entries(entries, locate_po_entries(bytes));
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] po-export
//-----------------------------------------------------------------------------

// Reads the set in `dir`; returns ExitOk, or the exit code of the fault.
static int read_set(const std::string& dir, MessageFiles& files, MessageSet& set) {
    if (!read_message_files(dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;
    set = read_message_set(files.table, files.data, nullptr);
    return ExitOk;
}

// Names the preview images of each entry's message in DIR's set that are in
// `folder`, box by box until one is missing, on a comment line of its own.
static bool add_preview_comments(const MessageSet& set, const std::string& folder, std::vector<PoEntry>& entries) {
    std::error_code ec;
    if (!fs::is_directory(utf8_path(folder), ec)) {
        std::fprintf(stderr, "inktool: %s is not a folder of preview images (inktool preview -o %s writes one)\n",
                     folder.c_str(), folder.c_str());
        return false;
    }
    const std::vector<std::string> names = preview_names(set);
    for (PoEntry& e : entries) {
        if (e.record >= names.size() || names[e.record].empty()) continue;
        std::string line;
        for (uint32_t b = 0; b < MaxBoxes; ++b) {
            const std::string image = preview_image(names[e.record], b);
            if (!fs::is_regular_file(utf8_path(folder) / image, ec)) break;
            line += (line.empty() ? "preview: " : " ") + image;
        }
        if (!line.empty()) e.comments += line + "\n";
    }
    return true;
}

int command_po_export(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesDir | TakesOutput | TakesSource | TakesPreviews | TakesForce,
                                       PoExportUsage, 0, "po-export takes no file name (use -o FILE)", a);
    if (done != GoOn) return done;
    OutputClaim out{OutputPlace::InPlace, a.output};
    if (!a.output.empty() && a.output != "-")
        if (int code = claim_output(a.output, a.force, true, ExitFiles, out); code != ExitOk) return code;

    MessageFiles files, source_files;
    MessageSet set, source_set;
    const bool with_source = !a.source.empty();
    int status = read_set(a.dir, files, set);
    if (status == ExitOk && with_source) status = read_set(a.source, source_files, source_set);
    if (status != ExitOk) return status;

    std::vector<PoEntry> entries;
    const std::string why =
        with_source ? make_po_entries(source_set, &set, entries) : make_po_entries(set, nullptr, entries);
    if (!why.empty()) {
        std::fprintf(stderr, "inktool: %s and %s are not the same message set: %s\n", a.source.c_str(), a.dir.c_str(),
                     why.c_str());
        return ExitProblems;
    }
    if (!a.previews.empty() && !add_preview_comments(set, a.previews, entries)) return ExitFiles;
    if (!write_po_file(entries, out.path)) return ExitFiles;

    size_t translated = 0;
    for (const PoEntry& e : entries) translated += !e.translation.empty();
    std::fprintf(stderr, "inktool: %zu entries", entries.size());
    if (with_source) std::fprintf(stderr, ", %zu of them translated", translated);
    std::fputc('\n', stderr);
    return ExitOk;
}

//-----------------------------------------------------------------------------
// [SECTION] po-import
//-----------------------------------------------------------------------------

// Errors, warnings and notes, up to MaxListedOfAKind of each, then their
// number.
static void print_diagnostics(const std::string& path, const std::vector<PoDiagnostic>& diagnostics) {
    ListedLines errors, warnings, notes;
    for (const PoDiagnostic& d : diagnostics) {
        const std::string place = d.line == 0 ? path : path + ":" + std::to_string(d.line);
        const char* kind = d.severity == PoError ? "" : d.severity == PoWarning ? "warning: " : "note: ";
        ListedLines& list = d.severity == PoError ? errors : d.severity == PoWarning ? warnings : notes;
        list_line(list, place + ": " + kind + d.text + "\n");
    }
    end_list(errors, path, "errors");
    end_list(warnings, path, "warnings");
    end_list(notes, path, "notes");
}

int command_po_import(int argc, char** argv) {
    Arguments a;
    const char* operand_fault = "po-import takes one PO file (not standard input)";
    const int done = read_command_line(argc, argv, TakesDir | TakesRom | TakesStrict | TakesFold | TakesForce, PoImportUsage, 1,
                                       operand_fault, a);
    if (done != GoOn) return done;
    if (!folder_free_for_writing(a.dir, a.force)) return ExitFiles;
    const std::string& path = a.operands[0];
    if (path == "-") return usage_error(operand_fault, PoImportUsage);

    Bytes po;
    std::string why;
    if (!read_file(path, po, why)) {
        std::fprintf(stderr, "inktool: cannot read %s: %s\n", path.c_str(), why.c_str());
        return ExitFiles;
    }
    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;

    std::vector<PoInput> entries;
    const std::string_view text(reinterpret_cast<const char*>(po.data()), po.size());
    if (!read_po_entries(path, text, entries)) {
        std::fprintf(stderr, "inktool: nothing was written\n");
        return ExitProblems;
    }

    MessageSet set = read_message_set(files.table, files.data, nullptr);
    PoImportCounts counts;
    std::vector<PoDiagnostic> diagnostics;
    const bool ok = apply_po_entries(entries, set, counts, diagnostics, {a.strict, a.fold});
    print_diagnostics(path, diagnostics);
    Bytes table, data;
    if (ok) {
        why = lay_out_message_set(set, files.table, table, data);
        if (!why.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
    }
    if (!ok || !why.empty()) {
        std::fprintf(stderr, "inktool: nothing was written\n");
        return ExitProblems;
    }

    ImportedSet saved;
    if (!save_imported_set(files, set, table, data, saved)) return ExitFiles;
    std::printf("imported %s: %u of %zu messages changed (%u translations; skipped: %u untranslated, %u fuzzy, "
                "%u unknown); data %zu bytes before, %zu after%s%s%s%s\n",
                path.c_str(), saved.changed, set.records.size(), counts.applied, counts.untranslated, counts.fuzzy,
                counts.unmatched, files.data.size(), saved.new_size, changed_since_summary(counts.changed_since).c_str(),
                unfit_summary(counts.unfit).c_str(),
                folded_summary(counts.folded).c_str(), saved.same ? "; the files are unchanged" : "");
    // As import --rom: the room of the set now in the files, reported only.
    if (!a.rom.empty()) {
        bool fits = true;
        if (int code = report_room(a.rom, a.dir, fits); code != ExitOk) return code;
    }
    return ExitOk;
}
