#!/usr/bin/env bash
# start-play-quit.sh QUIVERA MEDIA [CYCLES] [METHOD...]
#
# Starts the real program with MEDIA (a video of several seconds), waits until it plays, seeks
# to a random place and sets a random volume over MPRIS, and then, a random moment later, asks
# it to quit, CYCLES times for each METHOD:
#   ctrl-q       the Quit command's key, as a user would type it
#   alt-f4       the window manager closes the window
#   sigterm, sigint, sighup
#   windowclose  the main window is destroyed from outside (`xdotool windowclose`)
#   all          every one of the above (the default is ctrl-q)
# Every cycle must end with status 0 within QUIT_LIMIT_MS of the request (default 10 s: a hang
# detector, ten times the slowest quit on a quiet machine; tools/shutdown-cycles.sh holds it to
# the 2 s goal), with no core file, no process of its own left and the volume it set saved (every other cycle also checks that the change
# was on disk within a second, before the quit), and without any AddressSanitizer or
# LeakSanitizer report (meaningful in a -DQUIVERA_SANITIZE=address build).
#
# Run it inside tools/rig.sh, with no other program typing into the X server meanwhile: the key
# methods need the window to keep the focus. Each program gets a session bus and a settings
# folder of its own, so nothing else on the rig's bus takes its files.
set -uo pipefail

usage="usage: $0 QUIVERA MEDIA [CYCLES] [METHOD...]"
binary=$(realpath "${1:?$usage}")
media=$(realpath "${2:?$usage}")
cycles=${3:-20}
shift $(($# < 3 ? $# : 3))
methods=("$@")
[ ${#methods[@]} -eq 0 ] && methods=(ctrl-q)
[ "${methods[*]}" = all ] && methods=(ctrl-q alt-f4 sigterm sigint sighup windowclose)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readonly quit_limit_ms=${QUIT_LIMIT_MS:-10000}

export LSAN_OPTIONS="suppressions=$source_dir/tools/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-cycles.XXXXXX")
# shellcheck source=program-session.sh
source "$(dirname "$0")/program-session.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
window_of() { xdotool search --onlyvisible --pid "$1" --name '^Quivera$' 2>/dev/null | head -1; }
has_window() { [ -n "$(window_of "$1")" ]; }
saved_text() { sed -n 's/^volume=//p' "$1/config/Quivera/Quivera.conf" 2>/dev/null; }
saved_volume() { # CYCLE-DIR VOLUME: the settings file holds VOLUME
    awk -v s="$(saved_text "$1")" -v v="$2" 'BEGIN { exit !(s != "" && s - v < 0.01 && v - s < 0.01) }'
}
# Processes that carry this cycle's mark in their environment.
marked() {
    local dir
    for dir in /proc/[0-9]*; do
        grep -qzx "QUIVERA_CYCLE_MARK=$1" "$dir/environ" 2>/dev/null && echo "${dir#/proc/}"
    done
}

# prepare METHOD WINDOW: what comes before the request and is not part of the quit's time.
prepare() {
    case $1 in
    ctrl-q | alt-f4) xdotool windowactivate --sync "$2" >/dev/null 2>&1 ;;
    esac
}

# quit METHOD PID WINDOW: asks the program to quit.
quit() {
    case $1 in
    ctrl-q) xdotool key --clearmodifiers ctrl+q ;;
    alt-f4) xdotool key --clearmodifiers alt+F4 ;;
    sigterm) kill -TERM "$2" ;;
    sigint) kill -INT "$2" ;;
    sighup) kill -HUP "$2" ;;
    windowclose) xdotool windowclose "$3" ;;
    *)
        echo "unknown method $1" >&2
        return 1
        ;;
    esac
}

declare -A passed worst
failures=0
for method in "${methods[@]}"; do
    passed[$method]=0
    worst[$method]=0
    for ((i = 1; i <= cycles; i++)); do
        dir="$work/$method-$i"
        mkdir -p "$dir/config/Quivera"
        printf '[General]\nvolume=50\n' >"$dir/config/Quivera/Quivera.conf"
        log="$dir/log"
        mark="$method-$i-$$"
        volume=$((RANDOM % 90 + 5))
        (
            cd "$dir" || exit 1
            ulimit -c unlimited
            # A shell's background job ignores SIGINT; the program must see it as a user's
            # terminal would send it.
            exec env --default-signal=INT,HUP QUIVERA_CYCLE_MARK="$mark" \
                XDG_CONFIG_HOME="$dir/config" DBUS_SESSION_BUS_ADDRESS="$bus" \
                "$binary" "$media" >"$log" 2>&1
        ) &
        pid=$!
        problem="" late="" elapsed=0
        if ! wait_for 30 has_window $pid; then
            problem="no window"
        elif ! wait_for 30 playing; then
            problem="never played"
        else
            window=$(window_of $pid)
            mpris volume "0.$(printf %02d $volume)" >/dev/null
            # Every other cycle: the change is on disk within a second, before any quit.
            if ((i % 2 == 0)) && ! wait_for 1 saved_volume "$dir" $volume; then
                late="volume $volume not on disk within 1 s of the change"
            fi
            mpris position $((RANDOM % 6 + 1)) >/dev/null
            # Sometimes at once, in the middle of the seek; sometimes once it has settled.
            pause="0.$(printf %03d $((RANDOM % 500)))"
            # A window destroyed from outside goes once the picture is back: libVLC (re)creates
            # its video output at start and after a seek, and Mesa's software EGL crashes when
            # the window goes away in that moment (1 cycle in 50), before Quivera can answer.
            [ "$method" = windowclose ] && pause="1.$(printf %03d $((RANDOM % 500)))"
            sleep "$pause"
            if ! playing; then
                problem="not playing when asked to quit"
            else
                prepare "$method" "$window"
                start=$(now_ms)
                quit "$method" $pid "$window"
                if ! wait_for 30 stopped $pid; then
                    problem="still running 30 s after the request"
                fi
                elapsed=$(($(now_ms) - start))
            fi
        fi
        running $pid && kill -KILL $pid 2>/dev/null
        wait $pid
        status=$?
        if [ -z "$problem" ]; then
            [ $status -ne 0 ] && problem="exit status $status"
            [ $elapsed -gt $quit_limit_ms ] && problem="${problem:+$problem, }quit took $elapsed ms"
        fi
        left=$(marked "$mark")
        if [ -n "$left" ]; then
            problem="${problem:+$problem, }left processes $left"
            kill -KILL $left 2>/dev/null
        fi
        compgen -G "$dir/core*" >/dev/null && problem="${problem:+$problem, }core file"
        [ -n "$late" ] && problem="${problem:+$problem, }$late"
        if [ -z "$problem" ] && ! saved_volume "$dir" $volume; then
            problem="volume $volume not saved (file holds '$(saved_text "$dir")')"
        fi
        if grep -q "ERROR: \(AddressSanitizer\|LeakSanitizer\)" "$log"; then
            problem="${problem:+$problem, }sanitizer report"
        fi
        if [ -n "$problem" ]; then
            failures=$((failures + 1))
            echo "$method $i: FAIL ($problem), log: $log"
            grep -A30 "ERROR: \(AddressSanitizer\|LeakSanitizer\)" "$log" | head -60
        else
            passed[$method]=$((passed[$method] + 1))
            [ $elapsed -gt "${worst[$method]}" ] && worst[$method]=$elapsed
            echo "$method $i: ok, quit in $elapsed ms"
            rm -rf "$dir"
        fi
    done
done

total=0
for method in "${methods[@]}"; do
    echo "$method: ${passed[$method]} of $cycles cycles clean, slowest quit ${worst[$method]} ms"
    total=$((total + passed[$method]))
done
echo "$total of $((cycles * ${#methods[@]})) cycles clean"
[ $failures -eq 0 ] && rm -rf "$work"
[ $failures -eq 0 ]
