#!/usr/bin/env bash
# The Windows libraries' cache: which libraries scripts/build-windows-deps
# fetches and builds for each state of its stamps. The script is sourced
# into a scratch prefix; apt, the compilers and the build steps are
# stand-ins that write what they were asked for into a log.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=../../scripts/build-windows-deps
source "$root/scripts/build-windows-deps" "$scratch/deps"

mkdir -p "$scratch/bin"
for tool in $host-gcc $host-g++ $host-windres dpkg-source; do
  printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
PATH="$scratch/bin:$PATH"

declare -A versions=([zlib]=1 [libpng1.6]=1 [libsdl1.2]=1 [gettext]=1 [expat]=1)
deb_src=yes
have_deb_src() { [ "$deb_src" = yes ]; }
source_version() { echo "${versions[$1]}"; }
fetch_sources() { echo "fetch $*" >>"$scratch/log"; }
recipe() { eval "build_$1() { echo $1 >>\"\$scratch/log\"; $2; }"; }
for lib in "${libraries[@]}"; do recipe "$lib" :; done

failed=0
# One run of the cache check and build: what it fetched and built, in order.
run() {
  : >"$scratch/log"
  (build_libraries >/dev/null 2>&1) || echo "(failed)" >>"$scratch/log"
  tr '\n' ' ' <"$scratch/log" | sed 's/ $//'
}
expect() {
  local what=$1 want=$2 got
  got=$(run)
  if [ "$got" != "$want" ]; then
    echo "FAIL $what:"
    echo "  built:    '$got'"
    echo "  expected: '$want'"
    failed=1
  fi
}

expect "an empty cache" "fetch zlib libpng1.6 libsdl1.2 gettext expat zlib libpng sdl gettextpo expat"
expect "a filled cache" ""

recipe sdl "echo changed >/dev/null"
expect "SDL's recipe changed: SDL and those after it" "fetch libsdl1.2 gettext expat sdl gettextpo expat"
expect "after that rebuild" ""

versions[libpng1.6]=2
expect "a new libpng upload: libpng and those after it" "fetch libpng1.6 libsdl1.2 gettext expat libpng sdl gettextpo expat"
grep -qx "source libpng1.6 2" "$scratch/deps/.stamps/libpng" \
  || { echo "FAIL libpng's stamp does not name version 2"; failed=1; }

deb_src=no
versions[zlib]=2
expect "no deb-src entry: the recipes alone decide, offline" ""
deb_src=yes

# A build step that fails leaves its library unstamped, and the next run
# starts again from it.
recipe gettextpo "exit 1"
versions[gettext]=2
expect "gettext's build fails" "fetch zlib libpng1.6 libsdl1.2 gettext expat zlib libpng sdl gettextpo (failed)"
recipe gettextpo :
expect "the run after the failure" "fetch gettext expat gettextpo expat"
expect "after that rebuild" ""

# A cache filled before expat joined the list keeps every other library.
rm "$scratch/deps/.stamps/expat"
expect "a cache without expat: expat alone" "fetch expat expat"
expect "after that build" ""

# The script's own source list, taken from the system's first entry of the
# Debian archive in either form; the system's apt sources stay byte for
# byte as they were, and apt runs on the own list and index only.
system_apt="$scratch/etc-apt"
apt_dir="$scratch/own-apt"
apt-get() { echo "apt-get $*" >>"$scratch/apt.log"; }
check_own_list() {
  local what=$1 want=$2 before after got
  before=$(cd "$system_apt" && find . -type f -exec sha256sum {} + | sort)
  rm -rf "$apt_dir"
  : >"$scratch/apt.log"
  (add_deb_src >/dev/null 2>&1) || echo "(failed)" >>"$scratch/apt.log"
  after=$(cd "$system_apt" && find . -type f -exec sha256sum {} + | sort)
  [ "$before" = "$after" ] || { echo "FAIL $what: the system's apt sources changed"; failed=1; }
  got=$(cat "$apt_dir/sources.list.d/deb-src.sources" 2>/dev/null || echo "(none)")
  [ "$got" = "$want" ] || { echo "FAIL $what: own entry '$got', expected '$want'"; failed=1; }
  grep -qx "apt-get -o Dir::Etc::SourceList=$apt_dir/sources.list -o Dir::Etc::SourceParts=$apt_dir/sources.list.d -o Dir::State::Lists=$apt_dir/lists -o Dir::Cache=$apt_dir/cache update -qq" "$scratch/apt.log" \
    || { echo "FAIL $what: apt did not fetch the own index alone: $(cat "$scratch/apt.log")"; failed=1; }
}
mkdir -p "$system_apt/sources.list.d"
cat >"$system_apt/sources.list.d/debian.sources" <<'SRC'
Types: deb
URIs: http://deb.example.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
check_own_list "a deb822 entry" "$(printf '%s\n' 'Types: deb-src' 'URIs: http://deb.example.org/debian' \
  'Suites: bookworm bookworm-updates' 'Components: main contrib' \
  'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg')"
rm "$system_apt/sources.list.d/debian.sources"
echo "deb [arch=amd64] http://mirror.example.net/debian bookworm main" >"$system_apt/sources.list"
check_own_list "a one-line entry" "$(printf '%s\n' 'Types: deb-src' 'URIs: http://mirror.example.net/debian' \
  'Suites: bookworm' 'Components: main')"

exit $failed
