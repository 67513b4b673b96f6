#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it returns at once when
# everything is already there.
#   install-deps.sh app     what building and running the window needs (make run)
#   install-deps.sh         that and the test, fuzz, benchmark and packaging toolchain (make test)
#   install-deps.sh --has test   only says, by its exit status, whether the test toolchain is there
set -euo pipefail

app_packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config
  # pixels and compression
  libpng-dev libdeflate-dev zlib1g-dev libopenjp2-7-dev
  # the window
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libcanberra-dev sound-theme-freedesktop
)
test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev time
  # fuzz targets (libFuzzer comes with clang's runtime libraries)
  libspng-dev
  clang libclang-rt-14-dev
  # independent icon readers for interop tests
  python3 python3-pil icnsutils icoutils imagemagick
  # the window's tests, without a display
  dbus dbus-x11 xvfb xauth
  # a screen-reader user's session, for the test on the real accessibility bus
  openbox at-spi2-core python3-pyatspi xdotool
  # the Debian package and its checks, and the format check
  dpkg-dev file lintian appstream desktop-file-utils clang-format
)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

if [ "${1:-}" = "--has" ]; then
  [ "${2:-}" = "test" ] || { echo "usage: install-deps.sh --has test" >&2; exit 2; }
  [ -z "$(missing_of "${test_packages[@]}")" ]
  exit
fi

packages=("${app_packages[@]}")
[ "${1:-}" = "app" ] || packages+=("${test_packages[@]}")
mapfile -t missing < <(missing_of "${packages[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages; as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
