#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR with prefix /usr and checks that
# exactly the files a packager expects are laid out, and nothing else.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
actual=$(cd "$dest" && find . -type f | sort)
expected=$(sort <<'LIST'
./usr/bin/Inkwright
./usr/bin/helper
./usr/bin/inktool
./usr/bin/rn64crc
./usr/share/applications/inkwright.desktop
./usr/share/doc/inkwright/changelog.gz
./usr/share/doc/inkwright/copyright
./usr/share/icons/hicolor/16x16/apps/inkwright.png
./usr/share/icons/hicolor/32x32/apps/inkwright.png
./usr/share/icons/hicolor/48x48/apps/inkwright.png
./usr/share/icons/hicolor/64x64/apps/inkwright.png
./usr/share/icons/hicolor/128x128/apps/inkwright.png
./usr/share/icons/hicolor/256x256/apps/inkwright.png
./usr/share/man/man1/Inkwright.1.gz
./usr/share/man/man1/helper.1.gz
./usr/share/man/man1/inktool.1.gz
./usr/share/man/man1/rn64crc.1.gz
LIST
)
# The game's font for translation platforms, where the build made it.
if [ -f "$build/Inkwright.ttf" ]; then
  expected=$(printf '%s\n./usr/share/inkwright/Inkwright.ttf\n' "$expected" | sort)
fi
if [ "$actual" != "$expected" ]; then
  echo "install layout differs:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
# The programs are executable, the desktop entry names the installed icon
# and program (which takes the folder it is given), and the man pages are
# well-formed.
for p in Inkwright helper rn64crc inktool; do [ -x "$dest/usr/bin/$p" ]; done
grep -qx 'Exec=Inkwright %f' "$dest/usr/share/applications/inkwright.desktop"
grep -qx 'Icon=inkwright' "$dest/usr/share/applications/inkwright.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$dest/usr/share/applications/inkwright.desktop"
fi
for m in Inkwright helper rn64crc inktool; do
  page="$dest/usr/share/man/man1/$m.1.gz"
  # Compressed with gzip -9n: no stored name or time, so builds repeat.
  [ "$(od -An -tx1 -j3 -N5 "$page" | tr -d ' ')" = "0000000000" ]
  zcat "$page" | grep -q '^\.SH NAME'
  zcat "$page" | grep -q '^\.SH .*EXIT STATUS'
  if command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 | grep -q "EXIT STATUS"
  fi
done
# The installed inktool runs on its own and knows its version.
"$dest/usr/bin/inktool" --version | grep -q '^inktool (Inkwright) '
# The package's terms: a machine-readable copyright file and the changelog
# of the version being installed.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$dest/usr/share/doc/inkwright/copyright"
version=$("$dest/usr/bin/inktool" --version | head -n 1 | cut -d' ' -f3)
zcat "$dest/usr/share/doc/inkwright/changelog.gz" | head -n 1 | grep -q "^inkwright ($version) "
echo "install layout: 1 passed, 0 failed"
