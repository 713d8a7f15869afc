#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its files and
# dependencies with dpkg-deb, unpacks it into a temporary root and runs the
# programs from there, and the walkthrough of its authoring.md; installs into
# a DESTDIR and runs that too.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "package_test: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/kobrix_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/bin/kobrix ./usr/bin/kobrix-data ./usr/share/man/man1/kobrix.1.gz ./usr/share/man/man1/kobrix-data.1.gz \
         ./usr/share/doc/kobrix/copyright ./usr/share/doc/kobrix/changelog.gz \
         ./usr/share/applications/kobrix.desktop ./usr/share/icons/hicolor/scalable/apps/kobrix.svg \
         ./usr/share/doc/kobrix/README.md ./usr/share/doc/kobrix/LICENSE ./usr/share/doc/kobrix/trace.md \
         ./usr/share/doc/kobrix/authoring.md \
         ./usr/share/metainfo/io.github.kobrix.Kobrix.metainfo.xml; do
  grep -qx -- "$f" "$work/files" || fail "$f is not in the package"
done
# The icon at the theme's sizes, each the size its folder says.
for size in 16 24 32 48 64 128 256; do
  grep -qx -- "./usr/share/icons/hicolor/${size}x${size}/apps/kobrix.png" "$work/files" ||
    fail "the ${size}x${size} icon is not in the package (rsvg-convert, Debian's librsvg2-bin, draws it)"
done
if [ -x "$build/kobrix-capture" ]; then
  grep -qx -- ./usr/bin/kobrix-capture "$work/files" || fail "kobrix-capture is not in the package"
  grep -qx -- ./usr/share/man/man1/kobrix-capture.1.gz "$work/files" || fail "kobrix-capture's manual page is not in the package"
fi
# The window's module, in the package's private library folder, where kobrix looks for it.
if [ -f "$build/kobrix-window.so" ]; then
  grep -qE '^\./usr/lib/([^/]+/)?kobrix/kobrix-window\.so$' "$work/files" || fail "the window's module is not in the package"
fi
# Nothing of the build (tests, benchmarks, libraries) comes along.
if grep -E '_test$|_bench$|\.a$|/include/' "$work/files"; then fail "build files in the package"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2 libopenmpt0 libpng16-16 zlib1g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = kobrix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "architecture"

# Debian's own checker finds no error and no warning (its informational tags are listed in docs/hacking.md).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -E '^(E|W): ' "$work/lintian.log"; then fail "lintian"; fi
fi

# apt would install it with what it depends on (a simulation: nothing changes).
if command -v apt-get >/dev/null; then
  apt-get install -s -o Debug::NoLocking=1 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot install it"; }
fi

# The desktop entry and the software centres' metadata as installed: valid,
# naming each other, the version packed, and screenshots that are files of
# dist/screenshots/.
dpkg -x "$deb" "$work/root"
share=$work/root/usr/share
desktop-file-validate "$share/applications/kobrix.desktop" || fail "desktop-file-validate"
metainfo=$share/metainfo/io.github.kobrix.Kobrix.metainfo.xml
appstreamcli validate --strict --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate --strict"; }
grep -q '<launchable type="desktop-id">kobrix.desktop</launchable>' "$metainfo" || fail "the metainfo names no kobrix.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
for png in $(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/\([^/<]*\)</image>|\1|'); do
  file "$source_dir/dist/screenshots/$png" | grep -q 'PNG image data, 960 x 720' ||
    fail "the metainfo's screenshot $png is not a 960x720 PNG in dist/screenshots/"
done
for size in 16 48 256; do
  file "$share/icons/hicolor/${size}x${size}/apps/kobrix.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}x${size} icon is not ${size}x${size}"
done

run_from() {
  local root=$1
  [ "$("$root/usr/bin/kobrix" --version)" = "kobrix $version" ] || fail "$root: kobrix --version"
  "$root/usr/bin/kobrix-data" make "$work/data" >/dev/null || fail "$root: kobrix-data make"
  local out
  out=$("$root/usr/bin/kobrix" --headless --data "$work/data" --keys 2,2,3,q@20) || fail "$root: headless show"
  grep -q "thanks for watching" <<<"$out" || fail "$root: no credit line: $out"
  if [ -f "$build/kobrix-window.so" ]; then
    # A headless run binds none of the window's libraries; a window run loads
    # its module (without a display, the module says that it cannot open one).
    LD_DEBUG=libs "$root/usr/bin/kobrix" --headless --data "$work/data" --keys 2,2,3,q@20 2>"$work/libs" >/dev/null ||
      fail "$root: headless show with LD_DEBUG"
    if grep -E 'libSDL2|libX11|libdbus|kobrix-window' "$work/libs" | head -3; then fail "$root: a headless run binds the window's libraries"; fi
    local err
    err=$(DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none-such "$root/usr/bin/kobrix" --no-config --data "$work/data" 2>&1) &&
      fail "$root: a window run without a display succeeded"
    grep -q "kobrix: cannot open a window" <<<"$err" || fail "$root: the window's module: $err"
  fi
  # kobrix hands a capture over to kobrix-capture beside it.
  if [ -x "$build/kobrix-capture" ]; then
    "$root/usr/bin/kobrix" --data "$work/data" --keys 2,2,3,q@20 --capture-size 160x120 --capture "$work/c.mkv" \
      >/dev/null || fail "$root: capture"
    [ -s "$work/c.mkv" ] || fail "$root: the capture wrote nothing"
    rm -f "$work/c.mkv"
  fi
  rm -rf "$work/data"
}

# The walkthrough of the installed docs/authoring.md runs as written, from an
# empty directory, with the package's programs: each of its sh blocks in order.
walkthrough() {
  local root=$1 doc=$1/usr/share/doc/kobrix/authoring.md
  [ -f "$doc" ] || fail "no authoring.md in $root"
  awk '/^## A walkthrough/ { on = 1; next } on && /^## / { on = 0 }
       on && /^ *```sh$/ { block = 1; next } on && block && /^ *```$/ { block = 0; next }
       on && block { sub(/^   /, ""); print }' "$doc" >"$work/walkthrough.sh"
  grep -q 'kobrix-data preview' "$work/walkthrough.sh" || fail "no walkthrough in $doc"
  # Without the capture program its step cannot run.
  [ -x "$build/kobrix-capture" ] || sed -i '/--capture/d' "$work/walkthrough.sh"
  mkdir "$work/walk"
  (cd "$work/walk" && PATH="$root/usr/bin:$PATH" bash -euo pipefail "$work/walkthrough.sh") >"$work/walk.log" 2>&1 ||
    { cat "$work/walk.log"; fail "the walkthrough of authoring.md stops"; }
  for f in party/index.html party/scenes/scene-01.png scene-1.png party-set/REPORT.TXT chapters.txt; do
    [ -s "$work/walk/$f" ] || fail "the walkthrough made no $f"
  done
  if [ -x "$build/kobrix-capture" ]; then [ -s "$work/walk/party.mp4" ] || fail "the walkthrough made no party.mp4"; fi
  rm -rf "$work/walk"
}

run_from "$work/root"
walkthrough "$work/root"

DESTDIR="$work/dest" cmake --install "$build" --prefix /usr >/dev/null
[ -f "$work/dest/usr/share/man/man1/kobrix.1.gz" ] || fail "DESTDIR install has no manual page"
run_from "$work/dest"
echo "package_test: $(basename "$deb") OK; Depends: $depends"
