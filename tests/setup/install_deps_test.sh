#!/usr/bin/env bash
# The set-up script on a machine where the user is neither root nor has sudo: it must print
# commands a person can paste as root (the package lists first, then the install of exactly
# what is missing) and say which command to run again. The printed commands are run here
# against a recording apt-get, so what is checked is what a person would paste.
set -euo pipefail
script="$1"
bash="$(command -v bash)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A machine of a user with id 1000, no sudo, and only the packages listed in $scratch/installed.
bin="$scratch/bin"
mkdir "$bin"
for tool in grep cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'SH'
#!/bin/sh
echo 1000
SH
cat >"$bin/dpkg-query" <<SH
#!/bin/sh
# dpkg-query -W -f=FORMAT NAME
name="\$3"
if grep -qx -- "\$name" "$scratch/installed"; then printf 'install ok installed'; else exit 1; fi
SH
# What a person pasting the printed commands runs, recorded.
root_bin="$scratch/root-bin"
mkdir "$root_bin"
cat >"$root_bin/apt-get" <<SH
#!/bin/sh
echo "\$*" >>"$scratch/apt-calls"
SH
chmod +x "$bin"/id "$bin"/dpkg-query "$root_bin/apt-get"

# Every name the script knows for a set, read off a machine that has nothing, in the order it
# asks for them: names/app, names/package and names/test.
mkdir "$scratch/names"
: >"$scratch/installed"
for set in app package test; do
  { env -i PATH="$bin" "$bash" "$script" $([ "$set" = test ] || echo "$set") 2>&1 || true; } |
    sed -n 's/^        //p' | tr -d '\\' | tr -s ' ' '\n' | sed '/^$/d' >"$scratch/names/$set"
done
names_for() { cat "$scratch/names/${1:-test}"; }

check() {
  local label="$1" set="$2" again="$3" expected_again="$4" installed="$5"
  printf '%s\n' $installed >"$scratch/installed"
  local status=0
  env -i PATH="$bin" ${again:+INSTALL_DEPS_AGAIN="$again"} "$bash" "$script" ${set:+"$set"} \
    >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 1 ] || fail "$label: exit $status, expected 1"
  [ ! -s "$scratch/out" ] || fail "$label: wrote to standard output"
  grep -qxF "then run \`$expected_again\` again." "$scratch/err" || fail "$label: no 'then run \`$expected_again\` again.'"
  # The block between "As root, run:" and the next empty line, pasted into a root shell.
  awk '/As root, run:/ { s = 1; next } s == 1 && /^$/ { s = 2; next } s == 2 && /^$/ { exit } s == 2' \
    "$scratch/err" >"$scratch/pasted"
  : >"$scratch/apt-calls"
  PATH="$root_bin:$PATH" "$bash" -e "$scratch/pasted" || fail "$label: the printed commands do not run"
  local expected
  expected="$(comm -23 <(names_for "$set" | sort) <(sort "$scratch/installed"))"
  local asked
  asked="$(sed -n 2p "$scratch/apt-calls" | sed 's/^install --no-install-recommends //' | tr ' ' '\n' | sort)"
  [ "$(sed -n 1p "$scratch/apt-calls")" = "update" ] || fail "$label: apt-get update is not run first"
  [ "$(sed -n '2s/ .*//p' "$scratch/apt-calls")" = "install" ] || fail "$label: no apt-get install after the update"
  [ "$asked" = "$expected" ] || fail "$label: installs $(echo $asked) instead of $(echo $expected)"
  [ "$(wc -l <"$scratch/apt-calls")" -eq 2 ] || fail "$label: more than the two commands"
  grep -q "^install-deps: $(echo "$expected" | wc -l) packages are missing" "$scratch/err" ||
    fail "$label: the count of missing packages is wrong"
  # Grouped: no line of the install longer than a terminal is wide.
  [ "$(awk '{ if (length > m) m = length } END { print m }' "$scratch/pasted")" -le 100 ] ||
    fail "$label: a line of the install is too long to read"
}

# label                      set      INSTALL_DEPS_AGAIN  said to run again            installed
check "make run, fresh"      app      "make run"          "make run"                   ""
check "make run, half there" app      "make run"          "make run"                   "g++ make qt6-base-dev libpng-dev"
check "make test, fresh"     ""       "make test"         "make test"                  ""
check "make package"         package  "make package"      "make package"               "cmake"
check "run by hand"          app      ""                  "bash scripts/install-deps.sh app" ""

# The window's set is part of every other set, and the package's of the test set.
for pair in "app package" "package ''"; do
  eval "set -- $pair"
  missing_from="$(comm -23 <(names_for "$1" | sort) <(names_for "$2" | sort))"
  [ -z "$missing_from" ] || fail "the ${2:-test} set lacks $(echo $missing_from) of the ${1} set"
done
grep -qx qt6-translations-l10n "$scratch/names/app" || fail "the window's set lacks Qt's translations"

# Everything there: nothing to say, nothing to do.
names_for "" >"$scratch/all"
cp "$scratch/all" "$scratch/installed"
env -i PATH="$bin" "$bash" "$script" >"$scratch/out" 2>&1 || fail "all installed: non-zero exit"
[ ! -s "$scratch/out" ] || fail "all installed: printed $(cat "$scratch/out")"

[ "$failures" -eq 0 ] || exit 1
echo "install-deps: all cases pass"
