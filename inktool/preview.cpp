// preview.cpp - inktool preview: every box of the message set as the editor
// draws it, one PNG per box, and index.html, the proofreading sheet.
//
// Index
//   [SECTION] Usage and options
//   [SECTION] Which messages
//   [SECTION] PNG files
//   [SECTION] Drawing the boxes
//   [SECTION] The proofreading sheet
//   [SECTION] The output folder
//   [SECTION] preview
//
// The boxes are loaded by the store exactly as the window loads them (the
// box scan and the reload step on the message's record) and drawn by the
// renderer from a BoxView, onto the surface of the SDL dummy video driver:
// the same pixel layout, the same conversions and blits as the window, so a
// preview is the window's box area pixel for pixel, without the cursor.
//
// Nothing left in OUTDIR says a run is complete but the sheet: an old
// index.html is removed first, every PNG is written to a temporary name of
// its own, synced and renamed when whole, and index.html is written last,
// the same way. OUTDIR is new, empty, or an earlier run's: a marker file
// names the messages whose pictures preview wrote there, and no other file
// is ever replaced or removed.
#include <SDL.h>
#include <zlib.h>
#if INKTOOL_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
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
    "  --scale N             images N times as large (1 to 4), each pixel a square\n"
    "  --workers N           draw in N processes (1 to 8; default: one per processor)\n";

constexpr int MinPreviewScale = 1;
constexpr int MaxPreviewScale = 4;
// The surface drawn on: the window's main part, in the window's depth.
constexpr int ScreenWidth = MainWidth;
constexpr int ScreenHeight = WindowHeight;
// The source's pictures beside the changed ones: source-0003-1.png.
constexpr char SourceImagePrefix[] = "source-";
// The progress line is redrawn after this many messages.
constexpr uint32_t ProgressEvery = 64;
// The images are drawn by up to this many processes: inktool starts itself
// once more per processor, each worker drawing every Nth message (the
// messages n with n % N == K), while this process draws its own share and
// writes the sheet. Each PNG depends only on its pixels, so the files are
// the same whatever the count. A worker costs a start and the set's
// reading, so each gets at least MessagesPerWorker messages.
constexpr int MaxPreviewWorkers = 8;
constexpr size_t MessagesPerWorker = 64;

struct PreviewOptions {
    std::string dir = ".";
    std::string output;
    std::string changed_since;
    std::vector<uint16_t> only;
    bool only_given = false;
    int scale = MinPreviewScale;
    int workers = 0;         // 0: one per processor
    int worker = -1;         // in a worker: its share K of `workers` (--worker K/N)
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
                                 arg == "--scale" || arg == "--workers" || arg == "--worker";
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
        } else if (arg == "--workers") {
            if (value.size() != 1 || value[0] < '1' || value[0] > '0' + MaxPreviewWorkers)
                return "--workers takes a whole number from 1 to 8";
            o.workers = value[0] - '0';
        } else if (arg == "--worker") {
            // Only inktool itself gives this, to the workers it starts.
            if (value.size() != 3 || value[1] != '/' || value[2] < '2' || value[2] > '0' + MaxPreviewWorkers ||
                value[0] < '1' || value[0] >= value[2])
                return "--worker is inktool's own option for the processes it starts";
            o.worker = value[0] - '0';
            o.workers = value[2] - '0';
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

// A box area has a few dozen colours where the box picture is flat; a PNG of
// palette indices is then a third of the RGB bytes to compress. Most boxes
// lie over the window's background picture and have a thousand or more, so
// the test gives up at the 257th colour.
constexpr int MaxPaletteColours = 256;
// Open addressing over the surface's pixel values: a power of two, at least
// twice the palette, so a probe ends soon.
constexpr uint32_t ColourSlots = 1024;

struct Rgb8 {
    uint8_t r, g, b;
};

// The area's pixels as palette indices, row after row, and the palette of
// their colours in the order met. False when the area has more colours than
// a palette holds.
bool index_area(SDL_Surface* s, SDL_Rect r, std::vector<uint8_t>& indices, std::vector<Rgb8>& palette) {
    Uint32 slot_value[ColourSlots];
    int16_t slot_index[ColourSlots];
    std::fill(std::begin(slot_index), std::end(slot_index), int16_t{-1});
    indices.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
    palette.clear();
    const SDL_PixelFormat* fmt = s->format;
    uint8_t* to = indices.data();
    // Runs of one colour are the rule: the last pixel's index is kept.
    Uint32 last = 0;
    uint8_t last_index = 0;
    bool have_last = false;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* line = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Uint32 v = line[x];
            if (!have_last || v != last) {
                uint32_t h = (v * 2654435761u) >> 22;   // the top 10 bits: a slot of ColourSlots
                while (slot_index[h] >= 0 && slot_value[h] != v) h = (h + 1) & (ColourSlots - 1);
                if (slot_index[h] < 0) {
                    if (palette.size() == MaxPaletteColours) return false;
                    slot_value[h] = v;
                    slot_index[h] = static_cast<int16_t>(palette.size());
                    palette.push_back({static_cast<uint8_t>((v & fmt->Rmask) >> fmt->Rshift),
                                       static_cast<uint8_t>((v & fmt->Gmask) >> fmt->Gshift),
                                       static_cast<uint8_t>((v & fmt->Bmask) >> fmt->Bshift)});
                }
                last = v;
                last_index = static_cast<uint8_t>(slot_index[h]);
                have_last = true;
            }
            *to++ = last_index;
        }
    }
    return true;
}

// What one PNG is made in, kept from box to box: the filtered rows, the
// compressed stream and the file's bytes.
struct PngScratch {
    std::vector<uint8_t> rows, deflated, file, indices;
    std::vector<Rgb8> palette;
#if INKTOOL_LIBDEFLATE
    libdeflate_compressor* compressor = nullptr;
    ~PngScratch() {
        if (compressor) libdeflate_free_compressor(compressor);
    }
#endif
};

// The zlib stream of `in` into `out`. libdeflate where the build has it:
// on these pictures its fastest level took well under half of zlib's
// fastest time for smaller files; zlib's level 1 elsewhere.
bool deflate_rows(PngScratch& p) {
#if INKTOOL_LIBDEFLATE
    constexpr int DeflateLevel = 1;
    if (!p.compressor) p.compressor = libdeflate_alloc_compressor(DeflateLevel);
    if (!p.compressor) return false;
    p.deflated.resize(libdeflate_zlib_compress_bound(p.compressor, p.rows.size()));
    const size_t n = libdeflate_zlib_compress(p.compressor, p.rows.data(), p.rows.size(), p.deflated.data(),
                                              p.deflated.size());
    p.deflated.resize(n);
    return n != 0;
#else
    uLongf n = compressBound(static_cast<uLong>(p.rows.size()));
    p.deflated.resize(n);
    if (compress2(p.deflated.data(), &n, p.rows.data(), static_cast<uLong>(p.rows.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    p.deflated.resize(n);
    return true;
#endif
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

// One chunk: length, type, data, and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put_u32(out, static_cast<uint32_t>(size));
    const size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put_u32(out, static_cast<uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PngColourPalette = 3, PngColourRgb = 2;
constexpr uint8_t PngNoFilter = 0;

// The area `r` of a 32-bit surface as a whole PNG file in `p.file`, each
// pixel repeated `scale` times across and each row `scale` times down:
// palette indices where the area has at most 256 colours, else 8-bit RGB,
// rows unfiltered (on these pictures that was both the fastest and the
// smallest; the adaptive filter per row took a third more time).
bool encode_png(PngScratch& p, SDL_Surface* s, SDL_Rect r, int scale) {
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const bool palette = index_area(s, r, p.indices, p.palette);
    const size_t width = static_cast<size_t>(r.w) * static_cast<size_t>(scale);
    const size_t stride = 1 + width * (palette ? 1 : 3);
    p.rows.resize(stride * static_cast<size_t>(r.h) * static_cast<size_t>(scale));
    uint8_t* out = p.rows.data();
    // The format's masks and shifts held in locals: every byte written
    // through `out` could otherwise alias them, and they would be read
    // again for each pixel.
    const SDL_PixelFormat* fmt = s->format;
    const Uint32 rmask = fmt->Rmask, gmask = fmt->Gmask, bmask = fmt->Bmask;
    const int rshift = fmt->Rshift, gshift = fmt->Gshift, bshift = fmt->Bshift;
    for (int y = 0; y < r.h; ++y) {
        uint8_t* row = out;
        *out++ = PngNoFilter;
        if (palette) {
            const uint8_t* in = p.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(r.w);
            for (int x = 0; x < r.w; ++x)
                for (int k = 0; k < scale; ++k) *out++ = in[x];
        } else {
            // A 32-bit surface holds 8 bits per channel: each is a shift away.
            const auto* line =
                reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(s->pixels) + (r.y + y) * s->pitch);
            if (scale == 1) {
                for (int x = r.x; x < r.x + r.w; ++x) {
                    const Uint32 v = line[x];
                    out[0] = static_cast<uint8_t>((v & rmask) >> rshift);
                    out[1] = static_cast<uint8_t>((v & gmask) >> gshift);
                    out[2] = static_cast<uint8_t>((v & bmask) >> bshift);
                    out += 3;
                }
            } else {
                for (int x = r.x; x < r.x + r.w; ++x) {
                    const Uint32 v = line[x];
                    const auto red = static_cast<uint8_t>((v & rmask) >> rshift);
                    const auto green = static_cast<uint8_t>((v & gmask) >> gshift);
                    const auto blue = static_cast<uint8_t>((v & bmask) >> bshift);
                    for (int k = 0; k < scale; ++k) {
                        *out++ = red;
                        *out++ = green;
                        *out++ = blue;
                    }
                }
            }
        }
        for (int k = 1; k < scale; ++k) out = std::copy(row, row + stride, out);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (!deflate_rows(p)) return false;

    p.file.clear();
    p.file.insert(p.file.end(), std::begin(PngSignature), std::end(PngSignature));
    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(r.h * scale));
    // 8 bits, the colour type, deflate, filtering per row, no interlace.
    header.insert(header.end(), {8, palette ? PngColourPalette : PngColourRgb, 0, 0, 0});
    put_chunk(p.file, "IHDR", header.data(), header.size());
    if (palette) put_chunk(p.file, "PLTE", &p.palette[0].r, p.palette.size() * 3);
    put_chunk(p.file, "IDAT", p.deflated.data(), p.deflated.size());
    put_chunk(p.file, "IEND", nullptr, 0);
    return true;
}

// The PNG of the area written to `f`. One picture is made at a time, so its
// buffers and the compressor are kept for the next.
bool png_write_area(std::FILE* f, SDL_Surface* s, SDL_Rect r, int scale) {
    static PngScratch scratch;
    return encode_png(scratch, s, r, scale) &&
           std::fwrite(scratch.file.data(), 1, scratch.file.size(), f) == scratch.file.size();
}

// The pictures of a run, written whole under names of their own and put in
// place together: all written, then synced as one batch, then renamed, so
// the cost of making each durable is paid once (a sync per picture made
// the whole set's run 12 times as long).
struct PictureBatch {
    std::vector<std::string> temporaries;
    std::vector<fs::path> targets;
    ~PictureBatch() {
        // What was not put in place is ours and goes.
        for (const std::string& t : temporaries) remove_name(t);
    }
};

// Writes a new file of its own beside `path` (created exclusively: never
// through a link, a FIFO or anything else already by a name) into the
// batch; prints why not, on a line of its own when a progress line stands
// on the terminal.
bool write_png(PictureBatch& batch, const fs::path& path, SDL_Surface* s, SDL_Rect r, int scale,
               bool after_progress) {
    const std::string temporary = fresh_temporary_name(utf8_name(path));
    errno = 0;
    File f = create_new_file(temporary);
    if (f) {
        batch.temporaries.push_back(temporary);
        batch.targets.push_back(path);
    }
    bool ok = f != nullptr;
    int error = errno;
    if (ok) {
        ok = png_write_area(f.get(), s, r, scale);
        errno = 0;
        if (std::fflush(f.get()) != 0 || std::ferror(f.get())) ok = false;
        error = errno;
        if (std::fclose(f.release()) != 0) ok = false;
        if (error == 0) error = errno;
    }
    if (!ok) {
        if (after_progress) std::fputc('\n', stderr);
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", utf8_name(path).c_str(),
                     std::strerror(error != 0 ? error : EIO));
    }
    return ok;
}

// Syncs the batch and renames each picture into place; prints why not. The
// folder is synced with the sheet, written after them.
bool put_pictures_in_place(PictureBatch& batch) {
    errno = 0;
    if (!sync_written_files(batch.temporaries)) {
        std::fprintf(stderr, "inktool: cannot force the pictures to disk: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    for (size_t i = 0; i < batch.temporaries.size(); ++i) {
        if (!rename_over(batch.temporaries[i], utf8_name(batch.targets[i]))) {
            std::fprintf(stderr, "inktool: cannot write %s: %s\n", utf8_name(batch.targets[i]).c_str(),
                         std::strerror(errno != 0 ? errno : EIO));
            batch.temporaries.erase(batch.temporaries.begin(), batch.temporaries.begin() + static_cast<ptrdiff_t>(i));
            return false;
        }
    }
    batch.temporaries.clear();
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
    bool compared = false;             // --changed-since: the source stands beside it
    std::vector<SheetBox> source;      // the source's boxes (none: the source has no such message)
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
    ".sides{display:flex;flex-wrap:wrap;gap:1em}.sides>div{flex:1 1 24em;min-width:0}"
    ".sides h3{font-size:.9em;margin:.2em 0;color:#555}.source pre{background:#f3f3f3}"
    ".review{display:flex;flex-wrap:wrap;gap:.6em;align-items:center;margin:.2em 0 .6em}"
    ".review textarea{flex:1 1 16em;min-height:1.8em}"
    ".review.approved{border-left:4px solid #2a2}.review.needs-work{border-left:4px solid #d80}"
    ".csv{display:none}[hidden]{display:none!important}";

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
    "q.addEventListener('input',apply);w.addEventListener('change',apply);apply();})();"
    // The review: a state and a comment per box, kept in the browser's
    // storage under this sheet's address, and a CSV of them all
    // (id,box,state,comment) that inktool review reads.
    "(function(){"
    "var key='inkwright-review:'+location.pathname,saved={};"
    "try{saved=JSON.parse(localStorage.getItem(key)||'{}')||{};}catch(e){saved={};}"
    "var boxes=document.querySelectorAll('.review');"
    "function keep(){try{localStorage.setItem(key,JSON.stringify(saved));}catch(e){}}"
    "function show(r){var v=saved[r.dataset.key]||{};r.classList.toggle('approved',v.state==='approved');"
    "r.classList.toggle('needs-work',v.state==='needs work');}"
    "boxes.forEach(function(r){var k=r.dataset.key,v=saved[k]||{};"
    "r.querySelectorAll('input[type=radio]').forEach(function(b){b.checked=b.value===v.state;"
    "b.addEventListener('change',function(){saved[k]=saved[k]||{};saved[k].state=b.value;keep();show(r);});});"
    "var c=r.querySelector('textarea');c.value=v.comment||'';"
    "c.addEventListener('input',function(){saved[k]=saved[k]||{};saved[k].comment=c.value;keep();});show(r);});"
    "function field(t){t=String(t);return /[\",\\r\\n]/.test(t)?'\"'+t.replace(/\"/g,'\"\"')+'\"':t;}"
    "document.getElementById('export-review').addEventListener('click',function(){"
    "var lines=['id,box,state,comment'];"
    "boxes.forEach(function(r){var v=saved[r.dataset.key]||{};"
    "lines.push([r.dataset.id,r.dataset.box,v.state||'',v.comment||''].map(field).join(','));});"
    "var csv=lines.join('\\r\\n')+'\\r\\n';document.getElementById('review-csv').textContent=csv;"
    "var a=document.createElement('a');a.href=URL.createObjectURL(new Blob([csv],{type:'text/csv'}));"
    "a.download='review.csv';document.body.appendChild(a);a.click();a.remove();});"
    "})();";

// One box's review: approved or needs work, and a comment.
void append_review(std::string& h, const std::string& anchor, size_t box) {
    const std::string key = anchor + "/" + std::to_string(box);
    h += "<div class=\"review\" data-id=\"" + anchor + "\" data-box=\"" + std::to_string(box) + "\" data-key=\"" + key +
         "\"><label><input type=\"radio\" name=\"review-" + key + "\" value=\"approved\"> approved</label> "
         "<label><input type=\"radio\" name=\"review-" + key + "\" value=\"needs work\"> needs work</label> "
         "<textarea aria-label=\"Comment on " + anchor + " box " + std::to_string(box) +
         "\" placeholder=\"Comment\"></textarea></div>\n";
}

void append_boxes(std::string& h, const std::vector<SheetBox>& boxes, uint16_t id, const std::string& size,
                  const char* what, const std::string* review_anchor) {
    for (size_t b = 0; b < boxes.size(); ++b) {
        h += "<div class=\"box\"><pre>";
        append_escaped(h, boxes[b].notation);
        h += "</pre><img src=\"" + boxes[b].image + "\"" + size + " loading=\"lazy\" alt=\"" + hex4(id) + what +
             " box " + std::to_string(b + 1) + "\"></div>\n";
        if (review_anchor) append_review(h, *review_anchor, b + 1);
    }
}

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
         "<span id=\"shown\"></span> <button id=\"export-review\" type=\"button\">Export review (CSV)</button></p>\n"
         "<pre id=\"review-csv\" class=\"csv\"></pre>\n";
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
        if (m.compared) {
            // The source on the left, as it was; the changed text beside it.
            h += "<div class=\"sides\">\n<div class=\"source\"><h3>Source</h3>\n";
            if (m.source.empty()) h += "<p>(no such message in the source)</p>\n";
            append_boxes(h, m.source, m.id, size, " source", nullptr);
            h += "</div>\n<div class=\"changed\"><h3>Changed</h3>\n";
        }
        h += "<div class=\"boxes\">\n";
        append_boxes(h, m.boxes, m.id, size, "", &m.anchor);
        h += m.compared ? "</div>\n</div>\n</div>\n</section>\n" : "</div>\n</section>\n";
    }
    h += "</main>\n<script>";
    h += SheetScript;
    h += "</script>\n</body>\n</html>\n";
    return h;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The output folder
//-----------------------------------------------------------------------------
// The marker is written before any picture, naming every message whose
// pictures the run may write (and those of the earlier runs), so a run
// killed half-way leaves a folder the next run knows as its own. A picture
// "NAME-B.png" is ours when NAME is named there; index.html and the marker
// are ours in a marked folder. A user's file of such a name, or anything
// that is not a regular file, stops the run before it writes.

namespace {

constexpr char SheetName[] = "index.html";
constexpr char MarkerName[] = ".inktool-preview";
constexpr std::string_view MarkerHeader =
    "inktool preview wrote the proofreading sheet in this folder. It replaces index.html, this file and the "
    "pictures of the messages named below, and no other file.\n";
// Names of every record of the largest table, with room to spare.
constexpr uint64_t LargestMarker = 1 << 20;
// What a PNG file begins with, as the picture writer writes it.
const std::string_view PngStart(reinterpret_cast<const char*>(PngSignature), sizeof PngSignature);
constexpr std::string_view SheetStart = "<!DOCTYPE html>";
constexpr int ExitFolderNotOurs = 2;

// The message name of a picture's file name "NAME-B.png", or "".
std::string picture_owner(const std::string& file) {
    constexpr std::string_view Suffix = ".png";
    if (file.size() <= Suffix.size() || file.compare(file.size() - Suffix.size(), Suffix.size(), Suffix) != 0) return {};
    const size_t dash = file.rfind('-');
    const size_t digits_end = file.size() - Suffix.size();
    if (dash == std::string::npos || dash == 0 || dash + 1 == digits_end) return {};
    for (size_t i = dash + 1; i < digits_end; ++i)
        if (file[i] < '0' || file[i] > '9') return {};
    return file.substr(0, dash);
}

// What `file` (a temporary's name, its token's digits behind TemporaryInfix)
// was made for, or "".
std::string temporary_target(const std::string& file) {
    const size_t infix = std::strlen(TemporaryInfix);
    if (file.size() <= infix + TemporaryTokenDigits) return {};
    const size_t at = file.size() - TemporaryTokenDigits - infix;
    if (file.compare(at, infix, TemporaryInfix) != 0) return {};
    for (size_t i = at + infix; i < file.size(); ++i)
        if (!((file[i] >= '0' && file[i] <= '9') || (file[i] >= 'a' && file[i] <= 'f'))) return {};
    return file.substr(0, at);
}

// The first bytes of the regular file `path` (a link is not followed), up
// to `count`; false when it is no regular file or cannot be read.
bool read_start(const std::string& path, size_t count, std::string& start) {
    const int fd = open_reading_no_follow(path);
    if (fd < 0) return false;
    bool ok = descriptor_is_regular(fd);
    if (ok) {
        start.assign(count, '\0');
        const int64_t got = read_at(fd, reinterpret_cast<uint8_t*>(start.data()), count, 0);
        ok = got >= 0;
        start.resize(ok ? static_cast<size_t>(got) : 0);
    }
    close_descriptor(fd);
    return ok;
}

struct SheetFolder {
    std::set<std::string> owned;      // messages whose pictures are ours
    std::vector<fs::path> leftovers;  // temporaries of killed runs
};

// Makes OUTDIR, or takes it when it is empty or marked as ours, checks every
// name this run writes (`writes`: the messages' names) and removes the
// temporaries a killed run left; prints why not.
int claim_sheet_folder(const fs::path& out, const std::vector<std::string>& writes, SheetFolder& folder) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) {
        std::fprintf(stderr, "inktool: cannot make the folder %s: %s\n", utf8_name(out).c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return ExitFiles;
    }
    std::vector<std::string> entries;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(utf8_name(it->path().filename()));
    if (ec) {
        std::fprintf(stderr, "inktool: cannot read the folder %s: %s\n", utf8_name(out).c_str(), ec.message().c_str());
        return ExitFiles;
    }
    const std::string marker_path = utf8_name(out / MarkerName);
    std::string marker;
    const bool marked = name_kind_no_follow(marker_path) == NameKind::Regular &&
                        read_start(marker_path, LargestMarker, marker) &&
                        marker.compare(0, MarkerHeader.size(), MarkerHeader) == 0;
    if (!entries.empty() && !marked) {
        std::fprintf(stderr,
                     "inktool: %s holds files that inktool preview did not write; it writes into a new or empty "
                     "folder, or into one of its own earlier sheets; nothing was written\n",
                     utf8_name(out).c_str());
        return ExitFolderNotOurs;
    }
    for (size_t at = MarkerHeader.size(); at < marker.size();) {
        size_t line_end = marker.find('\n', at);
        if (line_end == std::string::npos) line_end = marker.size();
        if (line_end > at) folder.owned.insert(marker.substr(at, line_end - at));
        at = line_end + 1;
    }
    const std::set<std::string> written(writes.begin(), writes.end());
    for (const std::string& name : entries) {
        const std::string path = utf8_name(out / name);
        if (name == MarkerName) continue;
        if (const std::string target = temporary_target(name); !target.empty()) {
            // A killed run's temporary: its target is ours, and it begins as
            // what was being written there does, as far as it goes (one
            // killed before its first bytes is empty).
            const std::string_view start = target == MarkerName   ? MarkerHeader
                                           : target == SheetName   ? SheetStart
                                           : folder.owned.count(picture_owner(target)) ? PngStart
                                                                                       : std::string_view();
            std::string head;
            if (!start.empty() && read_start(path, start.size(), head) && start.substr(0, head.size()) == head)
                folder.leftovers.push_back(out / name);
            continue;
        }
        const std::string owner = picture_owner(name);
        if (name != SheetName && !written.count(owner)) continue;  // not a name this run writes
        if (name_kind_no_follow(path) == NameKind::Regular && (name == SheetName || folder.owned.count(owner))) continue;
        std::fprintf(stderr,
                     "inktool: %s is not a picture or sheet of an earlier preview (or not a regular file); it is left "
                     "as it is; nothing was written\n",
                     path.c_str());
        return ExitFolderNotOurs;
    }
    for (const fs::path& p : folder.leftovers) remove_name(utf8_name(p));
    // The marker names every message whose pictures may stand here.
    folder.owned.insert(written.begin(), written.end());
    std::string text(MarkerHeader);
    for (const std::string& name : folder.owned) text += name + "\n";
    DurableFault fault;
    if (!write_file_durably(marker_path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
                            fault)) {
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", marker_path.c_str(),
                     std::strerror(fault.error != 0 ? fault.error : EIO));
        return ExitFiles;
    }
    return ExitOk;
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
    Bytes source_table, source_data;
    if (!o.changed_since.empty()) {
        MessageFiles before;
        if (!read_message_files(o.changed_since, before)) return ExitFiles;
        source_set = read_message_set(before.table, before.data, nullptr);
        source = &source_set;
        source_table = std::move(before.table);
        source_data = std::move(before.data);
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
    const fs::path out = utf8_path(o.output);
    const std::vector<std::string> names = preview_names(set);
    std::vector<std::string> writes;
    writes.reserve(chosen.size());
    for (uint32_t k : chosen) writes.push_back(names[k]);
    // The source's pictures beside them, for the reviewer.
    if (source)
        for (uint32_t k : chosen) writes.push_back(std::string(SourceImagePrefix) + names[k]);
    // The run that writes the sheet claims the folder and removes its old
    // sheet before its workers start; they write into what it claimed (a
    // worker's claim could take another's live temporary for a killed run's).
    const bool is_worker = o.worker >= 0;
    SheetFolder folder;
    const fs::path sheet = out / SheetName;
    if (!is_worker) {
        if (int code = claim_sheet_folder(out, writes, folder); code != ExitOk) return code;
        if (name_kind_no_follow(utf8_name(sheet)) == NameKind::Regular && !remove_name(utf8_name(sheet))) {
            std::fprintf(stderr, "inktool: cannot replace %s: %s\n", utf8_name(sheet).c_str(), std::strerror(errno));
            return ExitFiles;
        }
    }
    std::error_code ec;

    // The shares: this process draws the messages n with mine[n % shares].
    // A worker that cannot be started leaves its share here.
    int shares = 1;
    std::vector<int64_t> workers;
    if (!is_worker) {
        const size_t most = std::max<size_t>(1, chosen.size() / MessagesPerWorker);
        shares = static_cast<int>(std::min<size_t>(
            o.workers > 0 ? static_cast<size_t>(o.workers)
                          : std::min<size_t>(processor_count(), MaxPreviewWorkers),
            o.workers > 0 ? MaxPreviewWorkers : most));
    } else {
        shares = o.workers;
    }
    std::vector<bool> mine(static_cast<size_t>(shares), !is_worker);
    if (is_worker) mine[static_cast<size_t>(o.worker)] = true;
    else mine[0] = true;
    for (int share = 1; share < shares && !is_worker; ++share) {
        std::vector<std::string> args = {"preview"};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back("--worker=" + std::to_string(share) + "/" + std::to_string(shares));
        const int64_t id = start_own_program(args);
        if (id == NoProgram) continue;
        workers.push_back(id);
        mine[static_cast<size_t>(share)] = false;
    }
    // Every worker is waited for, whatever this process meets.
    struct Workers {
        std::vector<int64_t>& ids;
        bool all_well() {
            bool well = true;
            for (int64_t id : ids) well = wait_program(id) == ExitOk && well;
            ids.clear();
            return well;
        }
        ~Workers() { all_well(); }
    } started{workers};

    Pictures pictures;
    if (!open_pictures(pictures)) return ExitFiles;
    SDL_Rect area = BoxAreaRect;

    SDL_SetClipRect(pictures.screen, &area);
    const bool progress = is_terminal(stderr);
    std::vector<SheetMessage> sheet_messages;
    sheet_messages.reserve(chosen.size());
    PictureBatch batch;
    // Draws every box of record k of the set whose bytes are `table` and
    // `data`, each as the window loads it, into
    // OUTDIR/<prefix><name>-<box>.png; with `warnings`, the fit warnings too.
    const auto draw_boxes = [&](const Bytes& table, const Bytes& data, uint32_t k, const ScriptRecord& r,
                                const std::string& image_name, std::vector<SheetBox>& drawn,
                                std::vector<std::string>* warnings, bool draw) {
        LoadedBoxText text;
        uint32_t found = 0;
        load_box(table, data, k, 0, text, found);
        const uint32_t boxes = found < MaxBoxesShown ? found : MaxBoxesShown;
        // Each box's text is the message's, as export writes it, cut where
        // the next box begins (its box-end tags stay with it).
        const std::vector<TextBox> cut = split_boxes(r.text);
        const bool cut_matches = cut.size() == found;
        for (uint32_t b = 0; b < boxes; ++b) {
            const BoxView view = load_box(table, data, k, b, text, found);
            const uint32_t length = static_cast<uint32_t>(
                static_cast<const uint8_t*>(std::memchr(text.bytes, EndOfBuffer, EditBufferSize)) - text.bytes);

            // Only the box area is kept, so only it is drawn: the clip
            // leaves every pixel inside as the whole window would have it.
            if (draw) {
                SDL_Rect from = area, to = area;
                SDL_BlitSurface(pictures.main_background, &from, pictures.screen, &to);
                draw_box(pictures.screen, view, pictures.box_backgrounds, pictures.icon_strip);
            }

            SheetBox box;
            box.image = preview_image(image_name, b);
            if (cut_matches) {
                const size_t end = b + 1 < cut.size() ? cut[b + 1].begin : r.text.size();
                append_text_notation(box.notation, r.text.data() + cut[b].begin, end - cut[b].begin);
            } else {
                append_text_notation(box.notation, text.bytes, length);
            }
            if (draw && !write_png(batch, out / box.image, pictures.screen, area, o.scale, progress && !is_worker))
                return false;
            if (warnings) box_warnings(view, length, b + 1, *warnings);
            drawn.push_back(std::move(box));
        }
        if (warnings && found > MaxBoxesShown)
            warnings->push_back(std::to_string(found) + " boxes: the editor steps through the first " +
                                std::to_string(MaxBoxesShown) + " only");
        return true;
    };
    // Whether this process drew each message of sheet_messages.
    std::vector<bool> drawn_here;
    drawn_here.reserve(chosen.size());
    for (size_t n = 0; n < chosen.size(); ++n) {
        const bool draw = mine[n % static_cast<size_t>(shares)];
        // A worker has no sheet to write: only its own messages.
        if (is_worker && !draw) continue;
        const uint32_t k = chosen[n];
        const ScriptRecord& r = set.records[k];
        SheetMessage m;
        m.record = k;
        m.id = r.id;
        m.anchor = names[k];
        m.compared = source != nullptr;
        if (!draw_boxes(files.table, files.data, k, r, m.anchor, m.boxes, &m.warnings, draw)) return ExitFiles;
        drawn_here.push_back(draw);
        tag_warnings(r, source_record(source, k), m.warnings);
        sheet_messages.push_back(std::move(m));
        if (progress && !is_worker && (n % ProgressEvery == 0 || n + 1 == chosen.size()))
            std::fprintf(stderr, "\rpreview: %zu of %zu messages", n + 1, chosen.size());
    }
    // The source's boxes of the same records, for the reviewer to compare:
    // source-<name>-<box>.png, drawn from the other folder's bytes, each by
    // the process that drew the changed one.
    if (source) {
        for (size_t i = 0; i < sheet_messages.size(); ++i) {
            SheetMessage& m = sheet_messages[i];
            const ScriptRecord* before = source_record(source, m.record);
            if (!before || !before->has_message) continue;
            if (!draw_boxes(source_table, source_data, m.record, *before, std::string(SourceImagePrefix) + m.anchor,
                            m.source, nullptr, drawn_here[i]))
                return ExitFiles;
        }
    }
    if (progress && !chosen.empty() && !is_worker) std::fputc('\n', stderr);
    if (!put_pictures_in_place(batch)) return ExitFiles;
    // A worker that failed has said why; no sheet then.
    if (!started.all_well()) return ExitFiles;
    if (is_worker) return ExitOk;

    // The sheet is titled by the folder's name.
    fs::path named = fs::absolute(utf8_path(o.dir), ec).lexically_normal();
    if (!named.has_filename()) named = named.parent_path();
    const std::string title = named.filename().empty() ? o.dir : utf8_name(named.filename());
    const std::string html = sheet_html(sheet_messages, title, area.w * o.scale, area.h * o.scale);
    DurableFault fault_written;
    if (!write_file_durably(utf8_name(sheet),
                            [&](FILE* f) { return std::fwrite(html.data(), 1, html.size(), f) == html.size(); },
                            fault_written)) {
        std::fprintf(stderr, "inktool: cannot write %s: %s\n", utf8_name(sheet).c_str(),
                     std::strerror(fault_written.error != 0 ? fault_written.error : EIO));
        return ExitFiles;
    }

    size_t boxes = 0, warnings = 0;
    for (const SheetMessage& m : sheet_messages) {
        boxes += m.boxes.size();
        warnings += m.warnings.size();
    }
    std::printf("preview: %zu messages, %zu boxes, %zu warnings: %s\n", sheet_messages.size(), boxes, warnings,
                utf8_name(sheet).c_str());
    return ExitOk;
}
