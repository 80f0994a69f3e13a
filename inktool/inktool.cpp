// inktool.cpp - the console tool for scripted work on the message files:
// the whole set as an editable text script (export, import), a structural
// check, and the ROM steps without prompts (extract, inject, to-z64). The
// texts as gettext PO files for translators (po-export, po-import) live in
// po_commands.cpp; what the commands share is declared in inktool.h.
//
// Every command prints its own lines (results on standard output, errors and
// notes on standard error) and returns its exit code; nothing asks a
// question or waits for a key, so inktool runs in scripts and pipelines.
//
// Index
//   [SECTION] Exit codes and usage
//   [SECTION] Files
//   [SECTION] Command line
//   [SECTION] export
//   [SECTION] import
//   [SECTION] check
//   [SECTION] main
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/about.h"
#include "inktool.h"
#include "platform.h"
#include "po_commands.h"
#include "preview.h"
#include "rom_commands.h"
#include "store/durable.h"
#include "store/script.h"
#include "store/store.h"
#include "store/text_fit.h"

#ifndef INKWRIGHT_VERSION
#define INKWRIGHT_VERSION "unknown"
#endif

//-----------------------------------------------------------------------------
// [SECTION] Exit codes and usage
//-----------------------------------------------------------------------------

// Notes that export prints before it sums up the rest.
constexpr size_t MaxNotesShown = 10;
// An input beyond this (a script, a PO file, a ROM) is refused unread; the
// message files have the store's own limit (MaxMessageFileSize).
constexpr uint64_t MaxInputFileSize = 1ull << 30;

static const char UsageHead[] =
    "usage: inktool COMMAND [ARGUMENTS]\n"
    "\n"
    "Works on the message files mm_table and mm_message_data_static in a folder\n"
    "(--dir DIR, default: the current folder), without a window or prompts.\n"
    "\n"
    "Commands:\n";
static const char ExportSummary[] =
    "  export [-o FILE] [--dir DIR]\n"
    "      Writes the message set as a UTF-8 text script to standard output, or to\n"
    "      FILE. One block per table record: \"[record] id\", a header line, then\n"
    "      the text, one \"|\" line per line of the box (docs/script-format.md).\n";
static const char ImportSummary[] =
    "  import FILE [--dir DIR] [--rom ROM] [--strict] [--fold]\n"
    "      Reads a script (FILE, or - for standard input) and writes both files,\n"
    "      each message laid out as the editor's commit lays it out. Every error\n"
    "      is reported as FILE:LINE:COLUMN: message (up to 50), and then nothing\n"
    "      is written. Both files are replaced together or not at all. A line\n"
    "      wider than its box, or past the box's fourth, is a warning\n"
    "      (FILE:LINE); --strict makes it an error. --fold turns typographic\n"
    "      quotes, dashes, the ellipsis and the no-break space into the font's\n"
    "      ' \" - ... and blank. With --rom, then reports the room the new set\n"
    "      has in ROM (as check --rom).\n";
static const char CheckSummary[] =
    "  check [--dir DIR] [--rom ROM] [--strict]\n"
    "      Lists every structural problem of the two files by record index and\n"
    "      message id, and warns of lines that do not fit their box (--strict:\n"
    "      they count as problems); exit status 0 when there is none. With\n"
    "      --rom, also the room the set has in ROM's message region (a set that\n"
    "      does not fit counts).\n";
static const char ExtractSummary[] =
    "  extract ROM [--dir DIR] [--force]\n"
    "      Copies the message table and data out of a ROM image.\n";
static const char InjectSummary[] =
    "  inject ROM [--dir DIR] [--allow-growth]\n"
    "      Writes the two files into a ROM image and updates its checksums.\n";
static const char ToZ64Summary[] =
    "  to-z64 IN OUT\n"
    "      Converts a byte-swapped or little-endian ROM image to big-endian order.\n";
static const char UsageTail[] =
    "\n"
    "  -h, --help    this help; inktool COMMAND --help shows the command's own\n"
    "  --version     the version\n"
    "\n"
    "Round trip: export then import gives back both files byte for byte when the\n"
    "set is in the commit's layout: records in the order of their messages, every\n"
    "message but the table's last on a multiple of 4, each ended by its 0xBF\n"
    "before the next begins. Bytes between messages other than the usual zero\n"
    "padding are kept (the script lists them as the block's gap), and so are\n"
    "records that point past the data or share the previous record's offset.\n"
    "Any other set import lays out anew: messages in table order, each on a\n"
    "multiple of 4; a message without 0xBF gets one, a header cut by the data's\n"
    "end is completed with zeros, and a record whose message lies inside\n"
    "another's gets a copy of its own. export names every such record on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 done; 1 check found problems, or the script has errors;\n"
    "3 a file could not be read or written; 64 wrong command line. extract,\n"
    "inject, to-z64 and the patch commands end with codes of their own, listed\n"
    "in man inktool.\n";

static const char ExportUsage[] =
    "usage: inktool export [-o FILE] [--dir DIR]\n"
    "Writes the message set in DIR as a text script to standard output, or to\n"
    "FILE (replaced only once it is written whole).\n";
static const char ImportUsage[] =
    "usage: inktool import FILE [--dir DIR] [--rom ROM] [--strict] [--fold] [--force]\n"
    "Reads a script (FILE, or - for standard input), checks all of it, and\n"
    "writes mm_table and mm_message_data_static in DIR, both or neither.\n"
    "The table keeps its size and every byte the script does not set.\n"
    "A line wider than its box, or past the four lines a box shows, is a\n"
    "warning; with --strict it is an error and nothing is written. --fold\n"
    "turns ’ ‘ “ ” … – — and the no-break space into ' \" ... - and a blank.\n"
    "With --rom, then reports the room the new set has in ROM, as check --rom\n"
    "does (ROM is not written). A folder open in Inkwright is refused unless\n"
    "--force is given.\n";
static const char CheckUsage[] =
    "usage: inktool check [--dir DIR] [--rom ROM] [--strict]\n"
    "Lists every structural problem of the two files in DIR, and warns of\n"
    "every line that does not fit its box (with --strict such a line is a\n"
    "problem); exit status 0 when there is none, 1 when there are some. With\n"
    "--rom it also reports the room in ROM's message region: the data's size,\n"
    "the bytes free after it before other data, and for a set that does not\n"
    "fit, by how much and the ten messages that grew most against the ROM's\n"
    "own set (a problem too). Nothing is written to ROM.\n";

int usage_error(const std::string& what, const char* usage) {
    std::fprintf(stderr, "inktool: %s\n%s", what.c_str(), usage);
    return ExitUsage;
}

//-----------------------------------------------------------------------------
// [SECTION] Files
//-----------------------------------------------------------------------------


// Reads a whole stream; false with errno's reason in `why`.
bool read_stream(std::FILE* f, Bytes& out, std::string& why) {
    constexpr size_t Chunk = 1 << 16;
    size_t used = 0;
    for (;;) {
        if (used + Chunk > MaxInputFileSize + Chunk) {
            why = "too large";
            return false;
        }
        out.resize(used + Chunk);
        const size_t got = std::fread(out.data() + used, 1, Chunk, f);
        used += got;
        if (got < Chunk) break;
    }
    out.resize(used);
    if (std::ferror(f)) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// A regular file is read in one piece of its own size; anything else (a
// pipe, a device) as a stream.
bool read_file(const fs::path& path, Bytes& out, std::string& why) {
    errno = 0;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    File f(std::fopen(path.string().c_str(), "rb"));
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    const uintmax_t size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (ec || size == 0) return read_stream(f.get(), out, why);
    if (size > MaxInputFileSize) {
        why = "too large";
        return false;
    }
    out.resize(static_cast<size_t>(size));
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

bool folder_free_for_writing(const std::string& dir, bool force) {
    if (force || !folder_held_elsewhere(dir)) return true;
    std::fprintf(stderr, "inktool: %s is open in Inkwright, whose quit would replace what is written now; "
                         "close it first, or give --force\n",
                 dir.empty() ? "the current folder" : dir.c_str());
    return false;
}

// Reads both message files of `dir`; prints why not and returns false.
bool read_message_files(const std::string& dir, MessageFiles& files) {
    files.dir = dir;
    // A save that an earlier run left unfinished is finished first.
    const UnfinishedSave unfinished = finish_unfinished_save(dir);
    if (!unfinished.line.empty()) std::fprintf(stderr, "inktool: %s\n", unfinished.line.c_str());
    if (unfinished.outcome == Unfinished::Failed) return false;
    const PairRead read = read_pair(dir, files.table, files.data);
    if (!read.ok)
        std::fprintf(stderr, "inktool: cannot read %s: %s\n", (files.dir / read.file).string().c_str(), read.why.c_str());
    return read.ok;
}

bool has_a_record(const MessageFiles& files) {
    if (files.table.size() >= TableRecordSize) return true;
    std::fprintf(stderr, "inktool: %s holds no whole record\n", (files.dir / TableFileName).string().c_str());
    return false;
}

// The script straight from its set, or bytes made elsewhere.
static bool write_content(const OutputContent& content, std::FILE* f) {
    if (content.set) return write_script(*content.set, f);
    return std::fwrite(content.bytes.data(), 1, content.bytes.size(), f) == content.bytes.size();
}

// A named output that is not a regular file (a FIFO, /dev/null) is written
// into; a FIFO without a reader is an error at once, not a wait. Anything
// else is written whole to a new file of its own beside the target, synced,
// and renamed over it (os/os.h), so the target is the old file or
// the new one, and a link, FIFO or folder by any other name is never used.
bool write_output(const std::string& path, const OutputContent& content) {
    if (path.empty() || path == "-") {
        set_binary_mode(stdout);  // the script's lines end in '\n' everywhere
        const bool ok = write_content(content, stdout) && std::fflush(stdout) == 0;
        if (!ok) std::fprintf(stderr, "inktool: cannot write to standard output: %s\n", std::strerror(errno));
        return ok;
    }
    std::error_code ec;
    const bool in_place = fs::exists(path, ec) && !fs::is_regular_file(path, ec);
    if (!in_place) {
        DurableFault fault;
        if (write_file_durably(path, [&](FILE* f) { return write_content(content, f); }, fault)) return true;
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", path.c_str(), std::strerror(fault.error != 0 ? fault.error : EIO));
        return false;
    }
    errno = 0;
    File f = open_for_writing_in_place(path);
    bool ok = f != nullptr && write_content(content, f.get());
    int saved = errno;
    if (f) {
        ok = std::fflush(f.get()) == 0 && ok;
        saved = ok ? 0 : (errno != 0 ? errno : saved);
        ok = std::fclose(f.release()) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", path.c_str(), std::strerror(saved != 0 ? saved : EIO));
        return false;
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Command line
//-----------------------------------------------------------------------------

std::string parse_arguments(int argc, char** argv, unsigned takes, Arguments& a) {
    bool options_done = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            a.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string value;
        bool inline_value = false;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        const bool is_dir = arg == "--dir" && (takes & TakesDir);
        const bool is_output = (arg == "-o" || arg == "--output") && (takes & TakesOutput);
        const bool is_source = arg == "--source" && (takes & TakesSource);
        const bool is_rom = arg == "--rom" && (takes & TakesRom);
        const bool is_previews = arg == "--previews" && (takes & TakesPreviews);
        if (is_dir || is_output || is_source || is_rom || is_previews) {
            if (!inline_value) {
                if (i + 1 >= argc) return arg + " needs a value";
                value = argv[++i];
            }
            if (value.empty()) return arg + " needs a value";
            (is_dir ? a.dir : is_output ? a.output : is_source ? a.source : is_rom ? a.rom : a.previews) = value;
        } else if (inline_value) {
            return "unknown option " + arg;
        } else if (arg == "-h" || arg == "--help") {
            a.help = true;
        } else if (arg == "--force" && (takes & TakesForce)) {
            a.force = true;
        } else if (arg == "--allow-growth" && (takes & TakesGrowth)) {
            a.allow_growth = true;
        } else if (arg == "--strict" && (takes & TakesStrict)) {
            a.strict = true;
        } else if (arg == "--fold" && (takes & TakesFold)) {
            a.fold = true;
        } else {
            return "unknown option " + arg;
        }
    }
    return {};
}

int read_command_line(int argc, char** argv, unsigned takes, const char* usage, size_t operands,
                      const char* operand_fault, Arguments& a) {
    const std::string fault = parse_arguments(argc, argv, takes, a);
    if (!fault.empty()) return usage_error(fault, usage);
    if (a.help) return std::fputs(usage, stdout), ExitOk;
    if (a.operands.size() != operands) return usage_error(operand_fault, usage);
    return GoOn;
}

std::string record_text(uint32_t index, uint16_t id) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "record %u (id %04X)", index, id);
    return buf;
}

//-----------------------------------------------------------------------------
// [SECTION] export
//-----------------------------------------------------------------------------

static int command_export(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesDir | TakesOutput, ExportUsage, 0,
                                       "export takes no file name (use -o FILE)", a);
    if (done != GoOn) return done;

    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;

    std::vector<LayoutNote> notes;
    const MessageSet set = read_message_set(files.table, files.data, &notes);
    if (!write_output(a.output, {&set, {}})) return ExitFiles;

    // What import will not give back byte for byte.
    for (size_t i = 0; i < notes.size() && i < MaxNotesShown; ++i)
        std::fprintf(stderr, "inktool: note: %s: %s; import lays it out anew\n",
                     record_text(notes[i].record, notes[i].id).c_str(), notes[i].what.c_str());
    if (notes.size() > MaxNotesShown)
        std::fprintf(stderr, "inktool: note: %zu more records are not in the commit's layout (inktool check lists them)\n",
                     notes.size() - MaxNotesShown);
    const size_t stray = files.table.size() % TableRecordSize;
    if (stray != 0)
        std::fprintf(stderr, "inktool: note: the table's last %zu bytes belong to no record; import keeps them\n", stray);
    return ExitOk;
}

//-----------------------------------------------------------------------------
// [SECTION] import
//-----------------------------------------------------------------------------

static bool read_script(const std::string& path, Bytes& script) {
    std::string why;
    bool ok;
    if (path == "-") {
        set_binary_mode(stdin);
        ok = read_stream(stdin, script, why);
    } else {
        ok = read_file(path, script, why);
    }
    if (!ok) std::fprintf(stderr, "inktool: cannot read %s: %s\n", path == "-" ? "standard input" : path.c_str(), why.c_str());
    return ok;
}

// In the order of the script, whatever order the checks found them in.
static void print_errors(const std::string& name, const ErrorList& errors) {
    std::vector<ScriptError> sorted = errors.errors;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScriptError& a, const ScriptError& b) {
        return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    for (const ScriptError& e : sorted)
        std::fprintf(stderr, "%s:%u:%u: %s\n", name.c_str(), e.at.line, e.at.column, e.message.c_str());
    if (errors.overflowed)
        std::fprintf(stderr, "%s: too many errors; stopped after the first %zu\n", name.c_str(), errors.errors.size());
}

uint32_t report_unfit_lines(const MessageSet& set, const std::string& file, bool strict) {
    uint32_t count = 0;
    const char* kind = strict ? "" : "warning: ";
    for (const ScriptRecord& r : set.records) {
        if (!r.has_message) continue;
        const uint32_t room = line_room(r.header);
        for (const WideLine& w : find_unfit_lines(r.text, r.header)) {
            count += 1;
            const std::string what = record_text(r.index, r.id) + ": " + unfit_line_text(w, room);
            if (file.empty() || r.text_lines.empty()) {
                std::fprintf(stderr, "%s%s\n", kind, what.c_str());
                continue;
            }
            const uint32_t k = notation_line_of(r.text, w.first_byte);
            const uint32_t line = r.text_lines[std::min<size_t>(k, r.text_lines.size() - 1)];
            std::fprintf(stderr, "%s:%u: %s%s\n", file.c_str(), line, kind, what.c_str());
        }
    }
    return count;
}

// Boxes that end with a colour still set: a warning on the script's line
// of the last colour code.
static void report_open_colours(const MessageSet& set, const std::string& file) {
    for (const ScriptRecord& r : set.records) {
        if (!r.has_message || r.text_lines.empty()) continue;
        for (const OpenColour& c : find_open_colours(r.text)) {
            const uint32_t k = notation_line_of(r.text, c.at);
            const uint32_t line = r.text_lines[std::min<size_t>(k, r.text_lines.size() - 1)];
            std::fprintf(stderr, "%s:%u: warning: %s: box %u ends in %s; {default} never sets the colour back\n",
                         file.c_str(), line, record_text(r.index, r.id).c_str(), c.box + 1,
                         text_notation({c.colour}).c_str());
        }
    }
}

std::string unfit_summary(uint32_t count) {
    if (count == 0) return {};
    return count == 1 ? "; 1 line does not fit its box" : "; " + std::to_string(count) + " lines do not fit their box";
}

std::string folded_summary(uint32_t count) {
    if (count == 0) return {};
    return "; " + std::to_string(count) + (count == 1 ? " typographic character" : " typographic characters") +
           " folded";
}

// Both files through the store's save: written to temporary files beside
// the old ones, renamed into place only when both are whole.
bool save_in_folder(const fs::path& dir, const Bytes& table, const Bytes& data) {
    const SaveResult saved = save_message_set(dir.string(), table, data);
    if (!saved.ok) {
        // Past its commit point a save cannot be taken back: the new pair is
        // whole on the disk and the next start in the folder puts it in place.
        if (saved.pending) {
            std::fprintf(stderr,
                         "inktool: %s and %s in %s were written whole but not all put in place (%s); the next start "
                         "of Inkwright, helper or inktool in that folder finishes the save\n",
                         TableFileName, DataFileName, dir.string().c_str(), save_error_text(saved.error));
        } else {
            std::fprintf(stderr, "inktool: could not write %s and %s in %s; both were left as they were\n",
                         TableFileName, DataFileName, dir.string().c_str());
        }
        return false;
    }
    return true;
}

bool save_imported_set(const MessageFiles& files, const MessageSet& set, Bytes& table, Bytes& data,
                       ImportedSet& saved) {
    saved.changed = count_changed_messages(files.table, files.data, set);
    saved.same = table == files.table && data == files.data;
    saved.new_size = data.size();
    return saved.same || save_in_folder(files.dir, table, data);
}

static int command_import(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesDir | TakesRom | TakesStrict | TakesFold | TakesForce, ImportUsage, 1,
                                       "import takes one script file (or - for standard input)", a);
    if (done != GoOn) return done;
    if (!folder_free_for_writing(a.dir, a.force)) return ExitFiles;
    const std::string& path = a.operands[0];
    const std::string shown = path == "-" ? "<stdin>" : path;

    Bytes script;
    if (!read_script(path, script)) return ExitFiles;
    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;

    MessageSet set;
    ErrorList errors;
    const std::string_view text(reinterpret_cast<const char*>(script.data()), script.size());
    TextFolding fold{a.fold};
    if (parse_script(text, set, errors, &fold)) match_script_to_table(set, files.table, errors);
    Bytes table, data;
    if (errors.empty()) {
        const std::string why = lay_out_message_set(set, files.table, table, data);
        if (!why.empty()) errors.add({set.script_lines, 1}, why);
    }
    if (errors.empty()) report_open_colours(set, shown);
    const uint32_t unfit = errors.empty() ? report_unfit_lines(set, shown, a.strict) : 0;
    if (!errors.empty() || (a.strict && unfit != 0)) {
        print_errors(shown, errors);
        std::fprintf(stderr, "inktool: nothing was written\n");
        return ExitProblems;
    }

    ImportedSet saved;
    if (!save_imported_set(files, set, table, data, saved)) return ExitFiles;
    std::printf("imported %s: %u of %zu messages changed; data %zu bytes before, %zu after%s%s%s\n", shown.c_str(),
                saved.changed, set.records.size(), files.data.size(), saved.new_size, unfit_summary(unfit).c_str(),
                folded_summary(fold.count).c_str(), saved.same ? "; the files are unchanged" : "");
    // The imported set is in the files now; the room is theirs. A set that
    // does not fit is reported, not undone: the translation is kept.
    if (!a.rom.empty()) {
        bool fits = true;
        if (int code = report_room(a.rom, a.dir, fits); code != ExitOk) return code;
    }
    return ExitOk;
}

//-----------------------------------------------------------------------------
// [SECTION] check
//-----------------------------------------------------------------------------

static int command_check(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv, TakesDir | TakesRom | TakesStrict, CheckUsage, 0,
                                       "check takes no file name (use --dir DIR)", a);
    if (done != GoOn) return done;

    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    const std::vector<SetProblem> problems = check_message_set(files.table, files.data);
    for (const SetProblem& p : problems) {
        const std::string who = p.record == NoRecord ? std::string(TableFileName)
                                                     : record_text(static_cast<uint32_t>(p.record), p.id);
        std::printf("%s: %s\n", who.c_str(), p.what.c_str());
    }
    // Whether the texts fit their boxes is asked of a set whose messages
    // could be read; the lines go to standard error, as import's do.
    const uint32_t unfit = files.table.size() >= TableRecordSize
                               ? report_unfit_lines(read_message_set(files.table, files.data, nullptr), {}, a.strict)
                               : 0;
    const size_t records = files.table.size() / TableRecordSize;
    if (!a.rom.empty()) {
        bool fits = true;
        if (int code = report_room(a.rom, a.dir, fits); code != ExitOk) return code;
        if (!fits && problems.empty()) {
            std::printf("the set does not fit in %s: %zu records, %zu bytes of message data\n", a.rom.c_str(), records,
                        files.data.size());
            return ExitProblems;
        }
    }
    const std::string fit = unfit_summary(unfit);
    if (problems.empty() && (unfit == 0 || !a.strict)) {
        std::printf("no problems: %zu records, %zu bytes of message data%s\n", records, files.data.size(), fit.c_str());
        return ExitOk;
    }
    std::printf("%zu problem%s in %zu records%s\n", problems.size(), problems.size() == 1 ? "" : "s", records,
                fit.c_str());
    return ExitProblems;
}

//-----------------------------------------------------------------------------
// [SECTION] main
//-----------------------------------------------------------------------------

// inktool's commands, one row each: the name it is called by, its lines in
// the program's usage (a row whose lines a row before it already gives, as
// for po-import beside po-export, has none) and its handler, which takes
// the arguments after the name, prints its own lines and returns the exit
// code. A new command is one row here and its handler.
struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

static const Command Commands[] = {
    {"export", ExportSummary, command_export},
    {"import", ImportSummary, command_import},
    {"check", CheckSummary, command_check},
    {"extract", ExtractSummary, command_extract},
    {"inject", InjectSummary, command_inject},
    {"to-z64", ToZ64Summary, command_to_z64},
    {"po-export", INKTOOL_PO_USAGE, command_po_export},
    {"po-import", nullptr, command_po_import},
    {"patch", INKTOOL_PATCH_USAGE, command_patch},
    {"apply", nullptr, command_apply},
    {"patch-info", nullptr, command_patch_info},
    {"preview", INKTOOL_PREVIEW_USAGE, command_preview},
};

// The program's usage: its opening, each command's lines in the table's
// order, the round trip and the exit status.
static std::string program_usage() {
    std::string usage = UsageHead;
    for (const Command& c : Commands)
        if (c.summary) usage += c.summary;
    return usage + UsageTail;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(program_usage().c_str(), stderr);
        return ExitUsage;
    }
    const std::string_view command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(program_usage().c_str(), stdout);
        return ExitOk;
    }
    if (command == "--version") {
        std::printf("inktool (Inkwright) %s\n%s", INKWRIGHT_VERSION, LicenceNotice);
        return ExitOk;
    }
    for (const Command& c : Commands)
        if (command == c.name) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "inktool: unknown command '%s'\n%s", argv[1], program_usage().c_str());
    return ExitUsage;
}
