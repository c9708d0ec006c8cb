#!/usr/bin/env bash
# tests/app/installed-tree.sh BUILD_DIR
#
# Installs the build into a temporary prefix, as `cmake --install` does for a user or a
# package, and checks the result: both metadata validators pass on the installed files, the
# icon is there at every size, the manual page and the copyright file are there, and the
# installed program starts from there, opens its own help and licences (through a stand-in
# xdg-open that records what it is asked to open), and quits. Runs inside the rig (a display
# and a window manager are needed).
set -euo pipefail

build=$(realpath "$1")
app_id=io.github.quivera.Quivera
work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-install.XXXXXX")
pid="" program=""
# Nothing may outlive the test: a process left holding its output keeps CTest waiting until
# the timeout, which hides the real failure.
cleanup() {
    if [ -n "$program" ]; then
        kill "$program" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$program" 2>/dev/null
    fi
    if [ -n "$pid" ]; then
        pkill -KILL -P "$pid" 2>/dev/null # the session's dbus-daemon
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        echo "its windows:" >&2
        for window in $(xdotool search --all --pid "$program" 2>/dev/null); do
            echo "  $window \"$(xdotool getwindowname "$window" 2>/dev/null)\"" >&2
        done
        if command -v gdb >/dev/null; then
            gdb -p "$program" -batch -ex "thread apply all bt 12" 2>/dev/null | grep '^#\|^Thread' >&2
        fi
    else
        echo "the program is not running" >&2
    fi
    exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "metainfo"
[ -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "scalable icon missing"
for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(identify -format '%m %wx%h' "$png" 2>/dev/null)" = "PNG ${size}x${size}" ] ||
        fail "icon ${size}x${size}"
done
[ -s "$prefix/share/quivera/Ayuda.txt" ] || fail "help text missing"
[ -s "$prefix/share/quivera/Licencias/LEEME.txt" ] || fail "licences missing"
man -l "$prefix/share/man/man1/quivera.1.gz" 2>/dev/null | grep -q -- '--self-test' ||
    fail "manual page missing"
[ -s "$prefix/share/doc/quivera/copyright" ] || fail "copyright file missing"
[ "$("$prefix/bin/quivera" --version)" = "Quivera 0.1.0" ] || fail "--version"

# What the program hands to the desktop to open.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<EOS
#!/bin/sh
echo "\$1" >>"$work/opened"
EOS
chmod +x "$work/bin/xdg-open"

wait_for() { # wait_for SECONDS CMD...: until CMD succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
opened() { grep -qxF "$1" "$work/opened" 2>/dev/null; }
# --sync waits until the window manager reports the window active, which may never happen.
activate() { timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }
window_of() { xdotool search --all --onlyvisible --pid "$program" --name "$1" 2>/dev/null | tail -n 1; }
# A function, so that wait_for asks again each time (a "$(window_of …)" argument would be
# evaluated once, before the wait).
has_window() { test -n "$(window_of "$1")"; }

# A session bus of its own, so no other Quivera takes the start over.
PATH="$work/bin:$PATH" XDG_CONFIG_HOME="$work/config" dbus-run-session -- \
    "$prefix/bin/quivera" &
pid=$!
wait_for 10 pgrep -P "$pid" -x quivera || fail "did not start"
program=$(pgrep -P "$pid" -x quivera)
# A loaded machine (the rest of the suite runs beside this) or a sanitizer build is slower.
wait_for 60 has_window '^Quivera$' || fail "no main window"
main=$(window_of '^Quivera$')
activate "$main"
xdotool key alt+y Return
wait_for 10 opened "file://$prefix/share/quivera/Ayuda.txt" || fail "help not opened: $(cat "$work/opened" 2>/dev/null)"

# The menu by keyboard: Alt+Y opens "Ayuda", Up wraps to its last item, "Acerca de Quivera".
for _ in 1 2 3 4 5; do
    activate "$main"
    xdotool key Escape alt+y Up Return
    wait_for 3 has_window '^Acerca de Quivera$' && break
done
test -n "$(window_of '^Acerca de Quivera$')" || fail "no About window"
about=$(window_of '^Acerca de Quivera$')
activate "$about"
for _ in 1 2 3 4 5 6; do
    opened "file://$prefix/share/quivera/Licencias" && break
    xdotool key Tab space
    sleep 0.3
done
wait_for 5 opened "file://$prefix/share/quivera/Licencias" || fail "licences not opened: $(cat "$work/opened" 2>/dev/null)"

activate "$main"
xdotool key ctrl+q
wait_for 20 bash -c "! kill -0 $pid" || fail "did not quit"
wait "$pid" || fail "exit status $?"
pid="" program=""
echo "installed tree OK"
