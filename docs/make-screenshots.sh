#!/usr/bin/env bash
# Makes the box-type screenshots in docs/ with the real program: writes a
# small message set of our own (one message per box type), opens Inkwright
# on it in a virtual X display, and captures the window once per message,
# stepping on with the next-message arrow as a user would.
#
#   docs/make-screenshots.sh [path/to/Inkwright]
#
# Needs Xvfb, xdotool and ImageMagick's import (scripts/install-deps).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:-$here/../build/Inkwright}")"
[ -x "$program" ] || { echo "no Inkwright at $program (build it, or pass its path)" >&2; exit 1; }

work="$(mktemp -d)"
display=":$((90 + RANDOM % 9))"
cleanup() {
  if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# One message per box type. Text bytes: 0x01..0x08 colours, 0x00 back to the
# default colour, 0x11 a new line, 0xB0/0xB1 the A and B buttons, 0x16 the
# player's face.
python3 - "$work" <<'EOF'
import struct, sys, os
out = sys.argv[1]
messages = [
    # (file name, box type, icon, text)
    ("black",      0x00, 0x01, b"Welcome to \x01Brindlewick\x00, traveller!\x11The lamps are lit at dusk."),
    ("sign",       0x01, 0xFE, b"\x04North:\x00 Lantern Row\x11\x04South:\x00 the Old Mill\x11\x04West:\x00 Fogmoor Marsh"),
    ("faint-blue", 0x02, 0x14, b"The wind hums through\x11the \x05hollow reeds\x00 tonight..."),
    ("staff",      0x03, 0xFE, b"You learned the\x11\x06Song of Drifting Leaves\x00!"),
    ("red",        0x09, 0x37, b"\x01Careful!\x00 The rope bridge\x11is out. Take the long way."),
    ("white",      0x06, 0x55, b"Dear \x16,\x11this note was left under\x11your door. -- \x03Marigold\x00"),
    ("paper",      0x0D, 0xFE, b"Hearth bread: flour, water,\x11a pinch of salt and patience.\x11\x01Bake until golden.\x00"),
    ("blue",       0x08, 0x1E, b"Press \xB0 to talk to the keeper\x11and \xB1 to walk away."),
    ("none",       0x05, 0xFE, b"No box at all: the words float\x11over the town itself."),
]
data = bytearray()
table = bytearray()
for i, (_, box_type, icon, text) in enumerate(messages):
    while len(data) % 4:
        data.append(0)
    table += struct.pack(">HBBI", 0x0100 + i, 0, 0, 0x08000000 | len(data))
    data += bytes([box_type, 0, icon, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]) + text + b"\xBF"
while len(data) % 4:
    data.append(0)
table += struct.pack(">HBBI", 0xFFFF, 0, 0, 0x08000000 | len(data))
data += bytes([0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]) + b"\xBF"
open(os.path.join(out, "mm_table"), "wb").write(table)
open(os.path.join(out, "mm_message_data_static"), "wb").write(data)
open(os.path.join(out, "names"), "w").write("\n".join(m[0] for m in messages) + "\n")
EOF

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

(cd "$work" && SDL_AUDIODRIVER=dummy exec "$program") &
app=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Inkwright$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "the Inkwright window did not appear" >&2; exit 1; }
sleep 0.5

while read -r name; do
  import -window "$window" "$here/box-type-$name.png"
  echo "docs/box-type-$name.png"
  # The next-message arrow at the right edge.
  xdotool mousemove --window "$window" 379 218 mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.4
done <"$work/names"
