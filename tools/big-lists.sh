#!/usr/bin/env bash
# tools/big-lists.sh [RUNS] [FILES]
#
# The long run of the big-list test: RUNS (default 10) runs of tests/app/tst_biglists, each in
# a headless rig of its own, with FILES (default 10000) files given at start and handed over.
# Prints every run's figures (how long the window took, the longest wait of a key press while
# the files arrived) and how many runs passed.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-10}
export QUIVERA_BIG_LIST=${2:-10000}
test_binary=${BUILD_DIR:-$here/build}/tests/app/tst_biglists
passed=0
for ((i = 1; i <= runs; i++)); do
    log=$(mktemp "${TMPDIR:-/tmp}/quivera-biglists.XXXXXX")
    if nice bash "$here/tools/rig.sh" "$test_binary" >"$log" 2>&1; then
        passed=$((passed + 1))
        result=passed
    else
        result="FAILED, log: $log"
    fi
    echo "run $i: $result"
    sed -n 's/^QINFO  : TestBigLists::[a-zA-Z]*() /  /p' "$log"
    [ "$result" = passed ] && rm -f "$log"
done
echo "$passed of $runs runs passed with $QUIVERA_BIG_LIST files"
[ "$passed" -eq "$runs" ]
