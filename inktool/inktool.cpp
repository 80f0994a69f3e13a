// inktool.cpp - the console tool for scripted work on the message files:
// the whole set as an editable text script (export, import), a structural
// check, and the ROM steps without prompts (extract, inject, to-z64). The
// texts as gettext PO files for translators (po-export, po-import) live in
// po_commands.cpp, as XLIFF for translation platforms (xliff-export,
// xliff-import, and the font) in xliff_commands.cpp; what the commands
// share is declared in inktool.h.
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
#include "xliff_commands.h"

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
    "  export [-o FILE] [--dir DIR] [--force]\n"
    "      Writes the message set as a UTF-8 text script to standard output, or to\n"
    "      FILE. One block per table record: \"[record] id\", a header line, then\n"
    "      the text, one \"|\" line per line of the box (docs/script-format.md).\n";
static const char ImportSummary[] =
    "  import FILE [--dir DIR] [--rom ROM] [--strict] [--fold]\n"
    "         [--take-script | --keep-folder]\n"
    "      Reads a script (FILE, or - for standard input) and writes both files,\n"
    "      each message laid out as the editor's commit lays it out. A script\n"
    "      from export merges by message: a message changed only in the folder\n"
    "      since the export is kept; one changed in both is a conflict, and\n"
    "      nothing is written unless --take-script or --keep-folder says which\n"
    "      text wins. Every error\n"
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
    "  to-z64 IN OUT [--force]\n"
    "      Converts a byte-swapped or little-endian ROM image to big-endian order.\n";
static const char RollbackSummary[] =
    "  rollback --discard ROM\n"
    "      Removes the rollback file beside ROM that was made for another image.\n";
static const char ReviewSummary[] =
    "  review FILE.csv [--dir DIR]\n"
    "      Lists the boxes a proofreading sheet's exported review has not\n"
    "      approved (needs work, with the comment, or not reviewed).\n";
static const char NamesSummary[] =
    "  names [tags|sounds|characters]\n"
    "      Lists the notation's tags, sound names and font characters with the\n"
    "      bytes each stands for.\n";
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
    "2 an output exists and --force was not given (or preview's OUTDIR holds\n"
    "files that are not its own); 3 a file could not be read or written;\n"
    "64 wrong command line; with --rom, 20 an injection into ROM is unfinished\n"
    "(inject finishes it) and 21 its rollback file was made for another image.\n"
    "extract, inject, to-z64, rollback and the patch commands end with codes\n"
    "of their own, listed in man inktool.\n";

static const char ExportUsage[] =
    "usage: inktool export [-o FILE] [--dir DIR] [--force]\n"
    "Writes the message set in DIR as a text script to standard output, or to\n"
    "FILE. An existing FILE is replaced only with --force, and only once the\n"
    "new one is written whole.\n";
static const char ImportUsage[] =
    "usage: inktool import FILE [--dir DIR] [--rom ROM] [--strict] [--fold] [--force]\n"
    "                      [--take-script | --keep-folder]\n"
    "Reads a script (FILE, or - for standard input), checks all of it, and\n"
    "writes mm_table and mm_message_data_static in DIR, both or neither.\n"
    "export writes each message's base (base: in its header line): import\n"
    "applies the messages changed in the script, keeps those changed only in\n"
    "the folder since the export, and lists every message changed on both\n"
    "sides as a conflict (FILE:LINE, both texts), writing nothing unless\n"
    "--take-script (the script's text wins) or --keep-folder (the folder's\n"
    "text stays) settles them. A script without bases replaces every message.\n"
    "The table keeps its size and every byte the script does not set.\n"
    "A line wider than its box, or past the four lines a box shows, is a\n"
    "warning; with --strict it is an error and nothing is written. --fold\n"
    "turns ’ ‘ “ ” … – — and the no-break space into ' \" ... - and a blank.\n"
    "With --rom, then reports the room the new set has in ROM, as check --rom\n"
    "does (ROM is not written). A folder open in Inkwright is refused unless\n"
    "--force is given.\n";
static const char CheckUsage[] =
    "usage: inktool check [--dir DIR] [--rom ROM] [--strict]\n"
    "Lists the structural problems of the two files in DIR, and warns of\n"
    "lines that do not fit their box (with --strict such a line is a\n"
    "problem), up to 50 of each kind and then their number; the summary\n"
    "counts them all. Exit status 0 when there is none, 1 when there are some. With\n"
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

// Only a regular file is read, in one piece of its own size: a FIFO or a
// device put where a file is named is refused at once, never waited on or
// read as a stream (standard input, "-", is the way to pipe a file in).
bool read_file(const std::string& name, Bytes& out, std::string& why) {
    errno = 0;
    const fs::path path = utf8_path(name);
    FileIdentity id;
    OpenFault fault = OpenFault::None;
    const File f = open_regular_file(utf8_name(path), OpenFor::Reading, id, fault);
    if (!f) {
        std::error_code ec;
        why = fault != OpenFault::NotRegular ? std::strerror(errno != 0 ? errno : EIO)
              : fs::is_directory(path, ec)   ? "it is a folder"
                                             : "not a file";
        return false;
    }
    if (id.size > MaxInputFileSize) {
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

static bool locked(const std::string& refusal) {
    if (refusal.empty()) return true;
    std::fprintf(stderr, "inktool: %s\n", refusal.c_str());
    return false;
}

bool lock_message_folder(const std::string& dir, LockMode mode) {
    return locked(lock_for_run(pair_lock_path(dir), mode, folder_shown(dir)));
}

bool lock_rom(const std::string& rom, LockMode mode) { return locked(lock_for_run(rom_lock_path(rom), mode, rom)); }

bool folder_free_for_writing(const std::string& dir, bool force) {
    if (!force && folder_held_elsewhere(dir)) {
        std::fprintf(stderr, "inktool: %s is open in Inkwright, whose quit would replace what is written now; "
                             "close it first, or give --force\n",
                     folder_shown(dir).c_str());
        return false;
    }
    return lock_message_folder(dir, LockMode::Exclusive);
}

bool read_message_files(const std::string& dir, MessageFiles& files) {
    files.dir = utf8_path(dir);
    if (holds_lock_alone(pair_lock_path(dir))) {
        // A save that a killed run left unfinished is finished first.
        const UnfinishedSave unfinished = finish_unfinished_save(dir);
        if (!unfinished.line.empty()) std::fprintf(stderr, "inktool: %s\n", unfinished.line.c_str());
        if (unfinished.outcome == Unfinished::Failed) return false;
    } else {
        if (!lock_message_folder(dir, LockMode::Shared)) return false;
        const FoundSave save = look_at_unfinished_save(dir);
        if (!save.line.empty()) std::fprintf(stderr, "inktool: %s\n", save.line.c_str());
        if (!save.readable) return false;
    }
    const PairRead read = read_pair(dir, files.table, files.data);
    if (!read.ok)
        std::fprintf(stderr, "inktool: cannot read %s: %s\n", utf8_name(files.dir / read.file).c_str(), read.why.c_str());
    return read.ok;
}

bool has_a_record(const MessageFiles& files) {
    if (files.table.size() >= TableRecordSize) return true;
    std::fprintf(stderr, "inktool: %s holds no whole record\n", utf8_name(files.dir / TableFileName).c_str());
    return false;
}

int claim_output(const std::string& path, bool force, bool in_place, int refused, OutputClaim& claim) {
    claim = {OutputPlace::NewFile, path};
    std::error_code ec;
    const fs::file_status named = fs::symlink_status(path, ec);
    if (ec || named.type() == fs::file_type::not_found) return ExitOk;  // a new file (a fault shows when it is made)
    auto say = [&](const std::string& what, int code) {
        std::fprintf(stderr, "inktool: %s %s; nothing was written\n", path.c_str(), what.c_str());
        return code;
    };
    fs::file_status led = named;
    if (fs::is_symlink(named)) {
        // A link is never replaced by a file: what it leads to is, and a
        // link to nothing is refused, as the file it names may be anywhere.
        // A link to a pipe or a device (/dev/stdout) is written through.
        led = fs::status(path, ec);
        if (ec || led.type() == fs::file_type::not_found) return say("is a link that leads to no file", ExitOutputExists);
        if (fs::is_regular_file(led)) {
            const fs::path real = fs::canonical(path, ec);
            if (ec) return say("is a link that cannot be followed (" + ec.message() + ")", refused);
            claim.path = real.string();
        }
    }
    if (fs::is_directory(led)) return say("is a folder", refused);
    if (!fs::is_regular_file(led)) {
        if (!in_place) return say("is not a regular file", refused);
        claim.place = OutputPlace::InPlace;
        return ExitOk;
    }
    if (!force) {
        std::fprintf(stderr, "inktool: %s exists already; --force replaces it\n", path.c_str());
        return ExitOutputExists;
    }
    claim.place = OutputPlace::ReplaceFile;
    return ExitOk;
}

// Whether `name` is `base` + TemporaryInfix + the token's hex digits.
static bool is_temporary_of(const std::string& name, const std::string& base) {
    const size_t head = base.size() + std::strlen(TemporaryInfix);
    if (name.size() != head + TemporaryTokenDigits || name.compare(0, base.size(), base) != 0 ||
        name.compare(base.size(), std::strlen(TemporaryInfix), TemporaryInfix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<ptrdiff_t>(head), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the file open at `fd` holds the first bytes of `whole`, read in
// pieces of a fixed size: as many as its own length, which is no more than
// whole's.
static bool starts_alike(int fd, FILE* whole, uint64_t length) {
    constexpr size_t Piece = 1 << 16;
    static std::vector<uint8_t> a(Piece), b(Piece);
    if (!seek_to(whole, 0)) return false;
    std::string reason;
    for (uint64_t at = 0; at < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(Piece, length - at));
        if (read_at(fd, a.data(), n, at) != static_cast<int64_t>(n)) return false;
        if (!read_exactly(whole, b.data(), n, reason) || std::memcmp(a.data(), b.data(), n) != 0) return false;
        at += n;
    }
    return true;
}

void remove_own_temporaries(const std::string& written) {
    const fs::path target(written);
    const std::string base = target.filename().string();
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_temporary_of(it->path().filename().string(), base)) found.push_back(it->path());
    if (found.empty()) return;
    FileIdentity id;
    OpenFault fault;
    const File whole = open_regular_file(written, OpenFor::Reading, id, fault);
    if (!whole) return;
    for (const fs::path& p : found) {
        const int fd = open_reading_no_follow(p.string());  // a link is not opened: it stays
        if (fd < 0) continue;
        const int64_t size = descriptor_is_regular(fd) ? descriptor_size(fd) : -1;
        const bool ours = size >= 0 && static_cast<uint64_t>(size) <= id.size &&
                          starts_alike(fd, whole.get(), static_cast<uint64_t>(size));
        close_descriptor(fd);
        if (ours) remove_name(p.string());
    }
}

void list_line(ListedLines& list, const std::string& line, std::FILE* to) {
    list.total += 1;
    if (list.shown >= MaxListedOfAKind) return;
    list.shown += 1;
    std::fputs(line.c_str(), to);
}

void end_list(const ListedLines& list, const std::string& where, const char* what, std::FILE* to) {
    if (list.total > list.shown) std::fprintf(to, "%s: and %zu more %s\n", where.c_str(), list.total - list.shown, what);
}

// The script straight from its set, or bytes made elsewhere. Every script
// inktool writes carries its messages' bases: an import of it then merges
// by message instead of turning back what changed in the folder since.
static bool write_content(const OutputContent& content, std::FILE* f) {
    if (content.set) return write_script(*content.set, f, true);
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
    const bool in_place = fs::exists(utf8_path(path), ec) && !fs::is_regular_file(utf8_path(path), ec);
    if (!in_place) {
        DurableFault fault;
        if (write_file_durably(path, [&](FILE* f) { return write_content(content, f); }, fault)) {
            remove_own_temporaries(path);
            return true;
        }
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
        } else if ((arg == "--take-script" || arg == "--keep-folder") && (takes & TakesSettling)) {
            const ConflictSettling settle = arg == "--take-script" ? ConflictSettling::TakeScript
                                                                   : ConflictSettling::KeepFolder;
            if (a.settle != ConflictSettling::None && a.settle != settle)
                return "--take-script and --keep-folder settle conflicts in opposite ways; give one";
            a.settle = settle;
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
    const int done = read_command_line(argc, argv, TakesDir | TakesOutput | TakesForce, ExportUsage, 0,
                                       "export takes no file name (use -o FILE)", a);
    if (done != GoOn) return done;
    OutputClaim out{OutputPlace::InPlace, a.output};
    if (!a.output.empty() && a.output != "-")
        if (int code = claim_output(a.output, a.force, true, ExitFiles, out); code != ExitOk) return code;

    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;

    std::vector<LayoutNote> notes;
    const MessageSet set = read_message_set(files.table, files.data, &notes);
    if (!write_output(out.path, {&set, {}})) return ExitFiles;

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
    // The reader stops at its own limit, MaxScriptErrors, which is this
    // list's too: the count of what follows is unknown, and said so.
    ListedLines list;
    for (const ScriptError& e : sorted)
        list_line(list, name + ":" + std::to_string(e.at.line) + ":" + std::to_string(e.at.column) + ": " + e.message + "\n");
    end_list(list, name, "errors");
    if (errors.overflowed)
        std::fprintf(stderr, "%s: too many errors; stopped after the first %zu\n", name.c_str(), errors.errors.size());
}

uint32_t report_unfit_lines(const MessageSet& set, const std::string& file, bool strict) {
    ListedLines list;
    const std::string kind = strict ? "" : "warning: ";
    for (const ScriptRecord& r : set.records) {
        if (!r.has_message) continue;
        const uint32_t room = line_room(r.header);
        for (const WideLine& w : find_unfit_lines(r.text, r.header)) {
            const std::string what = record_text(r.index, r.id) + ": " + unfit_line_text(w, room);
            if (file.empty() || r.text_lines.empty()) {
                list_line(list, kind + what + "\n");
                continue;
            }
            const uint32_t k = notation_line_of(r.text, w.first_byte);
            const uint32_t line = r.text_lines[std::min<size_t>(k, r.text_lines.size() - 1)];
            list_line(list, file + ":" + std::to_string(line) + ": " + kind + what + "\n");
        }
    }
    end_list(list, file.empty() ? "inktool" : file,
             strict ? "lines that do not fit their box" : "warnings of lines that do not fit their box");
    return static_cast<uint32_t>(list.total);
}

// Boxes that end with a colour still set: a warning on the script's line
// of the last colour code.
static void report_open_colours(const MessageSet& set, const std::string& file) {
    ListedLines list;
    for (const ScriptRecord& r : set.records) {
        if (!r.has_message || r.text_lines.empty()) continue;
        for (const OpenColour& c : find_open_colours(r.text)) {
            const uint32_t k = notation_line_of(r.text, c.at);
            const uint32_t line = r.text_lines[std::min<size_t>(k, r.text_lines.size() - 1)];
            list_line(list, file + ":" + std::to_string(line) + ": warning: " + record_text(r.index, r.id) + ": box " +
                                std::to_string(c.box + 1) + " ends in " + text_notation({c.colour}) +
                                "; {default} never sets the colour back\n");
        }
    }
    end_list(list, file, "warnings of boxes that end in a colour");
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

std::string changed_since_summary(uint32_t count) {
    if (count == 0) return {};
    return "; " + std::to_string(count) +
           (count == 1 ? " translation replaced a message" : " translations replaced messages") +
           " changed in the folder since the export";
}

// Both files through the store's save: written to temporary files beside
// the old ones, renamed into place only when both are whole.
bool save_in_folder(const fs::path& dir, const Bytes& table, const Bytes& data) {
    const SaveResult saved = save_message_set(utf8_name(dir), table, data);
    if (!saved.ok) {
        // Past its commit point a save cannot be taken back: the new pair is
        // whole on the disk and the next start in the folder puts it in place.
        if (saved.pending) {
            std::fprintf(stderr,
                         "inktool: %s and %s in %s were written whole but not all put in place (%s); the next "
                         "program that writes them there (%s) finishes the save\n",
                         TableFileName, DataFileName, utf8_name(dir).c_str(), save_error_text(saved.error),
                         SaveFinishers);
        } else {
            std::fprintf(stderr, "inktool: could not write %s and %s in %s; both were left as they were\n",
                         TableFileName, DataFileName, utf8_name(dir).c_str());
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

// Conflicts listed before the summary; the list ends at this many.
constexpr size_t MaxConflictsShown = 50;

// Every conflict at its block's line, with both texts, and how it was settled.
static void report_conflicts(const MergeSummary& merged, const std::string& file, ConflictSettling settle) {
    const char* how = settle == ConflictSettling::TakeScript   ? "; the script's text is taken"
                      : settle == ConflictSettling::KeepFolder ? "; the folder's text is kept"
                                                               : "";
    for (size_t i = 0; i < merged.conflicts.size() && i < MaxConflictsShown; ++i) {
        const MergeConflict& c = merged.conflicts[i];
        std::fprintf(stderr, "%s:%u: conflict: %s changed in the script and in the folder since the export%s\n",
                     file.c_str(), c.line, record_text(c.record, c.id).c_str(), how);
        std::fprintf(stderr, "  script: %s\n  folder: %s\n", one_line_text(c.incoming).c_str(),
                     one_line_text(c.folder).c_str());
    }
    if (merged.conflicts.size() > MaxConflictsShown)
        std::fprintf(stderr, "%s: and %zu more conflicts\n", file.c_str(), merged.conflicts.size() - MaxConflictsShown);
}

// "3 applied, 1 kept (changed in the folder since the export), 0 conflicts; "
// for a script with bases; "" for one without.
static std::string merge_summary(const MergeSummary& merged, ConflictSettling settle) {
    if (!merged.had_bases) return {};
    const size_t conflicts = merged.conflicts.size();
    std::string out = std::to_string(merged.applied) + " applied, " + std::to_string(merged.kept) +
                      " kept (changed in the folder since the export), " + std::to_string(conflicts) +
                      (conflicts == 1 ? " conflict" : " conflicts");
    if (conflicts != 0)
        out += settle == ConflictSettling::TakeScript ? " settled by the script's text" : " settled by the folder's text";
    if (merged.agreed != 0) out += ", " + std::to_string(merged.agreed) + " changed alike on both sides";
    return out + "; ";
}

static int command_import(int argc, char** argv) {
    Arguments a;
    const int done = read_command_line(argc, argv,
                                       TakesDir | TakesRom | TakesStrict | TakesFold | TakesForce | TakesSettling,
                                       ImportUsage, 1,
                                       "import takes one script file (or - for standard input)", a);
    if (done != GoOn) return done;
    // The ROM's lock before the folder's, as every program takes them.
    if (!a.rom.empty() && !lock_rom(a.rom, LockMode::Shared)) return ExitFiles;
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
    MergeSummary merged;
    if (errors.empty()) {
        merged = merge_with_folder(set, read_message_set(files.table, files.data, nullptr), a.settle);
        // Without bases nothing tells a translation from a text the folder
        // changed since: said once, when the script would change a message.
        const uint32_t changes = merged.had_bases ? 0 : count_changed_messages(files.table, files.data, set);
        if (changes != 0)
            std::fprintf(stderr,
                         "inktool: warning: %s carries no bases (written by hand or by an older inktool), so "
                         "import cannot tell its changes from the folder's: its %u differing message%s replace%s "
                         "the folder's, also where the folder changed since the script was exported\n",
                         shown.c_str(), changes, changes == 1 ? "" : "s", changes == 1 ? "s" : "");
        report_conflicts(merged, shown, a.settle);
        if (!merged.conflicts.empty() && a.settle == ConflictSettling::None) {
            std::fprintf(stderr,
                         "inktool: nothing was written; --take-script takes the script's text for every conflict, "
                         "--keep-folder keeps the folder's\n");
            return ExitProblems;
        }
    }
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
    std::printf("imported %s: %s%u of %zu messages changed; data %zu bytes before, %zu after%s%s%s\n", shown.c_str(),
                merge_summary(merged, a.settle).c_str(), saved.changed, set.records.size(), files.data.size(), saved.new_size, unfit_summary(unfit).c_str(),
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

    if (!a.rom.empty() && !lock_rom(a.rom, LockMode::Shared)) return ExitFiles;
    MessageFiles files;
    if (!read_message_files(a.dir, files)) return ExitFiles;
    const std::vector<SetProblem> problems = check_message_set(files.table, files.data);
    ListedLines listed;
    for (const SetProblem& p : problems) {
        const std::string who = p.record == NoRecord ? std::string(TableFileName)
                                                     : record_text(static_cast<uint32_t>(p.record), p.id);
        list_line(listed, who + ": " + p.what + "\n", stdout);
    }
    end_list(listed, "check", "problems", stdout);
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
    {"rollback", RollbackSummary, command_rollback},
    {"review", ReviewSummary, command_review},
    {"names", NamesSummary, command_names},
    {"po-export", INKTOOL_PO_USAGE, command_po_export},
    {"po-import", nullptr, command_po_import},
    {"xliff-export", INKTOOL_XLIFF_USAGE, command_xliff_export},
    {"xliff-import", nullptr, command_xliff_import},
    {"font", nullptr, command_font},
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
    // The arguments in UTF-8 on every system (os.h), so that a ROM or a
    // folder named beyond the local code page is found.
    std::vector<std::string> words = program_arguments(argc, argv);
    std::vector<char*> utf8;
    for (std::string& word : words) utf8.push_back(word.data());
    utf8.push_back(nullptr);
    argc = static_cast<int>(words.size());
    argv = utf8.data();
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
        // Which inktool answers, for a machine with more than one (a build
        // folder and an installed package).
        const std::string self = own_program_path();
        std::printf("inktool (Inkwright) %s\n%s", INKWRIGHT_VERSION, LicenceNotice);
        std::printf("Program: %s\n", self.empty() ? "(unknown)" : self.c_str());
        return ExitOk;
    }
    for (const Command& c : Commands)
        if (command == c.name) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "inktool: unknown command '%s'\n%s", argv[1], program_usage().c_str());
    return ExitUsage;
}
