#!/usr/bin/env bash
# A newcomer's first step: a fresh clone of the commit under test, `make run`
# on a machine without a display. Only the four programs and the sample
# generator are built (no test program, no tool of the tests), and the
# editor ends with its one line about the display, nothing else. With ccache
# on the machine the compiler's work is shared with the earlier runs, which
# keeps this cheap in CI; the first-run time the README gives is measured
# without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$root" rev-parse HEAD 2>/dev/null) || { echo "not a git checkout: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone="$scratch/inkwright"
git clone -q "$root" "$clone"
git -C "$clone" checkout -q --detach "$commit"

flags=""
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$clone" CCACHE_NOHASHDIR=1
  flags="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
status=0
(cd "$clone" && env -u DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER -u MAKEFLAGS -u MAKELEVEL -u MFLAGS \
   make run JOBS=2 CMAKE_FLAGS="$flags") >"$scratch/make.log" 2>&1 || status=$?

failed=0
fail() { echo "FAIL $*"; failed=1; }
for program in Inkwright romtool/helper romtool/rn64crc inktool/inktool gen_sample; do
  [ -x "$clone/build/$program" ] || fail "build/$program was not built"
done
# No test program and nothing the tests alone need.
tests=$(cd "$clone/build" && find . -type f -perm -u+x \( -name '*_tests' -o -name 'e2e_xclose' \
          -o -name 'layout_dump' -o -name 'inkwright_bench' \) | sort)
[ -z "$tests" ] || fail "make run built what only the tests need: $tests"
# What follows make's echo of the editor's command: the editor's one line
# about the display, then make's note of its exit code 1, and nothing else.
after=$(sed -n '/^\.\/build\/Inkwright$/,$p' "$scratch/make.log" | tail -n +2)
want=$(printf '%s\n' "Inkwright: no display (set DISPLAY or use SDL_VIDEODRIVER)" \
         "$(grep -m1 -o '^make: \*\*\* \[Makefile:[0-9]*: run\] Error 1$' "$scratch/make.log" || echo '(make error line missing)')")
[ "$after" = "$want" ] || fail "after the editor started, the output was: '$after'"
[ "$status" -ne 0 ] || fail "make run succeeded without a display"
if [ $failed -ne 0 ]; then
  echo "--- make run's output (last 40 lines):"
  tail -40 "$scratch/make.log"
fi
exit $failed
