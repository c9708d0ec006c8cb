#!/usr/bin/env bash
# tools/random-use.sh [RUNS] [STEPS] [PARALLEL]
#
# Random use with new seeds: RUNS runs (default 10) of STEPS random actions each (default
# 3000), PARALLEL at a time (default 2), each run in its own headless rig. Both variants run:
# the store against libVLC (tst_randomuse) and the main window driven by keys and clicks
# (tst_randomwindow), each with its own seed. Prints every seed with its result, and the
# command that replays a failure. Build first (make build; BUILD_DIR=DIR for another build).
# Exits 0 only when all passed.
set -uo pipefail
runs=${1:-10}
steps=${2:-3000}
parallel=${3:-2}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="${BUILD_DIR:-$here/../build}/tests"
programs=("$build/core/tst_randomuse" "$build/app/tst_randomwindow")
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 2; }
done
logs=$(mktemp -d "${TMPDIR:-/tmp}/quivera-random.XXXXXX")

# run PROGRAM SEED: one run in a fresh rig; prints one line.
run() {
    local program=$1 seed=$2 name log
    name=$(basename "$program")
    log="$logs/$name-$seed.log"
    if QTEST_FUNCTION_TIMEOUT=$((steps * 1000)) QUIVERA_RANDOM_SEED=$seed \
        QUIVERA_RANDOM_STEPS=$steps nice bash "$here/rig.sh" "$program" \
        >"$log" 2>&1; then
        echo "pass $name seed $seed: $(grep -ao '[0-9]* actions;.*' "$log" | head -1)"
        rm -f "$log"
    else
        echo "FAIL $name seed $seed: $(grep -a -m1 '^FAIL' "$log" | cut -c1-300)"
        echo "     replay: QTEST_FUNCTION_TIMEOUT=$((steps * 1000)) QUIVERA_RANDOM_SEED=$seed" \
            "QUIVERA_RANDOM_STEPS=$steps tools/rig.sh $program"
        echo "     log: $log"
    fi
}

{
jobs_running=0
for ((i = 0; i < runs; i++)); do
    for program in "${programs[@]}"; do
        run "$program" "$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')" &
        jobs_running=$((jobs_running + 1))
        if [ "$jobs_running" -ge "$parallel" ]; then
            wait -n
            jobs_running=$((jobs_running - 1))
        fi
    done
done
wait
} | tee "$logs/summary"
passed=$(grep -c '^pass' "$logs/summary")
failed=$(grep -c '^FAIL' "$logs/summary")
echo "$passed passed, $failed failed, $steps actions each"
[ "$failed" -eq 0 ] && rm -rf "$logs"
[ "$failed" -eq 0 ]
