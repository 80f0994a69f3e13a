#!/usr/bin/env bash
# make-screenshots.sh - makes the screenshots in docs/ with the real program.
#
# Usage (from the top of the tree, after a build):
#
#   docs/make-screenshots.sh [BUILD | path/to/Inkwright] [OUT]
#
#   docs/make-screenshots.sh build            # after `make build`
#   cmake -S . -B build-shots && cmake --build build-shots -j2 --target Inkwright layout_dump
#   docs/make-screenshots.sh build-shots      # or with a build of its own
#
# BUILD is a built tree holding Inkwright, or the path of the program itself;
# the default is build/ beside docs/. The places pressed are read from the
# layout_dump built beside the program. OUT is the folder that receives the
# pictures, docs/ by default: give another folder to compare a run with the
# pictures in the tree without touching them. Paths are taken from the
# current folder. Needs Xvfb, xdotool, ImageMagick's import and convert, and
# python3 (scripts/install-deps); takes about 20 seconds.
#
# What it makes, each a capture of the whole window:
#   inkwright.png          the README's first picture: a message of two boxes
#                          with two words selected and Box Options open
#   inkwright-2x.png       the same at twice the size (1600 x 680)
#   box-type-*.png         one message per box type, 400 x 340, no panel
#   panel-box-options.png  Box Options on a message that has a sound code:
#                          a picture of the strip picked and marked, the
#                          sound stepped on by one, "Not Saved" waiting
#   panel-text-options.png Text Options with two words of the box selected
#                          by dragging (the violet fill)
#   panel-search.png       Search after a search for "lantern": the field in
#                          capitals, five result labels, and the label of the
#                          message opened from the list in yellow
#
# How: every picture comes from our own small message set, written below into
# a temporary folder; each set of pictures gets a fresh copy of it and its own
# run of Inkwright in a virtual X display, driven by real X input (xdotool).
# Nothing waits a guessed time: every step waits for what it changes to show
# on the screen, and a picture is kept only once two captures a few passes
# apart agree. A press that the box text must see (a press on a character,
# where the drag begins) is held across passes, since a press and release
# handled in the same pass never reach the text.
#
# Reproducible: two runs give the same pixels and the same PNG bytes (no
# dates are written into the files), whether the typed characters reach the
# program in one pass or in several. Everything drawn shows the message set,
# the program's artwork and fixed places: no clock, no animation, and no
# setting of the machine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
given="${1:-$here/../build}"
[ -d "$given" ] && given="$given/Inkwright"
program="$(realpath "$given" 2>/dev/null || true)"
[ -n "$program" ] && [ -x "$program" ] || {
  echo "no Inkwright at $given: build the tree (make build), then pass its folder, e.g. docs/make-screenshots.sh build" >&2
  exit 1
}
out="$(realpath "${2:-$here}")"
mkdir -p "$out"
for tool in Xvfb xdotool import /usr/bin/convert python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work="$(mktemp -d)"
app=""
xvfb=""
runs=0
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

die() { echo "make-screenshots: $*" >&2; exit 1; }

#-----------------------------------------------------------------------------
# The message sets
#-----------------------------------------------------------------------------
# Text bytes: 0x01..0x08 colours, 0x00 back to the default colour, 0x11 a new
# line, 0x1E and two bytes a sound effect's id, 0xB0/0xB1 the A and B
# buttons, 0x16 the player's face, 0xBF the end of the message. Header: box
# type, position, icon, then eight bytes the editor carries along.
python3 - "$work" <<'EOF'
import os, struct, sys

def write(folder, messages, first_id):
    os.makedirs(folder)
    data, table = bytearray(), bytearray()
    for i, (box_type, icon, text) in enumerate(messages):
        while len(data) % 4:
            data.append(0)
        message_id = 0xFFFF if i == len(messages) - 1 else first_id + i
        table += struct.pack(">HBBI", message_id, 0, 0, 0x08000000 | len(data))
        data += bytes([box_type, 0, icon, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]) + text + b"\xBF"
    while len(data) % 4:
        data.append(0)
    open(os.path.join(folder, "mm_table"), "wb").write(table)
    open(os.path.join(folder, "mm_message_data_static"), "wb").write(data)

# One message per box type, in the order of the names below; the last record
# ends the table.
box_types = [
    # (name, box type, icon, text)
    ("black",      0x00, 0x01, b"Welcome to \x01Brindle\x00, traveller!\x11The lamps are lit at dusk."),
    ("sign",       0x01, 0xFE, b"\x04North:\x00 Lantern Row\x11\x04South:\x00 the Old Mill\x11\x04West:\x00 Fogmoor Marsh"),
    ("faint-blue", 0x02, 0x14, b"The wind hums through\x11the \x05hollow reeds\x00 tonight..."),
    ("staff",      0x03, 0xFE, b"You learned the\x11\x06Song of Drifting Leaves\x00!"),
    ("red",        0x09, 0x37, b"\x01Careful!\x00 The rope bridge\x11is out. Take the long way."),
    ("white",      0x06, 0x55, b"Dear \x16,\x11this note was left under\x11your door. -- \x03Marigold\x00"),
    ("paper",      0x0D, 0xFE, b"Hearth bread: flour, water,\x11a pinch of salt and patience.\x11\x01Bake until golden.\x00"),
    ("blue",       0x08, 0x1E, b"Press \xB0 to talk to the keeper\x11and \xB1 to walk away."),
    ("none",       0x05, 0xFE, b"No box at all: the words float\x11over the town itself."),
]
write(os.path.join(sys.argv[1], "box-types"), [m[1:] for m in box_types] + [(0, 0xFE, b"")], 0x0100)
open(os.path.join(sys.argv[1], "box-type-names"), "w").write("\n".join(m[0] for m in box_types) + "\n")

# The panels' messages. Record offsets (the Search labels) are 8 per entry.
panels = [
    # 0000: Box Options. Opens with a sound code (0x696E, Marcus's Ahh
    # Sound) and the clock icon (0x61); the panel picks the envelope.
    (0x00, 0x61, b"\x1E\x69\x6ESpecial delivery! A letter\x11from the \x05lighthouse keeper\x00,\x11sealed with blue wax."),
    # 0008: Text Options selects "paper lanterns" on the second line.
    (0x00, 0x62, b"Tonight the harbour is lit\x11with a hundred paper lanterns.\x11Make a wish on the brightest!"),
    # 0010 to 0038: "lantern" within the first 18 bytes of the text in five
    # of them, in either case, behind a colour code or a sound code.
    (0x00, 0xFE, b"The lantern festival starts\x11at dusk on the old pier."),
    (0x00, 0x7A, b"Lanterns? Try the shop by\x11the mill, past the bridge."),
    (0x01, 0xFE, b"\x04Lantern Row\x00\x11No lanterns after dark,\x11by order of the mayor."),
    (0x08, 0xFE, b"\x1E\x29\x13A red lantern means the\x11ferry is running today."),
    (0x00, 0xFE, b"Mind the geese, traveller!\x11They bite."),
    (0x00, 0xFE, b"Keep your lantern dry when\x11you cross \x05Fogmoor Marsh\x00."),
    # 0040: only past its 18th byte, so the search passes it by.
    (0x00, 0xFE, b"Where did I put my spare\x11lantern? It was right here."),
    (0x00, 0xFE, b""),
]
write(os.path.join(sys.argv[1], "panels"), panels, 0x0200)

# The main window: message 0003, two boxes (0x10 ends the first). Its first
# line is "Mind the geese, traveller!", of which "the geese" is selected.
window = [
    (0x00, 0x32, b"Mind the geese, traveller!\x11Look for the \x16 mark on the\x11lighthouse door.\x10"
                 b"The ferry to \x05Gull Rock\x00 leaves\x11from the quay at dawn."),
    (0x00, 0xFE, b""),
]
write(os.path.join(sys.argv[1], "window"), window, 0x0003)
EOF

#-----------------------------------------------------------------------------
# Looking at the window
#-----------------------------------------------------------------------------
# probe.py reads a capture (binary PPM) and answers about one rectangle of it,
# x0 y0 x1 y1 with both ends included: its hash, or how many of its pixels
# are near a colour.
cat >"$work/probe.py" <<'EOF'
import hashlib, sys

def read_ppm(path):
    raw = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while raw[at:at + 1].isspace():
            at += 1
        if raw[at:at + 1] == b"#":
            at = raw.index(b"\n", at)
            continue
        end = at
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[at:end])
        at = end
    width, height, maxval = (int(f) for f in fields[1:])
    step = 2 if maxval > 255 else 1     # 16-bit samples: keep the high byte
    return width, height, raw[at + 1:], step

def rows(path, x0, y0, x1, y1):
    width, height, pixels, step = read_ppm(path)
    x1, y1 = min(x1, width - 1), min(y1, height - 1)
    for y in range(y0, y1 + 1):
        line = pixels[(y * width + x0) * 3 * step:(y * width + x1 + 1) * 3 * step]
        yield line[::step]

command, path = sys.argv[1], sys.argv[2]
x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
if command == "hash":
    digest = hashlib.md5()
    for line in rows(path, x0, y0, x1, y1):
        digest.update(line)
    print(digest.hexdigest())
elif command == "count":
    want = bytes.fromhex(sys.argv[7])
    near = 0
    for line in rows(path, x0, y0, x1, y1):
        for i in range(0, len(line), 3):
            if all(abs(line[i + c] - want[c]) <= 12 for c in range(3)):
                near += 1
    print(near)
EOF

snap() { import -window "$window" "ppm:$work/snap.ppm"; }
area_hash() { snap && python3 "$work/probe.py" hash "$work/snap.ppm" "$@"; }
colour_count() { snap && python3 "$work/probe.py" count "$work/snap.ppm" "$@"; }

# Conditions for wait_for.
area_differs() { [ "$(area_hash "$1" "$2" "$3" "$4")" != "$5" ]; }
has_colour() { [ "$(colour_count "$1" "$2" "$3" "$4" "$5")" -ge "$6" ]; }
window_width_is() { xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: ${1}x"; }
# The area has changed from OLD and then kept still over a few passes (typed
# characters may arrive over more than one pass).
area_settled_from() {
  local first second
  first="$(area_hash "$1" "$2" "$3" "$4")"
  [ "$first" != "$5" ] || return 1
  sleep 0.15
  second="$(area_hash "$1" "$2" "$3" "$4")"
  [ "$first" = "$second" ]
}

# wait_for WHAT CONDITION ARGS...: polls the condition, giving up after 20 s.
wait_for() {
  local what="$1" deadline=$((SECONDS + 20))
  shift
  until "$@"; do
    kill -0 "$app" 2>/dev/null || die "Inkwright exited while waiting for $what"
    [ "$SECONDS" -lt "$deadline" ] || die "timed out waiting for $what"
    sleep 0.03
  done
}

# settle WHAT: waits until two captures 0.15 s apart (three passes or more)
# agree; the later one stays in settled.ppm.
settle() {
  local a="$work/settle-a.ppm" b="$work/settled.ppm" deadline=$((SECONDS + 20))
  import -window "$window" "ppm:$a"
  while :; do
    sleep 0.15
    import -window "$window" "ppm:$b"
    cmp -s "$a" "$b" && return 0
    mv "$b" "$a"
    [ "$SECONDS" -lt "$deadline" ] || die "the window did not settle for $1"
  done
}

# save NAME: writes the settled window as OUT/NAME.png without dates, so that
# the same pixels always give the same file.
save() {
  settle "$1"
  /usr/bin/convert "$work/settled.ppm" -strip -define png:exclude-chunks=date,time "png24:$out/$1.png"
  echo "$out/$1.png"
}

#-----------------------------------------------------------------------------
# Pressing
#-----------------------------------------------------------------------------
# click X Y: a press and release for what the event handling alone acts on
# (buttons, arrows, the panels' words).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# hold X Y: a press that the box text sees: the button stays down until
# let_go, and the caller waits in between for the press to show, so press
# and release are handled in different passes.
hold() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1; }
let_go() { xdotool mouseup 1; }

#-----------------------------------------------------------------------------
# Places on the window (x0 y0 x1 y1, both ends included)
#-----------------------------------------------------------------------------
# The places are those of the window at 1x; at(...) turns window places into
# screen pixels at the scale of the run.
scale=1
at() { local v out=""; for v in "$@"; do out="$out $((v * scale))"; done; echo $out; }

# The window's rectangles are the editor's layout tables, as the built
# layout_dump beside the program prints them ("NAME x y w h"): rect NAME
# gives "x y w h", centre NAME the middle of a hit region (a press there is
# the region's), region NAME "x0 y0 x1 y1" as presses count.
dump="$(dirname "$program")/layout_dump"
[ -x "$dump" ] || die "no layout_dump at $dump: build it beside Inkwright (make build)"
layout="$("$dump")" || die "layout_dump failed"
rect() {
  local found
  found="$(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' <<<"$layout")"
  [ -n "$found" ] || die "no rectangle $1 in the layout"
  echo "$found"
}
centre() { local x y w h; read -r x y w h <<<"$(rect "$1")"; echo $((x + w / 2)) $((y + h / 2)); }
region() { local x y w h; read -r x y w h <<<"$(rect "$1")"; echo $x $y $((x + w)) $((y + h)); }

# Every name used below, checked once here: a name missing from the tables
# stops the run instead of pressing nowhere.
for name in main.MessageId main.BoxButton main.TextButton main.SearchButton main.NextMessageArrow \
  box_options.IconStrip box_options.SoundForward search.Field search.SearchPress search.FirstResult \
  search.SecondResult; do
  rect "$name" >/dev/null
done

read -r id_x id_y _ <<<"$(rect main.MessageId)"
ID_LINE="$id_x $id_y 250 288"     # "Message ID: %04X", from its place
BOX_AREA="40 165 370 270"         # box text, icon and box arrows
ICON_STRIP="$(region box_options.IconStrip)"   # Box Options: a page of eight pictures
SOUND_NAME="478 100 735 118"      # Box Options: the sound's name, between its arrows
SEARCH_ROW="400 38 799 58"        # Search: "Search (n/20):" and the field
RESULTS="410 86 799 130"          # Search: the first two rows of labels

#-----------------------------------------------------------------------------
# Sessions
#-----------------------------------------------------------------------------

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  local deadline=$((SECONDS + 10))
  until [ -s "$work/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || die "Xvfb did not start: $(cat "$work/xvfb.log")"
    [ "$SECONDS" -lt "$deadline" ] || die "Xvfb did not report its display"
    sleep 0.02
  done
  export DISPLAY=":$(head -1 "$work/display")"
}

# start SET: runs Inkwright on a fresh copy of the message set SET and waits
# until the window shows the first message.
start() {
  runs=$((runs + 1))
  local folder="$work/run-$runs-$1"
  cp -r "$work/$1" "$folder"
  # At the scale of the run (1x unless said otherwise) whatever the
  # environment asks for.
  (cd "$folder" && INKWRIGHT_SCALE=$scale SDL_AUDIODRIVER=dummy SDL_VIDEO_WINDOW_POS=0,0 exec "$program" >"$folder/log" 2>&1) &
  app=$!
  window=""
  local deadline=$((SECONDS + 20))
  while [ -z "$window" ]; do
    kill -0 "$app" 2>/dev/null || die "Inkwright exited at start: $(cat "$folder/log")"
    [ "$SECONDS" -lt "$deadline" ] || die "the Inkwright window did not appear"
    sleep 0.02
    window="$(xdotool search --onlyvisible --name '^Inkwright$' 2>/dev/null | head -1 || true)"
  done
  # The first pass draws no text; the message id line is drawn from it on.
  wait_for "the first message" has_colour $(at $ID_LINE) ffffff 20
}

# stop: closes Inkwright (SDL turns the TERM signal into a quit request) and
# waits for it, so its window is gone before the next one is looked for.
stop() {
  local status=0
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || status=$?
  app=""
  [ "$status" -eq 0 ] || echo "make-screenshots: warning: Inkwright ended with status $status:" \
    "$(tail -20 "$work/run-$runs-"*/log)" >&2
}

open_panel() {  # X Y of its button
  click $(at "$1" "$2")
  wait_for "the panel to open" window_width_is $(at 800)
  settle "the panel"
}

next_message() {
  local old
  old="$(area_hash $ID_LINE)"
  hold $(centre main.NextMessageArrow)
  wait_for "the next message" area_differs $ID_LINE "$old"
  let_go
  # The id line changes in the pass that loads the message, before its text
  # is drawn.
  settle "the next message"
}

start_xvfb

# The box types: one message after the other with the next-message arrow.
start box-types
while read -r name; do
  save "box-type-$name"
  [ "$name" = "$(tail -1 "$work/box-type-names")" ] || next_message
done <"$work/box-type-names"
stop

# The main window at 1x and at 2x: Box Options open, then a drag over "the
# geese" on the first line. The icon indents the text to x 121 and three
# lines put the first at y 194; "t" spans x 157 to 161 and the last "e" of
# "geese" 212 to 218 (the font's widths).
for scale in 1 2; do
  start window
  open_panel $(centre main.BoxButton)
  old="$(area_hash $(at $BOX_AREA))"
  hold $(at 159 201)
  wait_for "the press on the text" area_differs $(at $BOX_AREA) "$old"
  xdotool mousemove --window "$window" $(at 216 201)
  wait_for "the selection" has_colour $(at $BOX_AREA) d3afff $((200 * scale * scale))
  let_go
  if [ "$scale" = 1 ]; then save inkwright; else save inkwright-2x; fi
  stop
done
scale=1

# Box Options on message 0000: pick the envelope (the sixth picture of the
# page the panel opens on, the clock's), then step the sound on by one, from
# Marcus's Ahh Sound to the Postman's.
start panels
open_panel $(centre main.BoxButton)
old="$(area_hash $ICON_STRIP)"
read -r strip_x strip_y _ strip_h <<<"$(rect box_options.IconStrip)"
click $((strip_x + 5 * 40 + 20)) $((strip_y + strip_h / 2))   # the sixth 40-pixel picture
wait_for "the icon cursor to move" area_differs $ICON_STRIP "$old"
old="$(area_hash $SOUND_NAME)"
click $(centre box_options.SoundForward)
wait_for "the next sound" area_differs $SOUND_NAME "$old"
save panel-box-options
stop

# Text Options on message 0008: drag over "paper lanterns" on the second
# line. The icon indents the text to x 121 and three lines put the second at
# y 210; "p" spans x 223 to 230 and the last "s" 305 to 312 (the font's
# widths). The press puts the text cursor in front of the "p", which shows
# that the text has seen it; the move then stretches the selection.
start panels
open_panel $(centre main.TextButton)
next_message
old="$(area_hash $BOX_AREA)"
hold 226 217
wait_for "the press on the text" area_differs $BOX_AREA "$old"
xdotool mousemove --window "$window" 308 217
wait_for "the selection" has_colour $BOX_AREA d3afff 200
let_go
save panel-text-options
stop

# Search: press the field (it empties), type "lantern", press "Search!", then
# open the third result (0020) from the list, whose label turns yellow.
start panels
open_panel $(centre main.SearchButton)
old="$(area_hash $SEARCH_ROW)"
click $(centre search.Field)
wait_for "the field to empty" area_differs $SEARCH_ROW "$old"
old="$(area_hash $SEARCH_ROW)"
xdotool windowfocus --sync "$window"
xdotool type --delay 40 lantern
wait_for "the typed text" area_settled_from $SEARCH_ROW "$old"
old="$(area_hash $RESULTS)"
click $(centre search.SearchPress)
wait_for "the results" area_differs $RESULTS "$old"
# The third label: the first one moved on by two steps of the row.
read -r first_x first_y first_w first_h <<<"$(rect search.FirstResult)"
read -r second_x _ <<<"$(rect search.SecondResult)"
third_x=$((first_x + 2 * (second_x - first_x)))
click $((third_x + first_w / 2)) $((first_y + first_h / 2))
wait_for "the third label in yellow" has_colour $third_x $first_y $((third_x + first_w)) $((first_y + first_h)) ffff00 20
save panel-search
stop
