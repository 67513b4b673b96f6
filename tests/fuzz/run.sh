#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (see the README).
#
#   run.sh replay FUZZ_DIR [TARGET...]          every kept input (seeds and past findings) once
#   run.sh fuzz FUZZ_DIR SECONDS [TARGET...]    each target for SECONDS, from its kept inputs
#
# FUZZ_DIR is the folder holding the *_fuzz programs (build-fuzz/fuzz). A fuzzing run grows a
# working corpus in FUZZ_DIR/corpus/TARGET, kept between runs, and leaves any input that broke a
# target in FUZZ_DIR/findings/TARGET. Exits non-zero when a target fails.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# name, dictionary and seed folders of each target
declare -A dictionaries seeds
all_targets=()
while read -r name dictionary folders; do
    all_targets+=("$name")
    dictionaries[$name]="$dictionary"
    seeds[$name]="$folders"
done < <(grep -E '^[a-z]' "$here/targets")

kept_inputs() {
    local folder
    for folder in ${seeds[$1]}; do echo "$here/seeds/$folder"; done
    [ -d "$here/regressions/$1" ] && echo "$here/regressions/$1"
    return 0
}

dictionary_of() {
    [ "${dictionaries[$1]}" = - ] || echo "-dict=$here/${dictionaries[$1]}.dict"
}

mode="${1:?usage: run.sh replay|fuzz FUZZ_DIR [SECONDS] [TARGET...]}"
fuzz_dir="${2:?the folder of the fuzz programs}"
shift 2
seconds=0
if [ "$mode" = fuzz ]; then
    seconds="${1:?seconds per target}"
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# Sanitizer reports end the run with a non-zero status and say where.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# No input of these sizes needs a single buffer of 256 MiB; one that asks for it is a fault.
limits=(-malloc_limit_mb=256 -rss_limit_mb=2560 -timeout=20)

failed=()
for target in "${targets[@]}"; do
    [ -n "${seeds[$target]+set}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
    program="$fuzz_dir/${target}_fuzz"
    [ -x "$program" ] || { echo "missing $program (build the fuzz configuration first)" >&2; exit 2; }
    mapfile -t inputs < <(kept_inputs "$target")
    case "$mode" in
        replay)
            # Files given one by one are run once each, and nothing is written anywhere.
            mapfile -t files < <(find "${inputs[@]}" -type f | sort)
            if "$program" "${limits[@]}" "${files[@]}" >"$fuzz_dir/$target.replay.log" 2>&1; then
                echo "$target: ${#files[@]} kept inputs pass"
            else
                tail -n 30 "$fuzz_dir/$target.replay.log"
                echo "$target: FAILED on a kept input (log: $fuzz_dir/$target.replay.log)"
                failed+=("$target")
            fi
            ;;
        fuzz)
            corpus="$fuzz_dir/corpus/$target"
            findings="$fuzz_dir/findings/$target"
            mkdir -p "$corpus" "$findings"
            log="$fuzz_dir/$target.fuzz.log"
            # The working corpus comes first, so only it receives the new inputs found.
            if "$program" "$corpus" "${inputs[@]}" $(dictionary_of "$target") \
                -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
                -artifact_prefix="$findings/" >"$log" 2>&1; then
                status=passed
            else
                status=FAILED
                failed+=("$target")
                grep -E '^(==[0-9]+==|SUMMARY|.*fuzz\.cpp:[0-9]+:)' "$log" | head -n 20 || true
            fi
            runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
            took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)"
            echo "$target: $status, ${runs:-?} runs in ${took:-$seconds} s, corpus $(find "$corpus" -type f | wc -l) inputs (log: $log)"
            ;;
        *)
            echo "unknown mode: $mode" >&2
            exit 2
            ;;
    esac
done

if [ ${#failed[@]} -gt 0 ]; then
    if [ "$mode" = fuzz ]; then
        echo "failed: ${failed[*]}; the inputs that broke them are in $fuzz_dir/findings/" >&2
    else
        echo "failed: ${failed[*]}" >&2
    fi
    exit 1
fi
