#!/usr/bin/env bash
# When the real window hands its pictures to the screen, against the show's
# retrace schedule, in the figures of the window's pacing readout (F2): a
# small preloaded shim (present_shim.c, compiled here) notes the time of
# every present, and pacing_figures (built with the benchmarks) matches them
# to the trace's frames and gives, by the readout's own code, the median and
# 99th percentile of present - retrace, the frames presented after the next
# retrace (late), and the display's refresh rate as SDL tells it. The VGA path
# (70.086 Hz) and the VESA path (its 640x480 opening at 59.94 Hz) in turn;
# Xvfb at 1920x1080, the keys typed ahead, sound to no device.
#
#   bench/window/present_timing.sh [BUILD_DIR] [SECONDS]   (default 60 s a path)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
span=${2:-60}
. bench/window/virtual_display.sh
bench_prepare present_timing "$build" cc
figures=$build/bench/window/pacing_figures
[ -x "$figures" ] || { echo "present_timing: build pacing_figures in $build first" >&2; exit 1; }
cc -O2 -shared -fPIC bench/window/present_shim.c -o "$work/shim.so" -ldl

for path in vga vesa; do
  if [ $path = vga ]; then keys=2,2,1; else keys=2,1,1; fi
  KOBRIX_PRESENT_LOG="$work/$path.log" LD_PRELOAD="$work/shim.so" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    timeout -s TERM "$span" "$build/kobrix" --data "$work/data" --keys "$keys" --trace "$work/$path.trace" \
    >/dev/null 2>&1 || true
done
rate=$("$figures" --display-rate)
printf '%-6s %8s %10s %10s %6s\n' path frames median_ms p99_ms late
for path in vga vesa; do
  read -r frames median p99 late < <("$figures" "$work/$path.log" "$work/$path.trace")
  printf '%-6s %8s %10s %10s %6s\n' "$path" "$frames" "$median" "$p99" "$late"
done
if [ "$rate" -gt 0 ]; then echo "display: $rate Hz (as SDL tells it)"; else echo "display: SDL tells no refresh rate"; fi
