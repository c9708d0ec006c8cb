#!/usr/bin/env bash
# tools/shutdown-cycles.sh [CYCLES] [METHOD...]
#
# The long run of the shutdown test: CYCLES (default 50) starts of the built program for each
# way it can be asked to quit (Ctrl+Q, Alt+F4, SIGTERM, SIGINT, SIGHUP, the window destroyed
# from outside), each playing a video that is seeked and quit during playback; see
# tests/app/start-play-quit.sh for what every cycle checks. Runs in its own headless rig. Here a
# quit must end within the 2 s goal (QUIT_LIMIT_MS), not only the suite's hang detector: run it
# on a quiet machine.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cycles=${1:-50}
shift $(($# > 0 ? 1 : 0))
[ $# -eq 0 ] && set -- all
build=${BUILD_DIR:-$here/build}
export QUIT_LIMIT_MS=${QUIT_LIMIT_MS:-2000}
exec nice bash "$here/tools/rig.sh" "$here/tests/app/start-play-quit.sh" \
    "$build/quivera" "$build/test-media/seek.mp4" "$cycles" "$@"
