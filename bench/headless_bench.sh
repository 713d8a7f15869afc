#!/usr/bin/env bash
# The whole headless show as a user runs it, one process per run: CPU time
# (user + system, from the kernel's accounting of each child) without and with
# --trace, beside kobrix --version, kobrix-data check of the same data and the
# floor, reading the nine data files (sh -c 'cat KOBRIX0?.RVX > /dev/null'),
# all interleaved in one loop so they meet the same load. Prints the median
# and the lowest of each and the ratios of the medians. The traces go to a
# temporary directory and are removed.
#
#   bench/headless_bench.sh [BUILD_DIR] [-n RUNS] [-- extra kobrix options]
#   (default 21 runs of each, VGA path; e.g. -- --keys 2,1,1 for the VESA path)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
runs=21
if [ $# -gt 0 ] && [ "$1" != "--" ] && [ "$1" != "-n" ]; then build=$1; shift; fi
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
[ "${1:-}" = "--" ] && shift
[ -x "$build/kobrix" ] && [ -x "$build/kobrix-data" ] ||
  { echo "headless_bench: build kobrix and kobrix-data in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/kobrix-data" make "$work/data" >/dev/null

python3 - "$build/kobrix" "$work" "$runs" "$@" <<'EOF'
import os, statistics, subprocess, sys

kobrix, work, runs, extra = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
data = os.path.join(work, "data")
keys = [] if any(a == "--keys" or a.startswith("--keys=") for a in extra) else ["--keys", "2,2,1"]
base = [kobrix, "--headless", "--data", os.path.join(work, "data")] + keys + extra
kinds = {
    "cat": ["sh", "-c", "cat %s/KOBRIX0?.RVX > /dev/null" % data],
    "plain": base,
    "trace": base + ["--trace", os.path.join(work, "trace.txt")],
    "version": [kobrix, "--version"],
    "check": [os.path.join(os.path.dirname(kobrix), "kobrix-data"), "check", data],
}
cpu = {k: [] for k in kinds}

def run(argv):
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("headless_bench: %s failed: %s" % (" ".join(argv), err.decode(errors="replace")))
    return (usage.ru_utime + usage.ru_stime) * 1000

for name, argv in kinds.items():  # warm the page cache once
    run(argv)
for _ in range(runs):
    for name, argv in kinds.items():
        cpu[name].append(run(argv))
print("%-7s %10s %10s %6s" % ("run", "median_ms", "lowest_ms", "runs"))
for name, values in cpu.items():
    print("%-7s %10.1f %10.1f %6d" % (name, statistics.median(values), min(values), len(values)))
m = {name: statistics.median(values) for name, values in cpu.items()}
print("plain/cat: %.2fx  trace/plain: %.2fx  check/plain: %.2fx  version/cat: %.2fx (medians)" %
      (m["plain"] / m["cat"], m["trace"] / m["plain"], m["check"] / m["plain"], m["version"] / m["cat"]))
EOF
