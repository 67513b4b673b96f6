#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it returns at once when
# everything is already there.
#   install-deps.sh app       what building and running the window needs (make run)
#   install-deps.sh package   what building the Debian package needs (make package)
#   install-deps.sh           all of that and the test, fuzz and benchmark toolchain (make test)
#   install-deps.sh --has test   only says, by its exit status, whether the test toolchain is there
# Without root and without sudo it prints the commands to run as root, and after them
# "then run `$INSTALL_DEPS_AGAIN` again" (the Makefile sets it to the make command given).
set -euo pipefail

# One group a line, so the commands printed for root read the same way.
app_groups=(
  "g++ cmake ninja-build make pkg-config"                    # toolchain
  "libpng-dev libdeflate-dev zlib1g-dev libopenjp2-7-dev"    # pixels and compression
  "qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev"  # the window
  "libcanberra-dev sound-theme-freedesktop"                  # its sound
)
package_groups=(
  "dpkg-dev file"                                            # the Debian package
)
test_groups=(
  "libgtest-dev libgmock-dev libbenchmark-dev time"          # tests and benchmarks
  "libspng-dev clang libclang-rt-14-dev"                     # fuzz targets (libFuzzer is in clang's runtime)
  "python3 python3-pil icnsutils icoutils imagemagick"       # independent icon readers
  "dbus dbus-x11 xvfb xauth"                                 # the window's tests, without a display
  "openbox at-spi2-core python3-pyatspi xdotool"             # a screen-reader user's session,
  "orca speech-dispatcher"                                   # its screen reader, heard by the dummy voice
  "lintian appstream desktop-file-utils clang-format"        # the package's checks, the format check
)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

names_of() {
  local group
  for group in "$@"; do
    # shellcheck disable=SC2086 # a group is names split on spaces
    printf '%s\n' $group
  done
}

if [ "${1:-}" = "--has" ]; then
  [ "${2:-}" = "test" ] || { echo "usage: install-deps.sh --has test" >&2; exit 2; }
  mapfile -t wanted < <(names_of "${test_groups[@]}")
  [ -z "$(missing_of "${wanted[@]}")" ]
  exit
fi

groups=("${app_groups[@]}")
case "${1:-}" in
  app) ;;
  package) groups+=("${package_groups[@]}") ;;
  "") groups+=("${package_groups[@]}" "${test_groups[@]}") ;;
  *) echo "usage: install-deps.sh [app|package] | --has test" >&2; exit 2 ;;
esac
mapfile -t wanted < <(names_of "${groups[@]}")
mapfile -t missing < <(missing_of "${wanted[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    # The package lists of a fresh machine are empty until the first update.
    {
      echo "install-deps: ${#missing[@]} packages are missing. As root, run:"
      echo
      echo "    apt-get update"
      printf '    apt-get install --no-install-recommends'
      for group in "${groups[@]}"; do
        mapfile -t absent < <(missing_of $group)
        [ ${#absent[@]} -eq 0 ] || printf ' \\\n        %s' "${absent[*]}"
      done
      echo
      echo
      echo "then run \`${INSTALL_DEPS_AGAIN:-bash scripts/install-deps.sh${1:+ $1}}\` again."
    } >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
