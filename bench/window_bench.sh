#!/usr/bin/env bash
# The real window on a virtual X display, as a user starts it (the renderer
# is kobrix's own choice): time from start to the menu on screen, average CPU
# over the first two minutes of the report, peak memory, and which way the
# picture took to the screen.
#
#   bench/window_bench.sh [BUILD_DIR] [-- extra kobrix options, e.g. --window 1280x960]
#   SECONDS_OF_REPORT=120 (default) sets how long the report is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift
span=${SECONDS_OF_REPORT:-120}

. bench/window/virtual_display.sh
bench_prepare window_bench "$build" xdotool xev stdbuf

clock_ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# The window is mapped when its first frame, the menu, is drawn: watch the
# root window for that instead of polling, which would slow the start.
coproc MAPS { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
sleep 0.3
start=$(now_ns)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  "$build/kobrix" --data "$work/data" "$@" >/dev/null 2>"$work/err" &
show_pid=$!
while read -r -u "${MAPS[0]}" line; do
  case "$line" in MapNotify*) break ;; esac
done
menu_ms=$(( ($(now_ns) - start) / 1000000 ))
kill "$MAPS_PID" 2>/dev/null || true
window=$(xdotool search --sync --onlyvisible --name FaXoN | head -n 1)

# Normal machine, standard VGA, the first mood, at a reader's pace (as
# bench/web_bench.mjs answers the page): a second after the menu shows, then a
# second between answers.
xdotool windowfocus --sync "$window"
for key in 2 2 1; do sleep 1; xdotool key "$key"; done
before=$(cpu_ticks "$show_pid")
x_before=$(cpu_ticks "$xvfb_pid")
sleep "$span"
after=$(cpu_ticks "$show_pid")
x_after=$(cpu_ticks "$xvfb_pid")
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$show_pid/status")
# The CPU path loads no GL driver unless kobrix had to make a GL renderer to
# find it a software one; an SDL renderer over GL always does.
gl=$(grep -oE '[^/]*(_dri\.so|libgallium[^/]*\.so|_mesa\.so)[^ ]*' "/proc/$show_pid/maps" | sort -u | tr '\n' ' ' || true)
if [ -z "$gl" ]; then renderer="CPU scaling into the window (no GL driver loaded)"; else renderer="GL driver loaded: $gl"; fi
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')

percent() { awk -v t="$1" -v hz="$clock_ticks" -v s="$span" 'BEGIN {printf "%.2f", 100 * t / hz / s}'; }
cpu=$(percent $((after - before)))
# The X server puts the window's pixels on its screen: with it, the figure
# compares with a browser's, whose compositor is part of the browser.
with_x=$(percent $((after - before + x_after - x_before)))
echo "window $geometry, $renderer"
echo "start to menu on screen: $menu_ms ms (goal < 70)"
echo "CPU over the first $span s of the report: $cpu % of one core (goal <= 3); with the X server: $with_x %"
echo "peak RSS: $((peak_kb / 1024)) MB ($peak_kb kB; goal <= 25 MB)"
