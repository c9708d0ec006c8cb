#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quivera need.
# Only missing packages are installed; nothing happens when all are present.
# `install-deps.sh bench` adds what the benchmarks (make bench) use on top.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ninja-build dpkg-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qcoro-qt6-dev libvlc-dev libx11-dev
  # run: libVLC's decoders, audio and X11/GL video outputs, its plugin cache; a font for Qt
  vlc-plugin-base vlc-plugin-video-output libvlc-bin fonts-dejavu-core
  # run: Qt's own texts (dialogs, context menus) in Spanish
  qt6-translations-l10n
  # test rig and test media
  ffmpeg xvfb openbox pulseaudio pulseaudio-utils x11-utils xdotool imagemagick
  # reading subtitles back from the screen
  tesseract-ocr tesseract-ocr-spa
  dbus dbus-bin desktop-file-utils appstream playerctl
)

if [ "${1:-}" = bench ]; then
  # the suite's runner, the peer player it is compared with, CPU counters where allowed
  packages+=(python3 mpv linux-perf)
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
