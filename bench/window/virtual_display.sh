# Sourced by the window's benchmarks. bench_prepare NAME BUILD TOOLS...: checks
# for Xvfb and the tools and for the build, makes the demo data set in $work
# (a temporary directory) and starts Xvfb on a free display ($DISPLAY). At exit
# the show ($show_pid, when the caller sets it), Xvfb and $work go.
bench_prepare() {
  local name=$1 build=$2 tool
  shift 2
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is not installed" >&2; exit 1; }
  done
  [ -x "$build/kobrix" ] && [ -x "$build/kobrix-data" ] ||
    { echo "$name: build kobrix and kobrix-data in $build first" >&2; exit 1; }
  work=$(mktemp -d)
  xvfb_pid=""
  show_pid=""
  trap bench_cleanup EXIT
  "$build/kobrix-data" make "$work/data" >/dev/null
  # Xvfb chooses a free display and names it on the pipe when it is ready.
  local fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -u "$fd" number
  export DISPLAY=":$number"
}

bench_cleanup() {
  set +e
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null && wait "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
