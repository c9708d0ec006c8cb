#!/usr/bin/env bash
# start-play-quit.sh QUIVERA MEDIA [CYCLES]
#
# Starts the real program with MEDIA, waits until it plays (the window is up and a stream
# reaches the sound server), quits it with Ctrl+Q as a user would, and checks that it exits
# by itself with status 0 and without any AddressSanitizer or LeakSanitizer report. Run it
# inside tools/rig.sh, on an AddressSanitizer build (-DQUIVERA_SANITIZE=address).
set -uo pipefail

binary=${1:?usage: $0 QUIVERA MEDIA [CYCLES]}
media=${2:?usage: $0 QUIVERA MEDIA [CYCLES]}
cycles=${3:-20}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

export LSAN_OPTIONS="suppressions=$source_dir/tools/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
logs=$(mktemp -d "${TMPDIR:-/tmp}/quivera-cycles.XXXXXX")
failures=0

wait_for() { # SECONDS COMMAND...: polls COMMAND every 0.1 s
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
playing() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
window_of() { xdotool search --onlyvisible --pid "$1" --name '^Quivera$' 2>/dev/null | head -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
running() { kill -0 "$1" 2>/dev/null; }
stopped() { ! running "$1"; }

for ((i = 1; i <= cycles; i++)); do
    log="$logs/cycle-$i.log"
    start=$(date +%s%N)
    "$binary" "$media" >"$log" 2>&1 &
    pid=$!
    problem=""
    if ! wait_for 30 has_window $pid; then
        problem="no window"
    elif ! wait_for 30 playing; then
        problem="never played"
    else
        window=$(window_of $pid)
        xdotool windowactivate --sync "$window" >/dev/null 2>&1
        xdotool key --clearmodifiers ctrl+q
        if ! wait_for 30 stopped $pid; then
            problem="hang on quit"
        fi
    fi
    running $pid && kill -KILL $pid 2>/dev/null
    wait $pid
    status=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    if [ -z "$problem" ] && [ $status -ne 0 ]; then problem="exit status $status"; fi
    if grep -q "ERROR: \(AddressSanitizer\|LeakSanitizer\)" "$log"; then
        problem="${problem:+$problem, }sanitizer report"
    fi
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "cycle $i: FAIL ($problem) after ${elapsed} ms, log: $log"
        grep -A30 "ERROR: \(AddressSanitizer\|LeakSanitizer\)" "$log" | head -60
    else
        echo "cycle $i: ok in ${elapsed} ms"
    fi
    wait_for 10 bash -c '[ -z "$(pactl list short sink-inputs 2>/dev/null)" ]'
done

echo "$((cycles - failures)) of $cycles cycles clean"
[ $failures -eq 0 ] && rm -rf "$logs"
[ $failures -eq 0 ]
