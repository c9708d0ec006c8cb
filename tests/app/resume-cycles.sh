#!/usr/bin/env bash
# resume-cycles.sh QUIVERA MEDIA [CYCLES]
#
# The resume flow, CYCLES times (default 20), with the real program: start it with a copy of
# MEDIA (three minutes long), send playback to a random place, let it play a random moment,
# end it in a random way (Ctrl+Q, SIGTERM, SIGINT, SIGHUP, or kill -9 a few seconds after the
# seek), start it again and read over MPRIS where it plays. It must start within 3 s of where
# it was left (5 s after kill -9; later by as long as it took to end), or from the beginning when that place was in the first or
# last 10 s, and every clean end must exit with status 0. Each cycle has its own settings and
# memory. Run it inside tools/rig.sh (the key needs the window to keep the focus).
set -uo pipefail

usage="usage: $0 QUIVERA MEDIA [CYCLES]"
binary=$(realpath "${1:?$usage}")
media=$(realpath "${2:?$usage}")
cycles=${3:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-resume.XXXXXX")
# shellcheck source=program-session.sh
source "$(dirname "$0")/program-session.sh"
window_of() { xdotool search --onlyvisible --pid "$1" --name '^Quivera$' 2>/dev/null | head -1; }
position() { mpris position; }
# Playing past the opening: MPRIS says Playing, at 0, while a media still opens.
started() { playing && awk -v p="$(position)" 'BEGIN { exit !(p > 0.3) }'; }
# start DIR FILE: the program, in the background, with DIR's settings and memory.
# A shell's background job ignores SIGINT; the program must see it as a terminal sends it.
start() {
    env --default-signal=INT,HUP XDG_CONFIG_HOME="$1/config" XDG_STATE_HOME="$1/state" \
        DBUS_SESSION_BUS_ADDRESS="$bus" "$binary" "$2" >>"$1/log" 2>&1 &
    pid=$!
}

ways=(ctrl-q sigterm sigint sighup kill)
failures=0
declare -A count
for ((i = 1; i <= cycles; i++)); do
    dir="$work/cycle-$i"
    mkdir -p "$dir"
    file="$dir/película.mp4"
    cp "$media" "$file"
    way=${ways[RANDOM % ${#ways[@]}]}
    target=$((RANDOM % 165 + 5))
    problem="" expected="" got="" late=0
    start "$dir" "$file"
    if ! wait_for 30 started; then
        problem="never played"
    else
        mpris position "$target" >/dev/null
        at_target() { awk -v p="$(position)" -v t="$target" 'BEGIN { exit !(p >= t - 1 && p < t + 10) }'; }
        wait_for 20 at_target || problem="did not reach $target s"
        if [ "$way" = kill ]; then
            sleep "$((RANDOM % 3 + 4)).$((RANDOM % 10))"
        else
            sleep "$((RANDOM % 2)).$((RANDOM % 10))"
        fi
        left=$(position)
        left_at=$(date +%s%N)
        case $way in
        ctrl-q)
            xdotool windowactivate --sync "$(window_of $pid)" >/dev/null 2>&1
            xdotool key --clearmodifiers ctrl+q
            ;;
        sigterm) kill -TERM $pid ;;
        sigint) kill -INT $pid ;;
        sighup) kill -HUP $pid ;;
        kill) kill -KILL $pid ;;
        esac
        wait_for 20 stopped $pid || problem="still running after $way"
        # It played on until it ended: that much later is where it was left.
        late=$(awk -v a="$left_at" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    fi
    running $pid && kill -KILL $pid
    wait $pid
    status=$?
    [ "$way" != kill ] && [ $status -ne 0 ] && [ -z "$problem" ] && problem="exit status $status"
    if [ -z "$problem" ]; then
        start "$dir" "$file"
        if ! wait_for 30 started; then
            problem="never played again"
        else
            got=$(position)
            tolerance=3
            [ "$way" = kill ] && tolerance=5
            # From the beginning when it was left in the first or last 10 s.
            if awk -v l="$left" 'BEGIN { exit !(l < 10 || l >= 170) }'; then
                expected="the beginning"
                awk -v g="$got" 'BEGIN { exit !(g < 5) }' || problem="left at $left, started at $got"
            else
                expected="$left"
                awk -v g="$got" -v l="$left" -v t=$tolerance -v d="$late" \
                    'BEGIN { exit !(g >= l - t && g <= l + d + 1) }' ||
                    problem="left at $left, started at $got"
            fi
        fi
        kill -TERM $pid 2>/dev/null
        wait_for 20 stopped $pid || { problem="${problem:+$problem, }second run still running"; kill -KILL $pid; }
        wait $pid
    fi
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "cycle $i ($way): FAIL ($problem), log: $dir/log"
    else
        count[$way]=$((${count[$way]:-0} + 1))
        echo "cycle $i ($way): ok, left at $left, started at $got (expected $expected)"
        rm -rf "$dir"
    fi
done
for way in "${ways[@]}"; do echo "$way: ${count[$way]:-0} clean"; done
echo "$((cycles - failures)) of $cycles resume cycles clean"
[ $failures -eq 0 ] && rm -rf "$work"
[ $failures -eq 0 ]
