#!/usr/bin/env bash
# tools/check-deb.sh ROOT DEB SAMPLES
#
# Checks a Quivera .deb the way a user gets it: on a fresh Debian 12 root made with
#   debootstrap --variant=minbase bookworm ROOT http://deb.debian.org/debian
# it installs the package with apt (which must pull in everything the program needs),
# then runs the installed `quivera --self-test` on SAMPLES inside the headless rig
# (tools/rig.sh; the rig's own tools are installed after the package, so they cannot hide
# a missing dependency of it) and checks that the report says every check passed.
# Needs root. Everything is done inside a copy-on-use folder under ROOT/quivera-check.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 ROOT DEB SAMPLES" >&2
    exit 2
fi
root=$(realpath "$1")
deb=$(realpath "$2")
samples=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for fs in proc sys dev dev/pts; do
    mkdir -p "$root/$fs"
    if [ "$fs" = proc ]; then mount -t proc proc "$root/proc"; else mount --bind "/$fs" "$root/$fs"; fi
    mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

work="$root/quivera-check"
rm -rf "$work"
mkdir -p "$work"
cp "$deb" "$work/"
cp -r "$samples" "$work/samples"
cp "$here/rig.sh" "$work/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update -qq
echo "== installing $(basename "$deb") on a fresh Debian 12"
in_root apt-get install -y -q --no-install-recommends "/quivera-check/$(basename "$deb")" |
    tail -n 3
in_root quivera --version
echo "== the rig's tools (not the package's)"
in_root apt-get install -y -q --no-install-recommends xvfb openbox pulseaudio pulseaudio-utils \
    x11-utils dbus-daemon procps >/dev/null
echo "== self-test of the installed program"
in_root bash /quivera-check/rig.sh quivera --self-test /quivera-check/samples \
    /quivera-check/report.json --no-window-tests
grep -q '"allPassed": true' "$work/report.json"
echo "== the installed self-test passed"
