#!/usr/bin/env bash
# tools/rig.sh CMD [ARGS...]
#
# Runs CMD inside a private headless desktop and tears it all down afterwards:
#   - Xvfb (1920x1080x24) on a free display, with openbox as window manager
#     (full screen only behaves like the real thing under a window manager); with
#     RIG_DISPLAYS=N, N such displays, so tests that run at the same time never cover each
#     other's windows or take each other's keyboard focus. DISPLAY is the first one, and
#     RIG_DISPLAYS_FILE names a CTest resource file that hands out one display per test
#     (resource "displays"; tools/ctest-in-rig.sh gives it to CTest, tools/on-display.sh
#     puts a test on the display it was given);
#   - a PulseAudio server whose only, default sink is a null sink, so libVLC has a
#     real audio output that plays at real speed and makes no sound;
#   - a private session D-Bus (single-instance hand-over and other D-Bus users never
#     reach the user's own session);
#   - a private HOME and XDG dirs, so nothing reads or writes the user's settings.
# Exits with CMD's status. Everything it started is stopped by PID, also when CMD
# fails, hangs or the rig itself is interrupted (INT/TERM/HUP).
# shellcheck disable=SC2317  # functions run from traps
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

readonly READY_TIMEOUT=${RIG_READY_TIMEOUT:-30} # seconds for each service to come up
readonly STOP_GRACE=${RIG_STOP_GRACE:-5}        # seconds between TERM and KILL

rig_dir=$(mktemp -d "${TMPDIR:-/tmp}/quivera-rig.XXXXXX")
chmod 700 "$rig_dir"
mkdir -m 700 "$rig_dir/home" "$rig_dir/runtime" "$rig_dir/cache" "$rig_dir/config" \
    "$rig_dir/data" "$rig_dir/state"

# Every process started from here on carries this variable; at the end any process
# that still has it (a daemon that detached, a test's grandchild) is found and stopped.
export QUIVERA_RIG_ID="$rig_dir"

xvfb_pids=() wm_pids=() display_nums=() dbus_pid="" pulse_pid="" cmd_pid="" watchdog_pid=""
marked=()
cleaning=0

log() { echo "rig: $*" >&2; }

alive() {
    # A zombie counts as dead: bash may not have reaped it yet.
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

has_marker() {
    local -a env
    local e
    mapfile -d "" -t env 2>/dev/null <"/proc/$1/environ" || return 1
    for e in "${env[@]}"; do [ "$e" = "QUIVERA_RIG_ID=$rig_dir" ] && return 0; done
    return 1
}

# stop PID...: TERM, wait up to STOP_GRACE seconds, then KILL whatever is left.
stop_pids() {
    local pid pending=() deadline
    for pid in "$@"; do
        [ -n "$pid" ] && alive "$pid" && kill -TERM "$pid" 2>/dev/null && pending+=("$pid")
    done
    [ ${#pending[@]} -eq 0 ] && return 0
    deadline=$((SECONDS + STOP_GRACE))
    while [ $SECONDS -lt $deadline ]; do
        local still=()
        for pid in "${pending[@]}"; do alive "$pid" && still+=("$pid"); done
        [ ${#still[@]} -eq 0 ] && break
        sleep 0.1
    done
    for pid in "${pending[@]}"; do
        if alive "$pid"; then
            log "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) ignored TERM, killing it"
            kill -KILL "$pid" 2>/dev/null
        fi
    done
    for pid in "${pending[@]}"; do wait "$pid" 2>/dev/null; done
    return 0
}

# marked_pids EXCEPT...: sets `marked` to the live processes that carry our marker.
# Bash builtins only, so the scan itself starts no process that it could find.
marked_pids() {
    local dir pid skip
    marked=()
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        for skip in $$ "$@"; do [ "$pid" = "$skip" ] && continue 2; done
        has_marker "$pid" && alive "$pid" && marked+=("$pid")
    done
}

cleanup() {
    [ "$cleaning" -eq 1 ] && return
    cleaning=1
    trap '' INT TERM HUP
    # CMD and whatever it left behind first, while the services it used still run.
    stop_pids "$cmd_pid"
    marked_pids "$watchdog_pid" "${xvfb_pids[@]}" "$dbus_pid" "$pulse_pid" "${wm_pids[@]}"
    [ ${#marked[@]} -gt 0 ] && stop_pids "${marked[@]}"
    stop_pids "${wm_pids[@]}"
    stop_pids "$pulse_pid"
    stop_pids "$dbus_pid"
    stop_pids "${xvfb_pids[@]}"
    marked_pids "$watchdog_pid"
    [ ${#marked[@]} -gt 0 ] && stop_pids "${marked[@]}"
    # A killed Xvfb leaves its lock and socket; remove them only while they are still ours.
    local i lock_pid num
    for i in "${!display_nums[@]}"; do
        num=${display_nums[$i]} lock_pid=""
        if read -r lock_pid 2>/dev/null <"/tmp/.X${num}-lock" &&
            [ "$lock_pid" = "${xvfb_pids[$i]}" ]; then
            rm -f "/tmp/.X${num}-lock" "/tmp/.X11-unix/X${num}"
        fi
    done
    if [ -n "$watchdog_pid" ]; then
        kill -KILL "$watchdog_pid" 2>/dev/null
        wait "$watchdog_pid" 2>/dev/null
    fi
    rm -rf "$rig_dir"
}

on_signal() {
    local sig=$1 code=$2
    log "caught SIG$sig, stopping"
    cleanup
    trap - "$sig"
    exit "$code"
}

trap cleanup EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

# If the rig is killed outright (SIGKILL), a watchdog stops what it left behind. It
# waits with `read -t` on a FIFO rather than `sleep`, so it has no child of its own.
mkfifo "$rig_dir/tick"
(
    trap '' INT TERM HUP
    exec 9<>"$rig_dir/tick"
    while kill -0 $$ 2>/dev/null; do read -r -t 1 -u 9; done
    marked_pids "$BASHPID"
    for pid in "${marked[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$rig_dir"
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

# poll DESCRIPTION CMD...: run CMD until it succeeds or READY_TIMEOUT passes.
poll() {
    local what=$1 deadline=$((SECONDS + READY_TIMEOUT))
    shift
    until "$@" >/dev/null 2>&1; do
        if [ $SECONDS -ge $deadline ]; then
            log "$what did not become ready within ${READY_TIMEOUT}s"
            return 1
        fi
        sleep 0.1
    done
}

export HOME="$rig_dir/home"
export XDG_RUNTIME_DIR="$rig_dir/runtime"
export XDG_CACHE_HOME="$rig_dir/cache"
export XDG_CONFIG_HOME="$rig_dir/config"
export XDG_DATA_HOME="$rig_dir/data"
export XDG_STATE_HOME="$rig_dir/state"
export TMPDIR="${TMPDIR:-/tmp}"
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID \
    XDG_SESSION_TYPE XDG_CURRENT_DESKTOP DESKTOP_SESSION
# Without a locale Qt warns and file names with accents may not survive.
if [ -z "${LC_ALL:-}" ] && [ -z "${LANG:-}" ]; then export LANG=C.UTF-8; fi

# --- X servers: each writes the display number it picked to fd 3 once it accepts clients.
displays=${RIG_DISPLAYS:-1}
[[ "$displays" =~ ^[1-9][0-9]*$ ]] || { log "RIG_DISPLAYS must be a positive number"; exit 2; }
for ((i = 0; i < displays; i++)); do
    display_file="$rig_dir/display-$i"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$display_file" </dev/null >"$rig_dir/xvfb-$i.log" 2>&1 &
    xvfb_pids+=($!)
    display_ready() { grep -qE '^[0-9]+$' "$display_file" && alive "${xvfb_pids[-1]}"; }
    if ! poll "Xvfb" display_ready; then
        cat "$rig_dir/xvfb-$i.log" >&2
        exit 1
    fi
    display_nums+=("$(head -n1 "$display_file")")
done
export DISPLAY=":${display_nums[0]}"
export QT_QPA_PLATFORM=xcb
{
    echo '{"version": {"major": 1, "minor": 0}, "local": [{"displays": ['
    for ((i = 0; i < displays; i++)); do
        [ "$i" -gt 0 ] && echo ','
        echo "{\"id\": \"${display_nums[$i]}\", \"slots\": 1}"
    done
    echo ']}]}'
} >"$rig_dir/displays.json"
export RIG_DISPLAYS_FILE="$rig_dir/displays.json"

# --- Private session bus. No service directories: nothing is activated behind our
# back (Qt's accessibility probe would otherwise start at-spi's own bus launcher).
cat >"$rig_dir/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$rig_dir/dbus.conf" --nofork --nopidfile --nosyslog \
    </dev/null >"$rig_dir/dbus.log" 2>&1 &
dbus_pid=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
if ! poll "D-Bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetId; then
    cat "$rig_dir/dbus.log" >&2
    exit 1
fi

# --- Sound server with a single null sink (no sound card is needed or touched).
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=stderr -L module-native-protocol-unix \
    -L "module-null-sink sink_name=quivera_null rate=48000" \
    </dev/null >"$rig_dir/pulse.log" 2>&1 &
pulse_pid=$!
if ! poll "PulseAudio" pactl info; then
    cat "$rig_dir/pulse.log" >&2
    exit 1
fi
pactl set-default-sink quivera_null

# --- Window managers: each ready once it has claimed its root window.
for num in "${display_nums[@]}"; do
    DISPLAY=":$num" openbox --sm-disable </dev/null >"$rig_dir/openbox-$num.log" 2>&1 &
    wm_pids+=($!)
    wm_ready() { DISPLAY=":$num" xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
    if ! poll "openbox" wm_ready; then
        cat "$rig_dir/openbox-$num.log" >&2
        exit 1
    fi
done

# --- The command. Run in the background so that signals reach our traps while it
# runs; stdin is passed on explicitly (a background job would get /dev/null).
"$@" <&0 &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid_done=$cmd_pid
cmd_pid=""
[ -n "$cmd_pid_done" ] && stop_pids "$cmd_pid_done"
exit "$status"
