#!/usr/bin/env bash
# The whole VGA-path show (all captions timing out, about 395 s) captured as a
# user runs it, at the default 1440x1080: wall time, speed as a multiple of
# real time, CPU time, peak memory and file size, for .mp4 and .mkv, on each
# set of cores in turn (taskset). Beside each .mp4, in the same round and on
# the same cores, its floor: x264 alone ("x264") with the capture's own
# settings (veryfast, CRF 18, no B-frames, high profile, 8 threads) encoding
# the capture's own frames, decoded once to raw YUV before the rounds
# (so neither the decoding nor the show is in it); and the capture's wall and
# CPU time as ratios of the floor's. Beside each .mkv its floor: FFV1 alone
# ("ffv1") with the capture's settings (level 3, 24 slices with CRCs, every
# frame a key frame, 8 threads) encoding the same frames, raw RGB. With
# --fps N among the options the floors take the frames that changed and
# ffmpeg repeats them at N a second (references, not copies), so x264 and
# FFV1 encode every instant as the capture's file holds it. The files go to
# a temporary directory and are removed (the raw frames are some 3.4 GB of
# YUV and 8.9 GB of RGB, the .mkv about 230 MB).
#
#   bench/capture_bench.sh [BUILD_DIR] [-- extra kobrix options, e.g. --fps 60]
#   ROUNDS=2 (default) sets how many times each is run.
#   CORES="0-1 0-3 all" (default) the core sets, as taskset -c takes them.
#   MKV=0 leaves the .mkv out.
#   BASELINE=OTHER_BUILD_DIR also captures the .mp4 with that build's kobrix
#   ("base") in each round, beside this one's, to compare a change.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift

[ -x /usr/bin/time ] || { echo "capture_bench: /usr/bin/time is not installed (Debian's time)" >&2; exit 1; }
command -v ffmpeg >/dev/null && command -v taskset >/dev/null ||
  { echo "capture_bench: needs ffmpeg and taskset" >&2; exit 1; }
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
fps=
plain=()  # the options without --fps, for the frames that changed
for ((i = 1; i <= $#; i++)); do
  [ "${!i}" = --capture-size ] && { j=$((i + 1)); size=${!j}; }
  if [ "${!i}" = --fps ]; then
    i=$((i + 1))
    fps=${!i}
  else
    plain+=("${!i}")
  fi
done
# How the floors take their frames' times: as they are, or each instant at the constant rate.
if [ -n "$fps" ]; then rate=(-fps_mode cfr -r "$fps"); else rate=(-fps_mode passthrough -enc_time_base 1/503500); fi
all=0-$(($(nproc) - 1))
measure() {  # label, command...: one line of figures; the file is the last argument
  local label=$1
  shift
  taskset -c "$cores" /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  read -r wall user sys rss <"$work/time"
  local bytes
  bytes=$(stat -c %s "${@: -1}")
  awk -v e="$label" -v c="$cores" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v z="$bytes" \
    -v len="$show_seconds" \
    'BEGIN { printf "%-5s %-6s %7.1fs %9.1fx %9.1fs %8.0fMB %8.0fMB\n", e, c, w, len / w, u + s, r / 1024, z / 1e6 }'
  rm -f "${@: -1}"
  last_wall=$wall
  last_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
}

# The capture's own frames, once: the lossless capture's, converted to YUV as
# the .mp4 capture converts them, raw with their own times (NUT).
cores=$all
"$build/kobrix" --data "$work/data" --keys 2,2,1 ${plain[@]+"${plain[@]}"} --capture "$work/frames.mkv" >/dev/null
ffmpeg -v error -i "$work/frames.mkv" -map 0:v -fps_mode passthrough \
  -vf "scale=in_range=pc:out_range=tv:out_color_matrix=bt709:flags=bicubic+full_chroma_inp,format=yuv420p" \
  -c:v rawvideo -f nut -y "$work/frames.nut"
# FFV1's frames as the capture hands them over: 0RGB in native order.
[ "${MKV:-1}" = 0 ] || ffmpeg -v error -i "$work/frames.mkv" -map 0:v -fps_mode passthrough -pix_fmt bgr0 \
  -c:v rawvideo -f nut -y "$work/frames_rgb.nut"
rm -f "$work/frames.mkv"
frames=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
  "$work/frames.nut")
echo "floor: x264 alone on the capture's own $frames frames ($size, raw YUV with their times${fps:+, repeated at $fps a second})"

printf '%-5s %-6s %8s %10s %10s %10s %10s\n' file cores wall speed cpu peak_rss size
for ((round = 1; round <= ${ROUNDS:-2}; round++)); do
  for set in ${CORES:-0-1 0-3 all}; do
    cores=$set
    [ "$cores" = all ] && cores=$all
    if [ -n "${BASELINE:-}" ]; then
      measure base "$BASELINE/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/base.mp4"
      base_wall=$last_wall
    fi
    measure mp4 "$build/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/show.mp4"
    mp4_wall=$last_wall mp4_cpu=$last_cpu
    measure x264 ffmpeg -v error -i "$work/frames.nut" -c:v libx264 -preset veryfast -profile:v high -crf 18 -bf 0 \
      -threads 8 "${rate[@]}" -y "$work/x264.mp4"
    awk -v c="$cores" -v a="$mp4_wall" -v b="$last_wall" -v p="$mp4_cpu" -v q="$last_cpu" \
      'BEGIN { printf "mp4/x264 on %s: wall %.2fx, cpu %.2fx\n", c, a / b, p / q }'
    if [ -n "${BASELINE:-}" ]; then
      awk -v a="$base_wall" -v b="$last_wall" 'BEGIN { printf "base/x264 wall: %.2fx\n", a / b }'
    fi
    [ "${MKV:-1}" = 0 ] && continue
    measure mkv "$build/kobrix" --data "$work/data" --keys 2,2,1 "$@" --capture "$work/show.mkv"
    mkv_wall=$last_wall mkv_cpu=$last_cpu
    measure ffv1 ffmpeg -v error -i "$work/frames_rgb.nut" -c:v ffv1 -level 3 -g 1 -slices 24 -slicecrc 1 -threads 8 \
      "${rate[@]}" -f matroska -y "$work/ffv1.mkv"
    awk -v c="$cores" -v a="$mkv_wall" -v b="$last_wall" -v p="$mkv_cpu" -v q="$last_cpu" \
      'BEGIN { printf "mkv/ffv1 on %s: wall %.2fx, cpu %.2fx\n", c, a / b, p / q }'
  done
done
