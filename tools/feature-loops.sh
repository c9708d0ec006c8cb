#!/usr/bin/env bash
# tools/feature-loops.sh [RUNS] [PARALLEL] [BUILD]
#
# The end-to-end tests of resume, speed, tracks and subtitles, the notice, full screen and the
# mouse, each RUNS times (default 10), PARALLEL loops at a time (default 3), every run in its own headless rig (tools/loop.sh). Prints each test's count and
# where the logs of failed runs are. Build first (make build). Exits 0 only when all passed.
set -uo pipefail

runs=${1:-10}
parallel=${2:-3}
build=${3:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here" || exit 2

tests=(
    app/tst_resume app/tst_recentfiles app/tst_speedwindow app/tst_trackmenus
    app/tst_fullscreencontrols ui/tst_noticeview ui/tst_videomouse ui/tst_subtitlesonscreen
    core/tst_speedsound core/tst_enginetracks
    core/tst_resumeplayback
)
for test in "${tests[@]}"; do
    [ -x "$build/tests/$test" ] || { echo "build $build first: $build/tests/$test is missing" >&2; exit 2; }
done

results=$(mktemp -d "${TMPDIR:-/tmp}/quivera-feature-loops.XXXXXX")
running=0
for test in "${tests[@]}"; do
    name=${test#*/}
    bash tools/loop.sh "$runs" "$build/tests/$test" >"$results/$name" 2>&1 &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
for test in "${tests[@]}"; do
    name=${test#*/}
    printf '%-26s %s\n' "$name" "$(tail -n 1 "$results/$name")"
    grep -h "failed:" "$results/$name" | sed 's/^/    /'
    grep -q ", 0 failed$" "$results/$name" || status=1
done
rm -rf "$results"
exit $status
