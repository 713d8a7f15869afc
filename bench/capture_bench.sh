#!/usr/bin/env bash
# The whole VGA-path show (all captions timing out, about 395 s) captured as a
# user runs it, at the default 1440x1080: wall time, speed as a multiple of
# real time, CPU time, peak memory and file size, for .mp4 and .mkv. Beside
# each .mp4, in the same round, the plain x264 command on as many frames of
# the same size from FFmpeg's own test source ("x264"), and the capture's wall
# time as a share of it. The files go to a temporary directory and are
# removed (the .mkv is about 230 MB).
#
#   bench/capture_bench.sh [BUILD_DIR] [-- extra kobrix options, e.g. --fps 60]
#   ROUNDS=2 (default) sets how many times each is run.
#   BASELINE=OTHER_BUILD_DIR also captures the .mp4 with that build's kobrix
#   ("base") in each round, beside this one's, to compare a change.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift

[ -x /usr/bin/time ] || { echo "capture_bench: /usr/bin/time is not installed (Debian's time)" >&2; exit 1; }
[ -z "${BASELINE:-}" ] || [ -x "$BASELINE/kobrix" ] || { echo "capture_bench: no $BASELINE/kobrix" >&2; exit 1; }
[ -x "$build/kobrix" ] && [ -x "$build/kobrix-data" ] ||
  { echo "capture_bench: build kobrix and kobrix-data in $build first" >&2; exit 1; }
help=$("$build/kobrix" --help)
[[ $help == *"--capture FILE"* && $help != *"not in this build"* ]] ||
  { echo "capture_bench: $build/kobrix was built without capture" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/kobrix-data" make "$work/data" >/dev/null

show_seconds=395.3
size=1440x1080
for ((i = 1; i <= $#; i++)); do [ "${!i}" = --capture-size ] && { j=$((i + 1)); size=${!j}; }; done
measure() {  # label, command...: one line of figures; the file is the last argument
  local label=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  read -r wall user sys rss <"$work/time"
  local bytes
  bytes=$(stat -c %s "${@: -1}")
  awk -v e="$label" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v z="$bytes" -v len="$show_seconds" \
    'BEGIN { printf "%-5s %7.1fs %9.1fx %9.1fs %8.0fMB %8.0fMB\n", e, w, len / w, u + s, r / 1024, z / 1e6 }'
  rm -f "${@: -1}"
  last_wall=$wall
}
printf '%-5s %8s %10s %10s %10s %10s\n' file wall speed cpu peak_rss size
for ((round = 1; round <= ${ROUNDS:-2}; round++)); do
  if [ -n "${BASELINE:-}" ]; then
    measure base "$BASELINE/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/base.mp4"
    base_wall=$last_wall
  fi
  measure mp4 "$build/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/show.mp4"
  mp4_wall=$last_wall
  if command -v ffmpeg >/dev/null; then
    measure x264 ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v 1408 -c:v libx264 \
      -preset veryfast -crf 18 -bf 0 -pix_fmt yuv420p -y "$work/x264.mp4"
    awk -v a="$mp4_wall" -v b="$last_wall" 'BEGIN { printf "mp4/x264 wall: %.2fx\n", a / b }'
    if [ -n "${BASELINE:-}" ]; then awk -v a="$base_wall" -v b="$last_wall" 'BEGIN { printf "base/x264 wall: %.2fx\n", a / b }'; fi
  fi
  measure mkv "$build/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/show.mkv"
done
