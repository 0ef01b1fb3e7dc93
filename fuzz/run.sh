#!/usr/bin/env bash
# Runs every fuzz target of a ROWCRAFT_FUZZ build for a while, two at a time, starting from the
# committed seeds, and prints one line per target. Exits non-zero when any target found a fault;
# the input that shows it is left in <build>/fuzz-artifacts/.
# Usage: fuzz/run.sh <build folder> <seconds per target> [target...]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(FuzzSaveFiles FuzzMusicList FuzzPng FuzzWav FuzzMidi FuzzHarbourAnswer)
seeds=$(realpath fuzz/corpus)
parallel=${FUZZ_PARALLEL:-2}

run_one() {
    local target=$1
    local work="$build/fuzz-corpus/$target"
    local log="$build/fuzz-logs/$target.log"
    mkdir -p "$work" "$build/fuzz-artifacts" "$build/fuzz-logs"
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" "$work" "$seeds/$target" >"$log" 2>&1
    local status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    local rate
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ $status -eq 0 ]; then
        printf '%-14s ok      %8s s  %10s runs  %6s runs/s\n' "$target" "$seconds" "${runs:-?}" \
            "${rate:-?}"
    else
        printf '%-14s FAILED  (exit %d), log: %s\n' "$target" "$status" "$log"
        grep -m5 -E 'ERROR|runtime error|property failed|SUMMARY' "$log" | sed 's/^/    /'
    fi
    return $status
}

failed=0
pids=()
for target in "${targets[@]}"; do
    run_one "$target" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
exit $failed
