// preview.cpp - inktool preview: every box of the message set as the editor
// draws it, one PNG per box, and index.html, the proofreading sheet.
//
// Index
//   [SECTION] Usage and options
//   [SECTION] Which messages
//   [SECTION] PNG files
//   [SECTION] Drawing the boxes
//   [SECTION] The proofreading sheet
//   [SECTION] preview
//
// The boxes are loaded by the store exactly as the window loads them (the
// box scan and the reload step on the message's record) and drawn by the
// renderer from a BoxView, onto the surface of the SDL dummy video driver:
// the same pixel layout, the same conversions and blits as the window, so a
// preview is the window's box area pixel for pixel, without the cursor.
//
// Nothing left in OUTDIR says a run is complete but the sheet: an old
// index.html is removed first, every PNG is written to a temporary name and
// renamed when whole, and index.html is written last, the same way.
#include <png.h>
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "inktool.h"
#include "os/os.h"
#include "preview.h"
#include "preview_names.h"
#include "render/render.h"
#include "store/script.h"
#include "store/store.h"
#include "store/text_fit.h"

//-----------------------------------------------------------------------------
// [SECTION] Usage and options
//-----------------------------------------------------------------------------

static const char PreviewUsage[] =
    "usage: inktool preview -o OUTDIR [--dir DIR] [--changed-since DIR2] [--only ID[,ID...]] [--scale N]\n"
    "Draws every box of every message in DIR as the editor shows it, without a\n"
    "window, into OUTDIR/ID-BOX.png (the message id in hex, boxes from 1), and\n"
    "writes OUTDIR/index.html, a proofreading sheet: each message's boxes as\n"
    "text and as pictures, with warnings for lines wider than the box, more\n"
    "lines than the box shows and, with --changed-since, box-end or colour tag\n"
    "counts that differ from DIR2's.\n"
    "  --changed-since DIR2  only the messages whose bytes differ from DIR2's\n"
    "  --only ID[,ID...]     only these messages (ids in hex)\n"
    "  --scale N             images N times as large (1 to 4), each pixel a square\n";

constexpr int MinPreviewScale = 1;
constexpr int MaxPreviewScale = 4;
// The surface drawn on: the window's main part, in the window's depth.
constexpr int ScreenWidth = MainWidth;
constexpr int ScreenHeight = WindowHeight;
// The progress line is redrawn after this many messages.
constexpr uint32_t ProgressEvery = 64;

struct PreviewOptions {
    std::string dir = ".";
    std::string output;
    std::string changed_since;
    std::vector<uint16_t> only;
    bool only_given = false;
    int scale = MinPreviewScale;
    bool help = false;
};

// "0003", "3", "0x3": one hexadecimal id of up to four digits.
static bool parse_id(std::string_view s, uint16_t& id) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (s.empty() || s.size() > 4) return false;
    uint32_t v = 0;
    for (char c : s) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    id = static_cast<uint16_t>(v);
    return true;
}

// Returns an empty string or the fault.
static std::string parse_preview_options(int argc, char** argv, PreviewOptions& o) {
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        // "--name value" or "--name=value", as the other commands take them.
        std::string value;
        const size_t eq = arg.find('=');
        const bool inline_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg == "--output") arg = "-o";
        const bool takes_value = arg == "-o" || arg == "--dir" || arg == "--changed-since" || arg == "--only" ||
                                 arg == "--scale";
        if (!takes_value) return "unknown option or operand '" + std::string(argv[i]) + "'";
        if (!inline_value) {
            if (i + 1 >= argc) return arg + " needs a value";
            value = argv[++i];
        }
        if (value.empty()) return arg + " needs a value";
        if (arg == "-o") {
            o.output = value;
        } else if (arg == "--dir") {
            o.dir = value;
        } else if (arg == "--changed-since") {
            o.changed_since = value;
        } else if (arg == "--only") {
            o.only_given = true;
            size_t from = 0;
            for (;;) {
                const size_t comma = value.find(',', from);
                const std::string_view item = std::string_view(value).substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                uint16_t id = 0;
                if (!parse_id(item, id)) return "'" + std::string(item) + "' is not a message id (hexadecimal, up to 4 digits)";
                o.only.push_back(id);
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        } else {
            if (value.size() != 1 || value[0] < '0' + MinPreviewScale || value[0] > '0' + MaxPreviewScale)
                return "--scale takes a whole number from 1 to 4";
            o.scale = value[0] - '0';
        }
    }
    if (!o.help && o.output.empty()) return "preview needs -o OUTDIR";
    return {};
}

//-----------------------------------------------------------------------------
// [SECTION] Which messages
//-----------------------------------------------------------------------------
// A record is previewed when it has a message of its own (one that shares
// the previous record's offset shows that one's boxes, already previewed),
// and it passes --only and --changed-since.

static bool same_message(const ScriptRecord& a, const ScriptRecord& b) {
    return a.id == b.id && a.has_message == b.has_message && a.style == b.style &&
           std::memcmp(a.header, b.header, MessageHeaderSize) == 0 && a.text == b.text;
}

// The record of the same place in the source set, or nullptr.
static const ScriptRecord* source_record(const MessageSet* source, size_t k) {
    if (!source || k >= source->records.size()) return nullptr;
    return &source->records[k];
}

//-----------------------------------------------------------------------------
// [SECTION] PNG files
//-----------------------------------------------------------------------------

namespace {

// libpng reports a fault by a jump back to png_write_box; no C++ object with
// a destructor is made between the setjmp and the jump.
struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// The area `r` of a 32-bit surface as 8-bit RGB rows, each pixel repeated
// `scale` times across and each row `scale` times down. Speed over size: the
// sheet has thousands of small pictures, so zlib's fastest level.
bool png_write_area(std::FILE* f, SDL_Surface* s, SDL_Rect r, int scale) {
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    const int width = r.w * scale;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, f);
    // zlib's fastest level and no row filter: on these pictures that was
    // both the fastest and the smallest (the adaptive choice per row took a
    // third more time, the SUB and UP filters a tenth, for larger files).
    png_set_compression_level(w.png, 1);
    png_set_filter(w.png, 0, PNG_FILTER_NONE);
    png_set_IHDR(w.png, w.info, width, r.h * scale, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // A 32-bit surface holds 8 bits per channel: each is a shift away.
    const SDL_PixelFormat* fmt = s->format;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* line = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        png_byte* out = row.data();
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Uint32 v = line[x];
            const auto red = static_cast<png_byte>((v & fmt->Rmask) >> fmt->Rshift);
            const auto green = static_cast<png_byte>((v & fmt->Gmask) >> fmt->Gshift);
            const auto blue = static_cast<png_byte>((v & fmt->Bmask) >> fmt->Bshift);
            for (int k = 0; k < scale; ++k) {
                *out++ = red;
                *out++ = green;
                *out++ = blue;
            }
        }
        for (int k = 0; k < scale; ++k) png_write_row(w.png, row.data());
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    png_write_end(w.png, nullptr);
    return true;
}

// Writes through `path`.part, renamed to `path` once whole; prints why not,
// on a line of its own when a progress line stands on the terminal.
bool write_png(const fs::path& path, SDL_Surface* s, SDL_Rect r, int scale, bool after_progress) {
    fs::path part = path;
    part += ".part";
    errno = 0;
    File f(std::fopen(part.string().c_str(), "wb"));
    bool ok = f != nullptr;
    int error = errno;
    if (ok) {
        ok = png_write_area(f.get(), s, r, scale);
        if (std::fflush(f.get()) != 0 || std::ferror(f.get())) ok = false;
        error = errno;
        if (std::fclose(f.release()) != 0) ok = false;
    }
    std::error_code ec;
    if (ok) fs::rename(part, path, ec);
    if (!ok || ec) {
        if (after_progress) std::fputc('\n', stderr);
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", path.string().c_str(),
                     ec ? ec.message().c_str() : std::strerror(error != 0 ? error : EIO));
        fs::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Drawing the boxes
//-----------------------------------------------------------------------------

namespace {

// The pictures the window draws a box with, in the window's pixel layout.
struct Pictures {
    SDL_Surface* screen = nullptr;
    SDL_Surface* main_background = nullptr;
    SDL_Surface* box_backgrounds = nullptr;
    SDL_Surface* icon_strip = nullptr;
    ~Pictures() {
        release_font_cache();
        for (SDL_Surface* s : {main_background, box_backgrounds, icon_strip})
            if (s) SDL_FreeSurface(s);
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    }
};

// SDL with its dummy video driver: a window-sized surface in memory, never
// shown. Prints why not.
bool open_pictures(Pictures& p) {
    set_environment("SDL_VIDEODRIVER", "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "inktool: cannot start SDL to draw the boxes: %s\n", SDL_GetError());
        return false;
    }
    p.screen = SDL_SetVideoMode(ScreenWidth, ScreenHeight, 32, SDL_SWSURFACE);
    p.main_background = decode_image(main_background_png, main_background_png_size);
    p.box_backgrounds = decode_image(box_backgrounds_png, box_backgrounds_png_size);
    p.icon_strip = decode_image(icon_strip_png, icon_strip_png_size);
    if (!p.screen || p.screen->format->BytesPerPixel != 4 || !p.main_background || !p.box_backgrounds ||
        !p.icon_strip) {
        std::fprintf(stderr, "inktool: cannot draw the boxes: %s\n", SDL_GetError());
        return false;
    }
    use_screen_format(p.main_background, false);
    use_screen_format(p.box_backgrounds, true);
    use_screen_format(p.icon_strip, true);
    set_font_source(nullptr);
    return true;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The proofreading sheet
//-----------------------------------------------------------------------------

namespace {

struct SheetBox {
    std::string notation;   // the box's bytes in export's notation
    std::string image;      // file name in OUTDIR
};

struct SheetMessage {
    uint32_t record = 0;
    uint16_t id = 0;
    std::string anchor;     // preview_names: the id in hex, "_2"... for a repeated one
    std::vector<SheetBox> boxes;
    std::vector<std::string> warnings;
};

constexpr size_t WarningsShownOpen = 20;

void append_escaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string hex4(uint16_t id) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", static_cast<unsigned>(id));
    return s;
}

// The page's look: rows wrap to the screen's width, pictures shrink with it,
// so it reads on a phone as on a desktop.
const char SheetStyle[] =
    "body{font-family:sans-serif;margin:0 auto;padding:0 .5em;max-width:1100px;background:#fafafa;color:#222}"
    "header{position:sticky;top:0;background:#fafafa;padding:.3em 0;border-bottom:1px solid #ccc}"
    "h1{font-size:1.3em;margin:.2em 0}h2{font-size:1.05em;margin:.2em 0}"
    "#filter{font-size:1em;width:min(20em,90%)}"
    "details{margin:.3em 0}"
    ".message{border-bottom:1px solid #ddd;padding:.4em 0}"
    ".message.warned h2 a{color:#c00}"
    ".warnings{color:#c00;margin:.2em 0;padding-left:1.2em}"
    ".box{display:flex;flex-wrap:wrap;gap:.5em;align-items:flex-start;margin:.3em 0}"
    ".box pre{flex:1 1 16em;min-width:0;white-space:pre-wrap;word-break:break-word;margin:0;font-size:.9em;"
    "background:#fff;border:1px solid #e4e4e4;padding:.2em}"
    ".box img{flex:0 1 auto;max-width:100%;height:auto;image-rendering:pixelated}"
    "[hidden]{display:none!important}";

// The filter: a text that a row must contain (its id, its text or its
// warnings) and a switch for rows with warnings; the address may preset
// both (index.html?q=TEXT&warnings=1). No network, no framework.
const char SheetScript[] =
    "(function(){"
    "var q=document.getElementById('filter'),w=document.getElementById('only-warnings'),"
    "n=document.getElementById('shown'),rows=document.querySelectorAll('section.message');"
    "var p=new URLSearchParams(location.search);"
    "if(p.has('q'))q.value=p.get('q');if(p.get('warnings')==='1')w.checked=true;"
    "function apply(){var t=q.value.toLowerCase(),k=0;"
    "for(var i=0;i<rows.length;i++){var r=rows[i];"
    "var show=(!t||r.textContent.toLowerCase().indexOf(t)>=0)&&(!w.checked||r.classList.contains('warned'));"
    "r.hidden=!show;if(show)k++;}"
    "n.textContent=k+' of '+rows.length+' shown';}"
    "q.addEventListener('input',apply);w.addEventListener('change',apply);apply();})();";

std::string sheet_html(const std::vector<SheetMessage>& messages, const std::string& title, int image_w,
                       int image_h) {
    size_t boxes = 0, warnings = 0, warned = 0;
    for (const SheetMessage& m : messages) {
        boxes += m.boxes.size();
        warnings += m.warnings.size();
        warned += m.warnings.empty() ? 0 : 1;
    }
    std::string h;
    h.reserve(messages.size() * 600 + 4096);
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Proofreading: ";
    append_escaped(h, title);
    h += "</title>\n<style>";
    h += SheetStyle;
    h += "</style>\n</head>\n<body>\n<header>\n<h1>Proofreading: ";
    append_escaped(h, title);
    h += "</h1>\n<p id=\"summary\"><span id=\"count-messages\">" + std::to_string(messages.size()) +
         "</span> messages, <span id=\"count-boxes\">" + std::to_string(boxes) +
         "</span> boxes, <span id=\"count-warnings\">" + std::to_string(warnings) + "</span> warnings in " +
         std::to_string(warned) + (warned == 1 ? " message</p>\n" : " messages</p>\n");
    h += "<p><input id=\"filter\" type=\"search\" placeholder=\"Filter: id or text\" aria-label=\"Filter\"> "
         "<label><input id=\"only-warnings\" type=\"checkbox\"> only with warnings</label> "
         "<span id=\"shown\"></span></p>\n";
    if (warnings != 0) {
        // A short list stands open; a long one opens on a tap.
        h += warnings <= WarningsShownOpen ? "<details id=\"warning-list\" open>" : "<details id=\"warning-list\">";
        h += "<summary>Warnings</summary>\n<ul class=\"warnings\">\n";
        for (const SheetMessage& m : messages)
            for (const std::string& w : m.warnings) {
                h += "<li><a href=\"#" + m.anchor + "\">" + hex4(m.id) + "</a>: ";
                append_escaped(h, w);
                h += "</li>\n";
            }
        h += "</ul>\n</details>\n";
    }
    h += "</header>\n<main>\n";
    const std::string size = " width=\"" + std::to_string(image_w) + "\" height=\"" + std::to_string(image_h) + "\"";
    for (const SheetMessage& m : messages) {
        h += "<section class=\"message";
        if (!m.warnings.empty()) h += " warned";
        h += "\" id=\"" + m.anchor + "\">\n<h2><a href=\"#" + m.anchor + "\">" + hex4(m.id) +
             "</a> <small>record " + std::to_string(m.record) + "</small></h2>\n";
        if (!m.warnings.empty()) {
            h += "<ul class=\"warnings\">\n";
            for (const std::string& w : m.warnings) {
                h += "<li>";
                append_escaped(h, w);
                h += "</li>\n";
            }
            h += "</ul>\n";
        }
        h += "<div class=\"boxes\">\n";
        for (size_t b = 0; b < m.boxes.size(); ++b) {
            h += "<div class=\"box\"><pre>";
            append_escaped(h, m.boxes[b].notation);
            h += "</pre><img src=\"" + m.boxes[b].image + "\"" + size + " loading=\"lazy\" alt=\"" + hex4(m.id) +
                 " box " + std::to_string(b + 1) + "\"></div>\n";
        }
        h += "</div>\n</section>\n";
    }
    h += "</main>\n<script>";
    h += SheetScript;
    h += "</script>\n</body>\n</html>\n";
    return h;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] preview
//-----------------------------------------------------------------------------

namespace {

// The warnings of one box: lines past the room the editor's overflow mark
// allows, and lines the box does not show.
void box_warnings(const BoxView& box, uint32_t length, uint32_t number, std::vector<std::string>& out) {
    const int room = box_line_room(box.box_type, box.icon);
    uint32_t lines_drawn = 0;
    for (const LineFault& f : box_fit_faults(box.text, length, room)) {
        if (f.hidden) {
            lines_drawn = f.line + 1;
            continue;
        }
        out.push_back("box " + std::to_string(number) + ", line " + std::to_string(f.line + 1) + ": " +
                      std::to_string(f.width) + " px wide, the box has room for " + std::to_string(room));
    }
    if (lines_drawn > BoxLinesShown)
        out.push_back("box " + std::to_string(number) + ": " + std::to_string(lines_drawn) +
                      " lines, the box shows " + std::to_string(BoxLinesShown));
}

void tag_warnings(const ScriptRecord& now, const ScriptRecord* before, std::vector<std::string>& out) {
    if (!before || !before->has_message) return;
    const CodeCounts a = count_codes(now.text), b = count_codes(before->text);
    if (a.box_ends != b.box_ends)
        out.push_back(std::to_string(a.box_ends) + " box-end tags, " + std::to_string(b.box_ends) + " in the source");
    if (a.colours != b.colours)
        out.push_back(std::to_string(a.colours) + " colour tags, " + std::to_string(b.colours) + " in the source");
}

// Boxes the window can step to: its box index is a byte.
constexpr uint32_t MaxBoxesShown = 256;

}  // namespace

int command_preview(int argc, char** argv) {
    PreviewOptions o;
    const std::string fault = parse_preview_options(argc, argv, o);
    if (!fault.empty()) return usage_error(fault, PreviewUsage);
    if (o.help) {
        std::fputs(PreviewUsage, stdout);
        return ExitOk;
    }

    MessageFiles files;
    if (!read_message_files(o.dir, files)) return ExitFiles;
    if (!has_a_record(files)) return ExitProblems;
    const MessageSet set = read_message_set(files.table, files.data, nullptr);
    MessageSet source_set;
    const MessageSet* source = nullptr;
    if (!o.changed_since.empty()) {
        MessageFiles before;
        if (!read_message_files(o.changed_since, before)) return ExitFiles;
        source_set = read_message_set(before.table, before.data, nullptr);
        source = &source_set;
    }

    // Every id of --only must name a message, before anything is written.
    for (uint16_t id : o.only) {
        bool found = false;
        for (const ScriptRecord& r : set.records) found = found || (r.id == id && r.has_message);
        if (!found) {
            std::fprintf(stderr, "inktool: no message with id %s in %s\n", hex4(id).c_str(), o.dir.c_str());
            return ExitProblems;
        }
    }
    std::vector<uint32_t> chosen;
    for (size_t k = 0; k < set.records.size(); ++k) {
        const ScriptRecord& r = set.records[k];
        if (!r.has_message) continue;
        if (o.only_given && std::find(o.only.begin(), o.only.end(), r.id) == o.only.end()) continue;
        const ScriptRecord* before = source_record(source, k);
        if (source && before && same_message(r, *before)) continue;
        chosen.push_back(static_cast<uint32_t>(k));
    }

    // The folder, and no sheet in it until this run's is whole.
    const fs::path out = o.output;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) {
        std::fprintf(stderr, "inktool: cannot make the folder %s: %s\n", out.string().c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return ExitFiles;
    }
    const fs::path sheet = out / "index.html";
    fs::remove(sheet, ec);
    if (ec) {
        std::fprintf(stderr, "inktool: cannot replace %s: %s\n", sheet.string().c_str(), ec.message().c_str());
        return ExitFiles;
    }

    Pictures pictures;
    if (!open_pictures(pictures)) return ExitFiles;
    SDL_Rect area = BoxAreaRect;

    SDL_SetClipRect(pictures.screen, &area);
    const bool progress = is_terminal(stderr);
    const std::vector<std::string> names = preview_names(set);
    std::vector<SheetMessage> sheet_messages;
    sheet_messages.reserve(chosen.size());
    for (size_t n = 0; n < chosen.size(); ++n) {
        const uint32_t k = chosen[n];
        const ScriptRecord& r = set.records[k];
        SheetMessage m;
        m.record = k;
        m.id = r.id;
        m.anchor = names[k];
        // Each box as the window loads it.
        LoadedBoxText text;
        uint32_t found = 0;
        load_box(files.table, files.data, k, 0, text, found);
        const uint32_t boxes = found < MaxBoxesShown ? found : MaxBoxesShown;
        // Each box's text is the message's, as export writes it, cut where
        // the next box begins (its box-end tags stay with it).
        const std::vector<TextBox> cut = split_boxes(r.text);
        const bool cut_matches = cut.size() == found;
        for (uint32_t b = 0; b < boxes; ++b) {
            const BoxView view = load_box(files.table, files.data, k, b, text, found);
            const uint32_t length = static_cast<uint32_t>(
                static_cast<const uint8_t*>(std::memchr(text.bytes, EndOfBuffer, EditBufferSize)) - text.bytes);

            // Only the box area is kept, so only it is drawn: the clip
            // leaves every pixel inside as the whole window would have it.
            SDL_Rect from = area, to = area;
            SDL_BlitSurface(pictures.main_background, &from, pictures.screen, &to);
            draw_box(pictures.screen, view, pictures.box_backgrounds, pictures.icon_strip);

            SheetBox box;
            box.image = preview_image(m.anchor, b);
            if (cut_matches) {
                const size_t end = b + 1 < cut.size() ? cut[b + 1].begin : r.text.size();
                append_text_notation(box.notation, r.text.data() + cut[b].begin, end - cut[b].begin);
            } else {
                append_text_notation(box.notation, text.bytes, length);
            }
            if (!write_png(out / box.image, pictures.screen, area, o.scale, progress)) return ExitFiles;
            box_warnings(view, length, b + 1, m.warnings);
            m.boxes.push_back(std::move(box));
        }
        if (found > MaxBoxesShown)
            m.warnings.push_back(std::to_string(found) + " boxes: the editor steps through the first " +
                                 std::to_string(MaxBoxesShown) + " only");
        tag_warnings(r, source_record(source, k), m.warnings);
        sheet_messages.push_back(std::move(m));
        if (progress && (n % ProgressEvery == 0 || n + 1 == chosen.size()))
            std::fprintf(stderr, "\rpreview: %zu of %zu messages", n + 1, chosen.size());
    }
    if (progress && !chosen.empty()) std::fputc('\n', stderr);

    // The sheet is titled by the folder's name.
    fs::path named = fs::absolute(o.dir, ec).lexically_normal();
    if (!named.has_filename()) named = named.parent_path();
    const std::string title = named.filename().string().empty() ? o.dir : named.filename().string();
    const std::string html = sheet_html(sheet_messages, title, area.w * o.scale, area.h * o.scale);
    if (!write_output(sheet.string(), OutputContent{nullptr, html})) return ExitFiles;

    size_t boxes = 0, warnings = 0;
    for (const SheetMessage& m : sheet_messages) {
        boxes += m.boxes.size();
        warnings += m.warnings.size();
    }
    std::printf("preview: %zu messages, %zu boxes, %zu warnings: %s\n", sheet_messages.size(), boxes, warnings,
                sheet.string().c_str());
    return ExitOk;
}
