#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with. Safe to run again:
# it returns at once when everything is already there.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config
  # pixels and compression
  libpng-dev libdeflate-dev zlib1g-dev libopenjp2-7-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev time
  # fuzz targets (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-14-dev
  # independent icon readers for interop tests
  python3 python3-pil icnsutils
  # the window
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libcanberra-dev sound-theme-freedesktop dbus dbus-x11 xvfb xauth
  # the Debian package and its checks
  dpkg-dev file lintian appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
