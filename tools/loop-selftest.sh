#!/usr/bin/env bash
# tools/loop-selftest.sh [RUNS] [WINDOW-RUNS] [BUILD]
#
# Runs the self-test of BUILD/quivera (default build/) on the generated samples RUNS times
# with --no-window-tests (default 30) and WINDOW-RUNS times with the window checks (default
# 10), each in its own headless rig, one after the other, and counts crashes, hangs and
# reports that are not allPassed. Exits non-zero when any run went wrong. The log of each
# failed run is kept and named at the end.
set -uo pipefail

runs=${1:-30}
window_runs=${2:-10}
build=${3:-build}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir" || exit 2
binary="$build/quivera"
samples="$build/test-media/samples"
[ -x "$binary" ] && [ -d "$samples" ] || { echo "build $build first (make build)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-selftest-loop.XXXXXX")
crashes=0 hangs=0 failed=0 passed=0
kept=()

one_run() { # NAME EXTRA-ARGS...
    local name=$1 log="$work/$1.log" report="$work/$1.json" status
    shift
    timeout -k 10 180 tools/rig.sh "$binary" --self-test "$samples" "$report" "$@" \
        >"$log" 2>&1
    status=$?
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        hangs=$((hangs + 1)); kept+=("$log (hang)")
    elif [ $status -ne 0 ]; then
        crashes=$((crashes + 1)); kept+=("$log (exit $status)")
    elif ! grep -q '"allPassed": true' "$report" 2>/dev/null; then
        failed=$((failed + 1)); kept+=("$report (not allPassed)")
    else
        passed=$((passed + 1)); rm -f "$log" "$report" "$report".* "$work"/frame-*
    fi
}

for ((i = 1; i <= runs; i++)); do one_run "plain-$i" --no-window-tests; done
for ((i = 1; i <= window_runs; i++)); do one_run "window-$i"; done

total=$((runs + window_runs))
echo "self-test loop: $total runs ($runs without window checks, $window_runs with):" \
    "$passed passed, $crashes crashed, $hangs hung, $failed not allPassed"
for k in "${kept[@]}"; do echo "  kept: $k"; done
[ $((crashes + hangs + failed)) -eq 0 ]
