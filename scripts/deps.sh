# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/test and scripts/play.
kobrix_install_deps() {
  local pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              zlib1g-dev libpng-dev libsdl2-dev libopenmpt-dev libdbus-1-dev dbus-daemon
              libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libebur128-dev "$@")
  # The trace's fast CRC-32, where Debian builds the library (else zlib's serves).
  [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ] && pkgs+=(libisal-dev)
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

# Unpacks Debian's source packages of zlib, libpng and libopenmpt, of the
# versions the native build links, into DIR (once): the WebAssembly build
# compiles them.
kobrix_web_sources() {
  kobrix_debian_sources "$1" zlib1g-dev libpng-dev libopenmpt-dev
}

# Unpacks the source packages of the installed binary packages PKG... into DIR
# (once per version). When the archive no longer has that exact revision,
# another Debian revision of the same upstream release. Enables the source
# archive of the system's suites when apt has none.
kobrix_debian_sources() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local pkg src ver v ok
  for pkg in "$@"; do
    src=$(dpkg-query -W -f='${source:Package}' "$pkg")
    ver=$(dpkg-query -W -f='${source:Version}' "$pkg")
    [ -f "$dir/$src.stamp" ] && [ "$(cat "$dir/$src.stamp")" = "$ver" ] && continue
    if ! apt-cache showsrc "$src" 2>/dev/null | grep -q '^Version:'; then
      kobrix_enable_deb_src
    fi
    rm -rf "${dir:?}/$src"-[0-9]*
    ok=""
    for v in "$ver" $(apt-cache showsrc "$src" | awk '/^Version:/ {print $2}' | sort -rV); do
      [ "${v%-*}" = "${ver%-*}" ] || continue
      if (cd "$dir" && apt-get source -qq "$src=$v" >/dev/null 2>&1); then
        ok=$v
        break
      fi
    done
    if [ -z "$ok" ]; then
      echo "cannot fetch the source package $src ${ver%-*}" >&2
      return 1
    fi
    [ "$ok" = "$ver" ] || echo "$src: the source of $ok (the system has $ver)"
    echo "$ver" >"$dir/$src.stamp"
  done
}

kobrix_enable_deb_src() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  local suite
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $sudo tee /etc/apt/sources.list.d/kobrix-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
}

# Whether clang can build libFuzzer targets here (Debian: clang, libclang-rt-dev).
kobrix_have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local dir
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}
