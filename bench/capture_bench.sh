#!/usr/bin/env bash
# The whole VGA-path show (all captions timing out, about 395 s) captured as a
# user runs it, at the default 1440x1080: wall time, speed as a multiple of
# real time, CPU time, peak memory and file size, for .mp4 and .mkv. The files
# go to a temporary directory and are removed (the .mkv is about 230 MB).
#
#   bench/capture_bench.sh [BUILD_DIR] [-- extra kobrix options, e.g. --fps 60]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift

[ -x /usr/bin/time ] || { echo "capture_bench: /usr/bin/time is not installed (Debian's time)" >&2; exit 1; }
[ -x "$build/kobrix" ] && [ -x "$build/kobrix-data" ] ||
  { echo "capture_bench: build kobrix and kobrix-data in $build first" >&2; exit 1; }
help=$("$build/kobrix" --help)
[[ $help == *"--capture FILE"* && $help != *"not in this build"* ]] ||
  { echo "capture_bench: $build/kobrix was built without capture" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/kobrix-data" make "$work/data" >/dev/null

show_seconds=395.3
printf '%-5s %8s %10s %10s %10s %10s\n' file wall speed cpu peak_rss size
for ext in mp4 mkv; do
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    "$build/kobrix" --data "$work/data" --keys 2,2,1 --capture "$work/show.$ext" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  read -r wall user sys rss <"$work/time"
  size=$(stat -c %s "$work/show.$ext")
  awk -v e="$ext" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v z="$size" -v len="$show_seconds" \
    'BEGIN { printf "%-5s %7.1fs %9.1fx %9.1fs %8.0fMB %8.0fMB\n", e, w, len / w, u + s, r / 1024, z / 1e6 }'
  rm -f "$work/show.$ext"
done
