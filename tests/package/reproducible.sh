#!/usr/bin/env bash
# Builds what the project ships twice from one commit and compares the bytes:
# the Debian package (scripts/package), the Windows zip (scripts/windows) and
# the web page (scripts/web, the files of build/web). Each build is a clone of
# its own, in directories of different names and depths, one after the other,
# with a different umask, locale and time zone. Exits 1 naming what differs,
# with diffoscope's report of it when diffoscope is installed (Debian's
# diffoscope); 0 when every pair is the same.
#   tests/package/reproducible.sh [COMMIT] [deb] [windows] [web]
# COMMIT defaults to HEAD (a commit: the tree's uncommitted changes are not in
# it); without a name of an output, all three. The Windows build skips when
# there is no MinGW-w64 (scripts/windows exits 3), the page when there is no
# emscripten. With 8 jobs (KOBRIX_JOBS, default 8) the two builds of the
# package take about 40 s, of the zip about 6.5 minutes (SDL2, x264 and FFmpeg
# from source each time), of the page about 1.5 minutes: scripts/test runs the
# package's always and the others when KOBRIX_REPRO=1.
# KOBRIX_REPRO_KEEP=1 keeps the two trees (under $TMPDIR) to look into.
set -euo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
commit=HEAD
outputs=()
for arg in "$@"; do
  case $arg in
    deb | windows | web) outputs+=("$arg") ;;
    *) commit=$arg ;;
  esac
done
[ ${#outputs[@]} -gt 0 ] || outputs=(deb windows web)
commit=$(git -C "$tree" rev-parse --verify "$commit^{commit}")
jobs=${KOBRIX_JOBS:-8}

work=$(mktemp -d "${TMPDIR:-/tmp}/kobrix-repro-XXXXXX")
if [ "${KOBRIX_REPRO_KEEP:-0}" = 1 ]; then
  trap 'echo "reproducible: the trees are in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
first=$work/one/kobrix
second=$work/two/a/longer/path/kobrix-tree
fail=0

# A clone of the commit at DIR; the Debian source packages the Windows and web
# builds unpack are copied from this tree when it has them, so that apt-get
# source does not fetch them again.
clone() {
  git clone -q --no-checkout "$tree" "$1"
  git -C "$1" checkout -q --detach "$commit"
  local from to
  for pair in build/windows/src build/web-src; do
    from=$tree/$pair
    to=$1/$pair
    [ -d "$from" ] || continue
    mkdir -p "$to"
    find "$from" -maxdepth 1 -type f \( -name '*.dsc' -o -name '*.tar.*' -o -name '*.diff.gz' \) \
      -exec cp {} "$to/" \;
  done
}

# Builds WHAT in the clone DIR with the environment given after it, its
# output into LOG.
build() {
  local dir=$1 what=$2 log=$3
  shift 3
  local script
  case $what in
    deb) script=scripts/package ;;
    windows) script=scripts/windows ;;
    web) script=scripts/web ;;
  esac
  local rc=0
  (cd "$dir" && env "$@" CMAKE_BUILD_PARALLEL_LEVEL="$jobs" KOBRIX_JOBS="$jobs" "$script") >"$log" 2>&1 || rc=$?
  return $rc
}

# The files OUTPUT makes, relative to the clone.
made() {
  case $1 in
    deb) (cd "$2" && ls build/package/kobrix_*.deb) ;;
    windows) (cd "$2" && ls build/windows/kobrix-*-win64.zip) ;;
    web) (cd "$2" && find build/web -type f | sort) ;;
  esac
}

clone "$first"
clone "$second"
for what in "${outputs[@]}"; do
  echo "== $what, built twice"
  rc=0
  log=$work/first-$what.log
  (umask 022 && build "$first" "$what" "$log" LC_ALL=C.UTF-8 TZ=UTC) || rc=$?
  if [ "$rc" -eq 0 ]; then
    log=$work/second-$what.log
    (umask 077 && build "$second" "$what" "$log" LC_ALL=POSIX LANG=POSIX TZ=Pacific/Kiritimati) || rc=$?
  fi
  if [ "$rc" -eq 3 ]; then
    echo "reproducible: $what skipped: its tools are not installed here"
    continue
  elif [ "$rc" -ne 0 ]; then
    echo "reproducible: the $what build failed (exit $rc); the end of its log:"
    tail -n 30 "$log"
    fail=1
    continue
  fi
  if ! diff <(made "$what" "$first") <(made "$what" "$second"); then
    echo "reproducible: the two $what builds made different files"
    fail=1
  fi
  for file in $(made "$what" "$first"); do
    if [ ! -f "$second/$file" ]; then
      echo "reproducible: $file is missing from the second build"
      fail=1
    elif cmp -s "$first/$file" "$second/$file"; then
      echo "same: $file ($(sha256sum <"$first/$file" | cut -d' ' -f1))"
    else
      echo "reproducible: $file differs between the two builds"
      fail=1
      if command -v diffoscope >/dev/null; then
        diffoscope --text "$work/${file//\//_}.diffoscope.txt" "$first/$file" "$second/$file" >/dev/null 2>&1 || true
        head -n 120 "$work/${file//\//_}.diffoscope.txt"
      fi
    fi
  done
done
exit $fail
