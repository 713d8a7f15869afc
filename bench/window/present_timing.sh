#!/usr/bin/env bash
# When the real window hands its pictures to the screen, against the show's
# retrace schedule: a small preloaded shim (present_shim.c, compiled here)
# notes the time of every present, and each interval between two presents is
# compared with the nearest whole number of retrace periods of the mode the
# trace shows then: 70.086 Hz (text mode and 13h) or 59.94 Hz (101h, the VESA
# path's opening). The VGA and the VESA path in turn; Xvfb at 1920x1080, the
# keys typed ahead, sound to no device.
#
#   bench/window/present_timing.sh [BUILD_DIR] [SECONDS]   (default 60 s a path)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
span=${2:-60}
. bench/window/virtual_display.sh
bench_prepare present_timing "$build" cc python3
cc -O2 -shared -fPIC bench/window/present_shim.c -o "$work/shim.so" -ldl

for path in vga vesa; do
  if [ $path = vga ]; then keys=2,2,1; else keys=2,1,1; fi
  KOBRIX_PRESENT_LOG="$work/$path.log" LD_PRELOAD="$work/shim.so" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    timeout -s TERM "$span" "$build/kobrix" --data "$work/data" --keys "$keys" --trace "$work/$path.trace" \
    >/dev/null 2>&1 || true
done
# The trace's mode lines give the schedule in force at each moment of the show
# (its clock starts with the first present, the menu); intervals within 0.1 s
# of a mode set are left out.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
periods = {"101h": 8400 * 1e9 / 503500}
errors = {}
for path in ("vga", "vesa"):
    times = [int(l) for l in open("%s/%s.log" % (work, path)) if l.strip()]
    modes = []
    for line in open("%s/%s.trace" % (work, path)):
        f = line.split()
        if len(f) >= 3 and f[1] == "mode":
            modes.append((int(f[0]) * 1000, f[2]))
    origin = times[0]
    def mode_at(t):
        m = None
        for at, name in modes:
            if at <= t:
                m = name
        return m
    def near_mode_set(t):
        return any(abs(t - at) < 1e8 for at, _ in modes)
    for a, b in zip(times, times[1:]):
        ta, tb = a - origin, b - origin
        if mode_at(ta) != mode_at(tb) or near_mode_set(ta) or near_mode_set(tb):
            continue
        mode = mode_at(ta)
        period = periods.get(mode, 7184 * 1e9 / 503500)
        d = b - a
        k = max(1, round(d / period))
        errors.setdefault(1e9 / period, []).append(abs(d - k * period) / 1e6)
print("%-10s %10s %12s %12s %12s %12s" % ("hz", "intervals", "median_ms", "mean_ms", "p99_ms", "max_ms"))
for hz, e in sorted(errors.items(), reverse=True):
    e.sort()
    print("%-10.3f %10d %12.3f %12.3f %12.3f %12.3f" % (hz, len(e), e[len(e) // 2], sum(e) / len(e),
                                                        e[min(len(e) - 1, int(0.99 * len(e)))], e[-1]))
PY
