# Sourced by the scripts that drive the real program (start-play-quit.sh, damaged-settings.sh):
# a session bus of their own, so no other Quivera takes their files and playerctl finds theirs,
# and the waits and MPRIS reads they share. Needs $work, a scratch folder; sets $bus and stops
# the bus when the script exits.

bus_pid=""
trap '[ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null' EXIT
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" </dev/null \
    >/dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
bus=$(head -n1 "$work/bus")
[ -n "$bus" ] || { echo "no session bus of our own" >&2; exit 1; }

wait_for() { # SECONDS COMMAND...: polls COMMAND every 0.05 s
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}
mpris() { DBUS_SESSION_BUS_ADDRESS=$bus timeout 10 playerctl --player=quivera "$@" 2>/dev/null; }
playing() { [ "$(mpris status)" = Playing ]; }
running() { kill -0 "$1" 2>/dev/null; }
stopped() { ! running "$1"; }
