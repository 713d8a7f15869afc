#!/usr/bin/env bash
# The window's CPU against its floor, in the same run: kobrix in a window on
# Xvfb (the keys typed ahead, a fixed clock, sound to no device) with a
# preloaded shim noting every present and its rectangles, then
# present_replay.c handing those rectangles to the same X server at the same
# times. Over the same span of each (from SKIP s after the first present, the
# menu, which the keys typed ahead answer at once):
# the CPU of the process and of the X server, each thread of kobrix with its
# wake-ups (voluntary context switches), and the ratio of the two totals.
#
# A second floor, the sounding floor, is the same replay also playing the
# show's own sound (the WAV of a headless --audio run with the same keys and
# clock, already mixed) through SDL's audio device with the window's buffer
# size and kobrix's driver here: the floor of a window that sounds. Both
# ratios are printed side by side: to the silent floor (what presenting alone
# costs) and to the sounding floor (what is left beyond playing the sound).
# Rounds alternate the three; the medians are printed last, with the load.
#
#   bench/window/floor_bench.sh [BUILD_DIR] [-- extra kobrix options, e.g. --window 1280x960]
#   ROUNDS=3 SKIP=1 SPAN=30 (seconds) KEYS=2,2,1 (defaults: as window_bench.sh,
#   the first 30 s of the report)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift
rounds=${ROUNDS:-3}
skip=${SKIP:-1}
span=${SPAN:-30}
keys=${KEYS:-2,2,1}
. bench/window/virtual_display.sh
bench_prepare floor_bench "$build" cc python3 xdotool sdl2-config
cc -O2 -shared -fPIC bench/window/present_shim.c -o "$work/shim.so" -ldl
cc -O2 bench/window/present_replay.c -o "$work/replay" $(sdl2-config --cflags --libs)
"$build/kobrix" --headless --data "$work/data" --keys "$keys" --clock 12:00:00 --audio "$work/show.wav" --hold 1 \
  >/dev/null 2>"$work/err" || { echo "floor_bench: the headless run for the sound failed:" >&2; cat "$work/err" >&2; exit 1; }

# CPU time in nanoseconds (the scheduler's own count, finer than the clock
# ticks of /proc/PID/stat), over all threads of a process.
hz=1000000000
# (A thread may end between the listing and the reading.)
ticks() { { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{s += $1} END {print s + 0}'; }
# "tid name nanoseconds switches" for each thread of a process.
threads() {
  local t
  for t in /proc/$1/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(awk '{print $1}' "$t/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
  done 2>/dev/null
}
wait_first_present() {
  local i
  for i in $(seq 1 500); do [ -s "$1" ] && return 0; sleep 0.01; done
  echo "floor_bench: no present in $1" >&2
  exit 1
}
# measure PID LOG OUT: the CPU of PID and of the X server over the span.
measure() {
  local pid=$1 log=$2 out=$3
  wait_first_present "$log"
  sleep "$skip"
  threads "$pid" >"$out.t0"
  local p0 x0 p1 x1
  p0=$(ticks "$pid")
  x0=$(ticks "$xvfb_pid")
  sleep "$span"
  p1=$(ticks "$pid")
  x1=$(ticks "$xvfb_pid")
  threads "$pid" >"$out.t1"
  echo "$((p1 - p0)) $((x1 - x0))" >"$out"
}

geometry=""
for round in $(seq 1 "$rounds"); do
  rm -f "$work/rects"
  KOBRIX_PRESENT_RECTS="$work/rects" LD_PRELOAD="$work/shim.so" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$build/kobrix" --data "$work/data" --keys "$keys" --clock 12:00:00 "$@" >/dev/null 2>"$work/err" &
  show_pid=$!
  measure "$show_pid" "$work/rects" "$work/kobrix.$round"
  [ -n "$geometry" ] || geometry=$( (xdotool getwindowgeometry "$(xdotool search --onlyvisible --name FaXoN | head -n 1)" ||
    true) | awk '/Geometry/ {print $2}')
  [ -n "$geometry" ] || { echo "floor_bench: the window's size is not to be had" >&2; exit 1; }
  sleep 2  # the log goes on past the span, for the replay's
  kill "$show_pid" 2>/dev/null || { echo "floor_bench: the run ended early:" >&2; cat "$work/err" >&2; exit 1; }
  wait "$show_pid" 2>/dev/null || true
  show_pid=""
  rm -f "$work/replayed"
  KOBRIX_PRESENT_LOG="$work/replayed" LD_PRELOAD="$work/shim.so" \
    "$work/replay" "$work/rects" "${geometry%x*}" "${geometry#*x}" >/dev/null 2>&1 &
  show_pid=$!
  measure "$show_pid" "$work/replayed" "$work/floor.$round"
  kill "$show_pid" 2>/dev/null || { echo "floor_bench: the replay ended early" >&2; exit 1; }
  wait "$show_pid" 2>/dev/null || true
  show_pid=""
  rm -f "$work/replayed"
  KOBRIX_PRESENT_LOG="$work/replayed" LD_PRELOAD="$work/shim.so" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$work/replay" "$work/rects" "${geometry%x*}" "${geometry#*x}" "$work/show.wav" >/dev/null 2>"$work/err" &
  show_pid=$!
  measure "$show_pid" "$work/replayed" "$work/sounding.$round"
  kill "$show_pid" 2>/dev/null || { echo "floor_bench: the sounding replay ended early:" >&2; cat "$work/err" >&2; exit 1; }
  wait "$show_pid" 2>/dev/null || true
  show_pid=""
done

python3 - "$work" "$rounds" "$span" "$hz" "$geometry" "$(uptime)" <<'PY'
import statistics, sys
work, rounds, span, hz, geometry, load = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6]
pc = lambda t: 100.0 * t / hz / span
rows = []
for r in range(1, rounds + 1):
    k, kx = map(int, open("%s/kobrix.%d" % (work, r)).read().split())
    f, fx = map(int, open("%s/floor.%d" % (work, r)).read().split())
    g, gx = map(int, open("%s/sounding.%d" % (work, r)).read().split())
    def per_thread(what):
        t0 = {l.split()[0]: l.split() for l in open("%s/%s.%d.t0" % (work, what, r))}
        threads = []
        for l in open("%s/%s.%d.t1" % (work, what, r)):
            tid, name, ticks, sw = l.split()
            if tid in t0:
                threads.append((name, pc(int(ticks) - int(t0[tid][2])), (int(sw) - int(t0[tid][3])) / span))
        return threads
    threads = per_thread("kobrix")
    rows.append((pc(k), pc(kx), pc(f), pc(fx), threads, pc(g), pc(gx)))
    print("round %d: kobrix %.2f %% + X %.2f %% = %.2f %%; floor %.2f %% + X %.2f %% = %.2f %%; "
          "sounding floor %.2f %% + X %.2f %% = %.2f %%; ratio %.2f to the floor, %.2f to the sounding floor" %
          (r, pc(k), pc(kx), pc(k + kx), pc(f), pc(fx), pc(f + fx), pc(g), pc(gx), pc(g + gx),
           (k + kx) / max(1, f + fx), (k + kx) / max(1, g + gx)))
    for name, cpu, wakes in threads:
        if cpu > 0 or wakes >= 1:
            print("    thread %-16s %6.2f %% of a core, %7.1f wake-ups/s" % (name, cpu, wakes))
    for name, cpu, wakes in per_thread("sounding"):
        if cpu > 0 or wakes >= 1:
            print("    sounding floor's thread %-16s %6.2f %% of a core, %7.1f wake-ups/s" % (name, cpu, wakes))
med = lambda xs: statistics.median(xs)
k = med([r[0] + r[1] for r in rows]); f = med([r[2] + r[3] for r in rows]); g = med([r[5] + r[6] for r in rows])
ratio = lambda a, b: a / b if b else float("nan")
print("window %s over %g s a round, %d rounds: kobrix with X %.2f %%, floor with X %.2f %%, sounding floor with X %.2f %%" %
      (geometry, span, rounds, k, f, g))
print("  ratio to the floor %.2f (median of ratios %.2f); to the sounding floor %.2f (median of ratios %.2f)" %
      (ratio(k, f), med([ratio(r[0] + r[1], r[2] + r[3]) for r in rows]),
       ratio(k, g), med([ratio(r[0] + r[1], r[5] + r[6]) for r in rows])))
print("load:", load.strip())
PY
