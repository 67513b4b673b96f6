#!/usr/bin/env bash
# Prints each skipped test of a ctest run with the reason it gave, from ctest's log of that run.
set -euo pipefail
log=${1:?usage: skipped-tests.sh LastTest.log}
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; next }
  / Skipped$/ && name != "" { getline reason; next }
  /^Skip regular expression found in output/ && name != "" {
    printf "Skipped %s: %s\n", name, (reason == "" ? "no reason given" : reason)
  }
' "$log"
