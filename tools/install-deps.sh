#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quivera need.
# Only missing packages are installed; nothing happens when all are present.
# `install-deps.sh bench` adds what the benchmarks (make bench) use on top, `install-deps.sh
# screenshots` what tools/screenshots.sh does.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ninja-build dpkg-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qcoro-qt6-dev libvlc-dev libx11-dev libegl-dev
  # run: libVLC's decoders, audio and X11/GL video outputs, its plugin cache; a font for Qt
  vlc-plugin-base vlc-plugin-video-output libvlc-bin fonts-dejavu-core
  # run: Qt's own texts (dialogs, context menus) in Spanish
  qt6-translations-l10n
  # run: the player's memory (resume positions, recent files) in SQLite through Qt SQL
  libqt6sql6-sqlite
  # test rig and test media
  ffmpeg xvfb openbox pulseaudio pulseaudio-utils x11-utils x11-xkb-utils xdotool imagemagick
  # tests: the pointer read back from the X server, texts read off the screen
  libxfixes-dev tesseract-ocr tesseract-ocr-spa
  dbus dbus-bin desktop-file-utils appstream playerctl
  # package checks: the manual page (groff, man-db), the .deb (lintian)
  groff-base man-db lintian
)

if [ "${1:-}" = bench ]; then
  # the suite's runner, the peer player it is compared with, CPU counters where allowed,
  # the plot of memory while switching files (make bench-memory)
  packages+=(python3 mpv linux-perf gnuplot-nox)
fi
if [ "${1:-}" = screenshots ]; then
  packages+=(optipng)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
