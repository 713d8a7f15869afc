# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/test and scripts/play.
kobrix_install_deps() {
  local pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              zlib1g-dev libpng-dev libsdl2-dev libopenmpt-dev "$@")
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Waits for another apt run to finish instead of failing on its lock.
  $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=1200 install -y -qq "${missing[@]}"
}

# Unpacks Debian's source packages of zlib and libopenmpt, of the versions the
# native build links, into DIR (once): the WebAssembly build compiles them.
# Enables the source archive of the system's suite when apt has none.
kobrix_web_sources() {
  local dir=$1
  mkdir -p "$dir"
  local pkg src ver
  for pkg in zlib1g-dev libopenmpt-dev; do
    src=$(dpkg-query -W -f='${source:Package}' "$pkg")
    ver=$(dpkg-query -W -f='${source:Version}' "$pkg")
    [ -f "$dir/$src.stamp" ] && [ "$(cat "$dir/$src.stamp")" = "$ver" ] && continue
    if ! apt-get source --print-uris -qq "$src=$ver" >/dev/null 2>&1; then
      local sudo=""
      [ "$(id -u)" -eq 0 ] || sudo="sudo"
      local suite
      suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$suite" | $sudo tee /etc/apt/sources.list.d/kobrix-deb-src.sources >/dev/null
      $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
    fi
    rm -rf "${dir:?}/$src"-[0-9]*
    (cd "$dir" && apt-get source -qq "$src=$ver" >/dev/null 2>&1) || {
      echo "cannot fetch the source package $src $ver" >&2
      return 1
    }
    echo "$ver" >"$dir/$src.stamp"
  done
}
