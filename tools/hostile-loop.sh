#!/usr/bin/env bash
# tools/hostile-loop.sh [RUNS] [CUT_RUNS]
#
# The hostile media test, RUNS times (default 20), each in a fresh rig, with every file cut to
# 1 % played CUT_RUNS times per run (default 30). Prints how each hostile file ended, summed
# over all runs, the longest event-loop gap of each run, and the failed runs (their logs are
# kept). Build first (make build). Exits 0 only when every run passed.
set -uo pipefail
runs=${1:-20}
cut_runs=${2:-30}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
test_program="$here/../build/tests/core/tst_hostilemedia"
[ -x "$test_program" ] || { echo "build first: $test_program is missing" >&2; exit 2; }
logs=$(mktemp -d "${TMPDIR:-/tmp}/quivera-hostile.XXXXXX")
passed=0 failed=0
for ((i = 1; i <= runs; i++)); do
    if QUIVERA_CUT_RUNS=$cut_runs nice bash "$here/rig.sh" "$test_program" >"$logs/run-$i.log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "run $i failed: $logs/run-$i.log" >&2
    fi
done
echo "how the files ended, over $runs runs:"
grep -ah '^  [^ ].*: ' "$logs"/run-*.log | sed 's/ (after [0-9]* ms)//' | sort | uniq -c
echo "files cut to 1 %, $cut_runs plays per run:"
grep -ah 'aFileCutShortEndsOneWayEveryTime(.*) [0-9]* ×' "$logs"/run-*.log |
    sed 's/.*(\(.*\)) /\1: /' | sort | uniq -c
echo "longest event-loop gap per run (ms):"
grep -ah 'longest event-loop gap' "$logs"/run-*.log | sed 's/.*gap: //' | sort -n | tr '\n' ' '
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && rm -rf "$logs"
[ "$failed" -eq 0 ]
