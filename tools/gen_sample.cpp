// gen_sample.cpp - writes a deterministic set of sample message files, and
// optionally a synthetic ROM image that holds them, for the tests, the
// benchmarks and the demo. Every text in them is made up here: sentences
// about an invented village, its people and their odd belongings.
//
//   gen_sample [--entries N] [--seed S] [--out DIR] [--rom PATH]
//              [--rom-size BYTES] [--verbose] [--quiet] [--help]
//
//   --entries N       records in "mm_table", the terminating last record
//                     included: 1 to 4590 (default 4590, the full table)
//   --seed S          seed of the generator, decimal or 0x-hex (default
//                     0x1A6D0C5D); the same seed and N give the same bytes
//                     on every run and every machine
//   --out DIR         folder that receives "mm_table" and
//                     "mm_message_data_static" (default: the current
//                     folder; created when missing)
//   --rom PATH        also write a synthetic big-endian ROM image to PATH
//                     (relative to the current folder, not to DIR)
//   --rom-size BYTES  size of that image (default 33554432, 32 MiB)
//   --verbose         print one summary line on standard output
//   --quiet           print nothing (the default)
//   --help            print this usage
//
// Exit code 0 on success; 1 with one line on standard error for a bad
// option or a file that could not be written.
//
// The files: one 8-byte record per message (id, box style, 0, big-endian
// address with top byte 0x08 and the 24-bit offset), records in data order
// with increasing ids, every message on a multiple of 4 with zero padding in
// front of it, an 11-byte header (box type, position, icon, two carried
// words, four 0xFF bytes) and a text of one to six boxes ended by 0xBF. The
// last record (id 0xFFFF) terminates the table and points at a short final
// message.
//
// The ROM image: word 0x80371240 first, filler bytes from the generator,
// the start word (0x1A6D0) and end word (0x1A6D4) around the data placed at
// RomDataStart, and a full 4590-record table at 0xC5D0D8 (the sample's
// records, then copies of its terminating record), so extracting from it
// always gives a 36720-byte table. Its header checksums are the true ones,
// computed by rn64crc's own code, so `rn64crc` agrees with the image.
//
// Index
//   [SECTION] Limits and layout
//   [SECTION] Random numbers
//   [SECTION] Word lists and sentence templates
//   [SECTION] Boxes and messages
//   [SECTION] The message set
//   [SECTION] The ROM image
//   [SECTION] Options and main
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "romtool/n64crc.h"
#include "store/store.h"

//-----------------------------------------------------------------------------
// [SECTION] Limits and layout
//-----------------------------------------------------------------------------

constexpr uint32_t FullTableRecords = TableRecords;  // the game's whole table
constexpr uint32_t DefaultSeed = 0x1A6D0C5D;
constexpr uint32_t MaxLineChars = 28;      // what fits a game box comfortably
constexpr uint32_t MaxLinesPerBox = 4;
constexpr uint32_t MaxBoxesPerMessage = 6;
constexpr uint8_t AddressTopByte = 0x08;
constexpr uint16_t TerminatorId = 0xFFFF;

constexpr uint32_t RomFirstWord = 0x80371240;
// The words and the table where the game keeps them (format/game.h).
constexpr uint32_t RomStartWordOffset = StartWordOffset;
constexpr uint32_t RomEndWordOffset = EndWordOffset;
constexpr uint32_t RomTableOffset = TableOffset;
constexpr uint64_t RomTableSize = TableSize;
constexpr uint32_t RomDataStart = 0x00A00000;
constexpr uint64_t DefaultRomSize = 32ull << 20;
constexpr uint32_t RomNameOffset = 0x20;
constexpr char RomName[] = "INKWRIGHT SAMPLE    ";  // 20 bytes, blank-padded

using Bytes = std::vector<uint8_t>;

//-----------------------------------------------------------------------------
// [SECTION] Random numbers
//-----------------------------------------------------------------------------
// xorshift64* with a splitmix64-mixed seed: tiny, fast and the same
// everywhere (no library distribution, whose results differ between
// standard libraries).

struct Rng {
    uint64_t state;
};

static uint64_t splitmix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

static Rng make_rng(uint64_t seed) {
    Rng r{splitmix64(seed)};
    if (r.state == 0) r.state = 1;
    return r;
}

static uint64_t next_u64(Rng& r) {
    r.state ^= r.state >> 12;
    r.state ^= r.state << 25;
    r.state ^= r.state >> 27;
    return r.state * 0x2545F4914F6CDD1Dull;
}

// 0 .. n-1 (n > 0); the tiny bias of the modulo does not matter here.
static uint32_t below(Rng& r, uint32_t n) { return static_cast<uint32_t>((next_u64(r) >> 32) % n); }
static bool chance(Rng& r, uint32_t percent) { return below(r, 100) < percent; }

template <typename T, size_t N>
static const T& pick(Rng& r, const T (&items)[N]) {
    return items[below(r, static_cast<uint32_t>(N))];
}

// Picks an index by integer weights.
template <size_t N>
static uint32_t weighted(Rng& r, const uint32_t (&weights)[N]) {
    uint32_t total = 0;
    for (uint32_t w : weights) total += w;
    uint32_t x = below(r, total);
    for (uint32_t i = 0; i < N; ++i) {
        if (x < weights[i]) return i;
        x -= weights[i];
    }
    return N - 1;
}

//-----------------------------------------------------------------------------
// [SECTION] Word lists and sentence templates
//-----------------------------------------------------------------------------
// Templates use {name}, {place}, {thing}, {btn} (a controller picture),
// {sym} (a special character), {face} (the face glyph) and {num}.

static const char* const Names[] = {
    "Pell", "Brindle", "Odette", "Marrow", "Tamsin", "Corbin", "Wendle", "Fenna",
    "Old Hob", "Ivo", "Lark", "Merritt", "Nettle", "Quill", "Rusk", "Saffi",
    "Tobin", "Wren", "Granny Sorrel", "the Miller",
};
static const char* const Places[] = {
    "Bramblewick", "Thistledown", "Mossgrove", "Hollowmere", "Cinderfold",
    "Larkspur Hill", "Fernbottom", "Owlbridge", "the Mill Pond", "the Old Well",
    "Tinker's Lane", "Gloamwood", "the Ferry Slip", "Puddle Square",
};
static const char* const Things[] = {
    "lantern", "copper kettle", "acorn", "silver bell", "apple cake",
    "moon pebble", "brass key", "rope ladder", "blue feather", "lucky button",
    "turnip", "spindle", "music box", "milk jug", "fairy lamp", "wax seal",
    "star map", "goose egg",
};
static const char* const Templates[] = {
    "Have you seen my {thing}? I left it near {place}.",
    "{name} says the {thing} hums at night.",
    "The bridge to {place} closes at dusk.",
    "Bring me a {thing} and I will tell you a secret.",
    "Mind the geese, traveller!",
    "Oh! You gave me a fright.",
    "The lantern festival starts in {num} days.",
    "Press {btn} to ring the bell.",
    "You got the {thing}!",
    "It costs {num} pips. Fair price, no haggling.",
    "Hmm... the wind smells of rain.",
    "{name} is waiting for you by {place}.",
    "Would you carry this {thing} to {name}?",
    "Look for the {face} mark on the signpost.",
    "Hold {btn} and turn the crank slowly.",
    "The stars over {place} are upside down tonight.",
    "Nobody has opened the door of {place} for {num} years.",
    "My {thing} went missing again. Typical.",
    "Shh! {name} is asleep in the hay.",
    "Follow the path of {sym} stones.",
    "Tea? It's nettle and a little {thing}.",
    "Good day! Mind the puddles on {place}.",
    "{name} traded a {thing} for a {thing}.",
    "Don't tell {name}, but I took the {thing}.",
};
// A small question with two answers in a colour, the way choice boxes look.
static const char* const Questions[] = {
    "Will you help?", "Shall we go on?", "Buy the {thing}?", "Rest a while?",
    "Ring the bell?",
};
static const char* const Answers[][2] = {
    {"Yes, gladly", "Not now"}, {"Of course", "No thanks"}, {"Let's go", "Wait"},
};

// Sounds that the editor's table knows by name, and some it does not.
// Neither list has a byte that ends a box or a message.
static const uint16_t KnownSoundIds[] = {
    0x28D8, 0x3880, 0x290B, 0x2925, 0x3A75, 0x4853, 0x6903, 0x6905,
    0x690A, 0x6938, 0x6951, 0x697C, 0x6980,
};
static const uint16_t UnknownSoundIds[] = {0x1234, 0x6A01, 0x2222, 0x4F4F, 0x0800, 0x7E20};

// Icon numbers that show a picture, plus a few that show none.
static const uint8_t PictureIcons[] = {
    0x01, 0x02, 0x0A, 0x14, 0x1E, 0x25, 0x32, 0x3C, 0x4C, 0x55, 0x5A, 0x63,
    0x6E, 0x78, 0x7F, 0x84, 0x8C, 0x96, 0xA0, 0xAA, 0xB3, 0xDD, 0xE5, 0xF0,
};
static const uint8_t BlankIcons[] = {0x00, 0x2B, 0xC5, 0xFD, 0xFF};
constexpr uint8_t NoIcon = NoIconByte;

//-----------------------------------------------------------------------------
// [SECTION] Boxes and messages
//-----------------------------------------------------------------------------

// One word as it will be laid out: its bytes, how many characters it shows,
// its colour, and whether it sticks to the word before it (punctuation).
struct Word {
    Bytes bytes;
    uint32_t chars;
    uint8_t colour;
    bool glued;
};

static void add_text_words(std::vector<Word>& out, std::string_view text, uint8_t colour) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) {
            Word w{Bytes(text.begin() + i, text.begin() + j), static_cast<uint32_t>(j - i), colour, false};
            out.push_back(std::move(w));
        }
        i = j;
    }
}

// Colours by kind of word, so every colour code shows up in a full set.
static uint8_t colour_for(Rng& r, std::string_view kind) {
    if (kind == "place") return chance(r, 70) ? 1 : 6;
    if (kind == "thing") {
        static const uint8_t c[] = {2, 4, 5, 8};
        return pick(r, c);
    }
    if (kind == "name") return chance(r, 60) ? 3 : 7;
    return 0;
}

// Expands one template into words. Punctuation right after a placeholder
// stays uncoloured and glued to it.
static void expand_template(Rng& r, std::string_view t, std::vector<Word>& out) {
    size_t i = 0;
    bool glue_next = false;
    while (i < t.size()) {
        if (t[i] != '{') {
            size_t j = i;
            while (j < t.size() && t[j] != '{') ++j;
            std::string_view plain = t.substr(i, j - i);
            const size_t first = out.size();
            add_text_words(out, plain, 0);
            if (glue_next && first < out.size() && plain.front() != ' ') out[first].glued = true;
            glue_next = false;
            i = j;
            continue;
        }
        const size_t close = t.find('}', i);
        std::string_view kind = t.substr(i + 1, close - i - 1);
        const bool glued = i > 0 && t[i - 1] != ' ';
        const size_t first = out.size();
        if (kind == "name" || kind == "place" || kind == "thing") {
            const char* phrase = kind == "name" ? pick(r, Names) : kind == "place" ? pick(r, Places) : pick(r, Things);
            add_text_words(out, phrase, colour_for(r, kind));
        } else if (kind == "btn") {
            out.push_back({Bytes{static_cast<uint8_t>(0xB0 + below(r, 12))}, 1, 0, false});
        } else if (kind == "sym") {
            out.push_back({Bytes{static_cast<uint8_t>(0x7F + below(r, 0xAF - 0x7F + 1))}, 1, 0, false});
        } else if (kind == "face") {
            out.push_back({Bytes{FaceGlyph}, 1, 0, false});
        } else if (kind == "num") {
            add_text_words(out, std::to_string(2 + below(r, 98)), 0);
        }
        if (glued && first < out.size()) out[first].glued = true;
        glue_next = true;
        i = close + 1;
    }
}

// Lays words out into at most MaxLinesPerBox lines of MaxLineChars
// characters, with NewLine between lines and colour codes where the colour
// changes; a colour still open at the end is closed with 0x00. Returns how
// many words fitted.
static size_t lay_out_box(const std::vector<Word>& words, size_t from, Bytes& out) {
    uint32_t line = 0, line_chars = 0;
    uint8_t colour = 0;
    size_t k = from;
    while (k < words.size()) {
        // A word with the punctuation glued after it moves as one piece.
        size_t end = k + 1;
        uint32_t chars = words[k].chars;
        while (end < words.size() && words[end].glued) chars += words[end++].chars;
        const uint32_t need = line_chars == 0 ? chars : line_chars + 1 + chars;
        if (line_chars != 0 && need > MaxLineChars) {
            if (line + 1 == MaxLinesPerBox) break;
            if (colour != ColourCodeDefault && words[k].colour == ColourCodeDefault) {
                out.push_back(ColourCodeDefault);  // end the colour on its own line
                colour = ColourCodeDefault;
            }
            out.push_back(NewLine);
            ++line;
            line_chars = 0;
        }
        for (size_t i = k; i < end; ++i) {
            const Word& w = words[i];
            // A colour ends before the blank and starts after it, the way
            // the game's own texts do it.
            if (w.colour != colour && w.colour == ColourCodeDefault) {
                out.push_back(ColourCodeDefault);
                colour = ColourCodeDefault;
            }
            if (i == k && line_chars != 0) out.push_back(' ');
            if (w.colour != colour) {
                out.push_back(w.colour);
                colour = w.colour;
            }
            out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        }
        line_chars = line_chars == 0 ? chars : line_chars + 1 + chars;
        k = end;
    }
    if (colour != 0) out.push_back(ColourCodeDefault);
    return k - from;
}

static uint8_t safe_argument_byte(Rng& r) {
    // Printable, so no argument byte can be mistaken for a box or message end.
    return static_cast<uint8_t>(0x20 + below(r, 0x5F));
}

static void append_triple(Bytes& out, uint8_t code, uint16_t value) {
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

static void append_sound(Rng& r, Bytes& out) {
    const uint16_t id = chance(r, 80) ? pick(r, KnownSoundIds) : pick(r, UnknownSoundIds);
    append_triple(out, SoundCode, id);
}

static void append_hidden_triple(Rng& r, Bytes& out) {
    out.push_back(pick(r, HiddenTripleCodes));
    out.push_back(0x00);
    out.push_back(safe_argument_byte(r));
}

static uint8_t box_end_code(Rng& r) {
    static const uint32_t weights[std::size(BoxEndCodes)] = {50, 15, 15, 10, 10};  // 0x10 most often
    return BoxEndCodes[weighted(r, weights)];
}

// The text of one box, without its end.
static void append_box_text(Rng& r, Bytes& out) {
    if (chance(r, 15)) append_sound(r, out);
    if (chance(r, 6)) append_hidden_triple(r, out);

    std::vector<Word> words;
    if (chance(r, 10)) {
        // A question with two coloured answers on their own lines.
        expand_template(r, pick(r, Questions), words);
        lay_out_box(words, 0, out);
        const auto& a = pick(r, Answers);
        out.push_back(NewLine);
        out.push_back(0x02);
        out.insert(out.end(), a[0], a[0] + std::strlen(a[0]));
        out.push_back(NewLine);
        out.insert(out.end(), a[1], a[1] + std::strlen(a[1]));
        out.push_back(ColourCodeDefault);
    } else {
        // Up to three sentences, as many as fit the box whole.
        static const uint32_t sentence_weights[] = {45, 40, 15};
        const uint32_t sentences = 1 + weighted(r, sentence_weights);
        Bytes laid;
        uint32_t previous = UINT32_MAX;
        for (uint32_t s = 0; s < sentences; ++s) {
            std::vector<Word> more = words;
            uint32_t t = below(r, std::size(Templates));
            if (t == previous) t = (t + 1) % std::size(Templates);
            previous = t;
            expand_template(r, Templates[t], more);
            Bytes attempt;
            if (lay_out_box(more, 0, attempt) < more.size() && s > 0) break;
            words = std::move(more);
            laid = std::move(attempt);
        }
        out.insert(out.end(), laid.begin(), laid.end());
    }
    if (chance(r, 4)) append_hidden_triple(r, out);
}

static void append_header(Rng& r, Bytes& out) {
    static const uint32_t type_weights[16] = {40, 8, 6, 5, 4, 4, 4, 3, 3, 3, 3, 3, 3, 4, 3, 4};
    uint8_t type = static_cast<uint8_t>(weighted(r, type_weights));
    if (chance(r, 2)) type |= static_cast<uint8_t>((1 + below(r, 15)) << 4);  // stray high bits
    // The named positions mostly, and a few bytes that are none of them.
    static const uint8_t positions[] = {BoxPositionBottom, BoxPositionTop, BoxPositionCenter, 0x05, 0x30, 0x01};
    static const uint32_t position_weights[] = {50, 20, 20, 4, 3, 3};
    uint8_t icon = NoIcon;
    if (chance(r, 25)) icon = pick(r, PictureIcons);
    else if (chance(r, 4)) icon = pick(r, BlankIcons);
    const uint16_t next_id = chance(r, 85) ? 0xFFFF : static_cast<uint16_t>(below(r, 0x3500));
    const uint16_t price = chance(r, 85) ? 0xFFFF : static_cast<uint16_t>(5 * (1 + below(r, 100)));

    uint8_t header[MessageHeaderSize] = {};
    header[HeaderTypeByte] = type;
    header[HeaderPositionByte] = positions[weighted(r, position_weights)];
    header[HeaderIconByte] = icon;
    set_header_carried(header, 0, next_id);
    set_header_carried(header, 1, price);
    set_header_unused(header, 0xFFFFFFFF);
    out.insert(out.end(), header, header + MessageHeaderSize);
}

static void append_message(Rng& r, Bytes& out) {
    append_header(r, out);
    static const uint32_t box_weights[MaxBoxesPerMessage] = {40, 30, 15, 8, 4, 3};
    const uint32_t boxes = 1 + weighted(r, box_weights);
    for (uint32_t b = 0; b < boxes; ++b) {
        append_box_text(r, out);
        if (b + 1 < boxes) {
            out.push_back(box_end_code(r));
            if (chance(r, 25)) out.push_back(box_end_code(r));  // doubled end
        }
    }
    out.push_back(EndOfMessage);
}

static void append_final_message(Bytes& out) {
    uint8_t header[MessageHeaderSize] = {};  // a black box at the bottom
    header[HeaderIconByte] = NoIcon;
    set_header_carried(header, 0, 0xFFFF);
    set_header_carried(header, 1, 0xFFFF);
    set_header_unused(header, 0xFFFFFFFF);
    out.insert(out.end(), header, header + MessageHeaderSize);
    const char text[] = "The end.";
    out.insert(out.end(), text, text + std::strlen(text));
    out.push_back(EndOfMessage);
}

//-----------------------------------------------------------------------------
// [SECTION] The message set
//-----------------------------------------------------------------------------

struct SampleSet {
    Bytes table;
    Bytes data;
};

static void append_record(Bytes& table, uint16_t id, uint8_t box_style, uint32_t offset) {
    uint8_t record[TableRecordSize] = {};
    record[RecordIdByte] = static_cast<uint8_t>(id >> 8);
    record[RecordIdByte + 1] = static_cast<uint8_t>(id);
    record[RecordStyleByte] = box_style;
    record[RecordOffsetByte - 1] = AddressTopByte;  // the address's top byte
    set_record_offset(record, offset);
    table.insert(table.end(), record, record + TableRecordSize);
}

static SampleSet generate(uint32_t entries, uint64_t seed) {
    Rng r = make_rng(seed);
    SampleSet s;
    s.table.reserve(entries * TableRecordSize);
    uint32_t id = below(r, 4);
    const uint32_t messages = entries - 1;
    for (uint32_t m = 0; m < messages; ++m) {
        while (s.data.size() % MessageAlignment != 0) s.data.push_back(0x00);
        static const uint8_t styles[] = {0x00, 0x00, 0x00, 0x01, 0x10, 0x11, 0x20, 0x32};
        append_record(s.table, static_cast<uint16_t>(id), pick(r, styles), static_cast<uint32_t>(s.data.size()));
        append_message(r, s.data);
        // Ids climb in small steps with the odd gap, and always stay below
        // the terminator's.
        const uint32_t gap = chance(r, 85) ? 1 : 2 + below(r, 15);
        const uint32_t remaining = messages - m - 1;
        id = id + gap + remaining < TerminatorId ? id + gap : id + 1;
    }
    while (s.data.size() % MessageAlignment != 0) s.data.push_back(0x00);
    append_record(s.table, TerminatorId, 0x00, static_cast<uint32_t>(s.data.size()));
    append_final_message(s.data);
    return s;
}

//-----------------------------------------------------------------------------
// [SECTION] The ROM image
//-----------------------------------------------------------------------------

static void put_word(Bytes& rom, uint32_t at, uint32_t value) {
    rom[at] = static_cast<uint8_t>(value >> 24);
    rom[at + 1] = static_cast<uint8_t>(value >> 16);
    rom[at + 2] = static_cast<uint8_t>(value >> 8);
    rom[at + 3] = static_cast<uint8_t>(value);
}

// Returns an empty string when the layout fits, else the reason.
static std::string build_rom(const SampleSet& s, uint64_t seed, uint64_t rom_size, Bytes& rom) {
    const uint64_t data_end = static_cast<uint64_t>(RomDataStart) + s.data.size();
    const uint64_t table_end = static_cast<uint64_t>(RomTableOffset) + RomTableSize;
    if (data_end > RomTableOffset) return "the message data does not fit before the table";
    if (rom_size < table_end) return "--rom-size must be at least " + std::to_string(table_end) + " bytes";
    if (rom_size > (1ull << 32)) return "--rom-size must be at most 4294967296 bytes";

    rom.assign(static_cast<size_t>(rom_size), 0);
    Rng r = make_rng(seed ^ 0x524F4D00ull);  // its own stream: filler does not follow the text
    size_t i = 0;
    for (; i + 8 <= rom.size(); i += 8) {
        const uint64_t v = next_u64(r);
        std::memcpy(&rom[i], &v, 8);  // byte order does not matter for filler
    }
    for (; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(next_u64(r));

    put_word(rom, 0, RomFirstWord);
    std::memcpy(&rom[RomNameOffset], RomName, sizeof(RomName) - 1);
    put_word(rom, RomStartWordOffset, RomDataStart);
    put_word(rom, RomEndWordOffset, static_cast<uint32_t>(data_end));
    std::copy(s.data.begin(), s.data.end(), rom.begin() + RomDataStart);

    // A full table: the sample's records, then copies of its terminator.
    const size_t records = s.table.size() / TableRecordSize;
    const size_t copied = std::min<size_t>(records, FullTableRecords);
    std::copy(s.table.begin(), s.table.begin() + copied * TableRecordSize, rom.begin() + RomTableOffset);
    const auto last = s.table.end() - TableRecordSize;
    for (size_t k = copied; k < FullTableRecords; ++k)
        std::copy(last, s.table.end(), rom.begin() + RomTableOffset + k * TableRecordSize);

    // Last, once every summed byte is in place; the boot code is filler, so
    // the chip is the one rn64crc takes for a boot code it does not know.
    const Checksum sum = compute_checksum(rom.data(), recognise_chip(rom.data()));
    const std::array<uint8_t, 8> words = checksum_bytes(sum);
    std::copy(words.begin(), words.end(), rom.begin() + Crc1Offset);
    return {};
}

//-----------------------------------------------------------------------------
// [SECTION] Options and main
//-----------------------------------------------------------------------------

static const char Usage[] =
    "usage: gen_sample [--entries N] [--seed S] [--out DIR] [--rom PATH]\n"
    "                  [--rom-size BYTES] [--verbose] [--quiet] [--help]\n"
    "Writes deterministic sample files mm_table and mm_message_data_static.\n"
    "  --entries N       table records, the terminating record included:\n"
    "                    1 to 4590 (default 4590)\n"
    "  --seed S          generator seed, decimal or 0x-hex (default 0x1A6D0C5D)\n"
    "  --out DIR         folder for the two files (default: current folder;\n"
    "                    created when missing)\n"
    "  --rom PATH        also write a synthetic big-endian ROM image: first\n"
    "                    word 0x80371240, data start/end words at 0x1A6D0 and\n"
    "                    0x1A6D4, data at 0xA00000, a full 4590-record table\n"
    "                    at 0xC5D0D8\n"
    "  --rom-size BYTES  size of the ROM image (default 33554432)\n"
    "  --verbose         print a summary line\n"
    "  --quiet           print nothing (default)\n";

struct Options {
    uint32_t entries = FullTableRecords;
    uint64_t seed = DefaultSeed;
    std::string out_dir = ".";
    std::string rom_path;
    uint64_t rom_size = DefaultRomSize;
    bool verbose = false;
};

static int fail(const std::string& message) {
    std::fprintf(stderr, "gen_sample: %s\n", message.c_str());
    return 1;
}

static bool parse_number(const std::string& text, uint64_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    value = v;
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

static bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.string().c_str(), "wb"));
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    ok = ok && std::fflush(f.get()) == 0;
    return std::fclose(f.release()) == 0 && ok;
}

// Returns an empty string on success, else the reason.
static std::string parse_options(int argc, char** argv, Options& o, bool& help) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const size_t eq = arg.find('=');
        const bool inline_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inline_value) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (arg == "--help" || arg == "-h") { help = true; continue; }
        if (arg == "--quiet") { o.verbose = false; continue; }
        if (arg == "--verbose") { o.verbose = true; continue; }
        const bool takes_value = arg == "--entries" || arg == "--seed" || arg == "--out" || arg == "--rom" ||
                                 arg == "--rom-size";
        if (!takes_value) return "unknown option " + arg + " (see --help)";
        if (!inline_value) {
            if (i + 1 >= argc) return arg + " needs a value";
            value = argv[++i];
        }
        uint64_t n = 0;
        if (arg == "--out" || arg == "--rom") {
            if (value.empty()) return arg + " needs a value";
            (arg == "--out" ? o.out_dir : o.rom_path) = value;
        } else if (!parse_number(value, n)) {
            return arg + " needs a number, not '" + value + "'";
        } else if (arg == "--entries") {
            if (n < 1 || n > FullTableRecords) return "--entries must be between 1 and " + std::to_string(FullTableRecords);
            o.entries = static_cast<uint32_t>(n);
        } else if (arg == "--seed") {
            o.seed = n;
        } else {
            o.rom_size = n;
        }
    }
    return {};
}

int main(int argc, char** argv) {
    Options o;
    bool help = false;
    const std::string error = parse_options(argc, argv, o, help);
    if (!error.empty()) return fail(error);
    if (help) {
        std::fputs(Usage, stdout);
        return 0;
    }

    const SampleSet s = generate(o.entries, o.seed);

    // The ROM's layout is checked first, so a bad --rom-size writes nothing.
    Bytes rom;
    if (!o.rom_path.empty()) {
        const std::string why = build_rom(s, o.seed, o.rom_size, rom);
        if (!why.empty()) return fail(why);
    }

    std::error_code ec;
    const std::filesystem::path dir(o.out_dir);
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) return fail("cannot create folder " + o.out_dir);
    if (!write_file(dir / DataFileName, s.data)) return fail("cannot write " + (dir / DataFileName).string());
    if (!write_file(dir / TableFileName, s.table)) return fail("cannot write " + (dir / TableFileName).string());
    if (!o.rom_path.empty() && !write_file(o.rom_path, rom)) return fail("cannot write " + o.rom_path);
    if (o.verbose)
        std::printf("gen_sample: %u records, %zu data bytes, seed 0x%" PRIX64 "%s%s\n", o.entries, s.data.size(),
                    o.seed, o.rom_path.empty() ? "" : ", ROM ", o.rom_path.c_str());
    return 0;
}
