#!/usr/bin/env bash
# damaged-settings.sh QUIVERA MEDIA [ROUNDS]
#
# Starts the real program with a settings file in each state users' machines have it (well
# formed, duplicate keys, truncated, binary garbage, not UTF-8, a folder, a FIFO, a link to a
# device, a folder or a FIFO, a loop of links), plays MEDIA, reads
# the volume it started with over MPRIS, sets another one, and ends it with SIGTERM. Every
# start must end with status 0 and:
#   - a file it could read keeps the new volume, and a start alone does not rewrite it;
#   - a file it could not read whole is left exactly as it was, and the start says so.
# ROUNDS (default 1) times over. Permissions (unreadable, read-only) are the in-process test's
# (tests/core/tst_damagedsettings): the program here runs as whoever runs the script.
# Run it inside tools/rig.sh.
set -uo pipefail

usage="usage: $0 QUIVERA MEDIA [ROUNDS]"
binary=$(realpath "${1:?$usage}")
media=$(realpath "${2:?$usage}")
rounds=${3:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-settings.XXXXXX")
# shellcheck source=program-session.sh
source "$(dirname "$0")/program-session.sh"

# write_case NAME FILE: puts the settings of case NAME at FILE.
write_case() {
    case $1 in
    well-formed) printf '[General]\nvolume=42\n' >"$2" ;;
    duplicate-keys) printf '[General]\nvolume=30\nvolume=42\n' >"$2" ;;
    truncated-number) printf '[General]\nvolume=4' >"$2" ;;
    truncated-key) printf '[General]\nvolu' >"$2" ;;
    truncated-section) printf '[Gene' >"$2" ;;
    binary-garbage) head -c 4096 /dev/urandom >"$2" ;;
    binary-then-volume) printf '\001\002\377\376\000\n[General]\nvolume=33\n' >"$2" ;;
    not-utf8) printf '[General]\nvolume=33\nnote=caf\351\n' >"$2" ;;
    a-folder) mkdir "$2" ;;
    a-fifo) mkfifo "$2" ;;
    link-to-fifo) mkfifo "$2.elsewhere" && ln -s "$2.elsewhere" "$2" ;;
    link-to-device) ln -s /dev/zero "$2" ;;
    link-to-folder) mkdir "$2.elsewhere" && ln -s "$2.elsewhere" "$2" ;;
    link-loop) ln -s "$2.elsewhere" "$2" && ln -s "$2" "$2.elsewhere" ;;
    esac
}
# CASE START-VOLUME SAVED: the volume the program starts with; whether a change is kept.
cases=(
    "well-formed 0.42 yes"
    "duplicate-keys 0.42 yes"
    "truncated-number 0.04 yes"
    "truncated-key 0.8 no"
    "truncated-section 0.8 no"
    "binary-garbage 0.8 no"
    "binary-then-volume 0.33 no"
    "not-utf8 0.33 no"
    "a-folder 0.8 no"
    "a-fifo 0.8 no"
    "link-to-fifo 0.8 no"
    "link-to-device 0.8 no"
    "link-to-folder 0.8 no"
    "link-loop 0.8 no"
)

# What is at the path, never reading through anything but a regular file (a FIFO would wait).
snapshot() {
    if [ -L "$1" ]; then
        echo "link to $(readlink "$1")"
    elif [ -f "$1" ]; then
        sha256sum <"$1"
    else
        stat -c %F "$1" 2>/dev/null || echo nothing
    fi
}
failures=0 runs=0
for ((round = 1; round <= rounds; round++)); do
    for entry in "${cases[@]}"; do
        read -r name start_volume saved <<<"$entry"
        runs=$((runs + 1))
        dir="$work/$name-$round"
        mkdir -p "$dir/config/Quivera"
        file="$dir/config/Quivera/Quivera.conf"
        write_case "$name" "$file"
        before=$(snapshot "$file")
        XDG_CONFIG_HOME="$dir/config" DBUS_SESSION_BUS_ADDRESS="$bus" \
            "$binary" "$media" >"$dir/log" 2>&1 &
        pid=$!
        problem=""
        if ! wait_for 30 playing; then
            problem="never played"
        else
            volume=$(mpris volume)
            if ! awk -v a="$volume" -v b="$start_volume" 'BEGIN { exit !(a - b < 0.001 && b - a < 0.001) }'; then
                problem="started at volume $volume, not $start_volume"
            fi
            [ "$(snapshot "$file")" = "$before" ] || problem="${problem:+$problem, }the start rewrote the file"
            mpris volume 0.5 >/dev/null
        fi
        kill -TERM $pid 2>/dev/null
        wait_for 10 stopped $pid || problem="${problem:+$problem, }still running after SIGTERM"
        running $pid && kill -KILL $pid
        wait $pid
        status=$?
        [ $status -eq 0 ] || problem="${problem:+$problem, }exit status $status"
        if [ "$saved" = yes ]; then
            grep -qx 'volume=50' "$file" 2>/dev/null || problem="${problem:+$problem, }volume 50 not saved"
        else
            [ "$(snapshot "$file")" = "$before" ] || problem="${problem:+$problem, }a file it could not read was changed"
            grep -q 'cannot be read whole' "$dir/log" || problem="${problem:+$problem, }the start did not say the file cannot be read"
        fi
        if [ -n "$problem" ]; then
            failures=$((failures + 1))
            echo "$name (round $round): FAIL ($problem), log: $dir/log"
        else
            echo "$name (round $round): ok"
            rm -rf "$dir"
        fi
    done
done
echo "$((runs - failures)) of $runs starts with damaged settings clean"
[ $failures -eq 0 ] && rm -rf "$work"
[ $failures -eq 0 ]
