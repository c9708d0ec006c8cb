#!/usr/bin/env bash
# tools/resume-cycles.sh [CYCLES]
#
# The long run of the resume flow: CYCLES (default 20) starts of the built program with a
# three-minute video, each sent to a random place, ended in a random way (keys, signals,
# kill -9) and started again, which must play from where it was left; see
# tests/app/resume-cycles.sh for what every cycle checks. Runs in its own headless rig.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$here/build}
exec nice bash "$here/tools/rig.sh" "$here/tests/app/resume-cycles.sh" \
    "$build/quivera" "$build/test-media/long.mp4" "${1:-20}"
