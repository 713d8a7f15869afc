# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/test and scripts/play.
kobrix_install_deps() {
  local pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              zlib1g-dev libpng-dev libsdl2-dev libopenmpt-dev
              libavformat-dev libavcodec-dev libswscale-dev libavutil-dev "$@")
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
