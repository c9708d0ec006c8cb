#!/usr/bin/env bash
# tools/loop.sh N CMD [ARGS...]
#
# Runs CMD N times, each inside its own headless rig (tools/rig.sh), and prints how many
# runs passed and failed. The output of failed runs is kept in a temporary folder.
# Exits 0 only when every run passed. Faults that show once in ten runs are faults.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 N CMD [ARGS...]" >&2
    exit 2
fi
runs=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/quivera-loop.XXXXXX")
passed=0 failed=0
for ((i = 1; i <= runs; i++)); do
    if bash "$here/rig.sh" "$@" >"$logs/run-$i.log" 2>&1; then
        passed=$((passed + 1))
        rm -f "$logs/run-$i.log"
    else
        failed=$((failed + 1))
        echo "run $i failed: $logs/run-$i.log" >&2
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && rmdir "$logs" 2>/dev/null
[ "$failed" -eq 0 ]
