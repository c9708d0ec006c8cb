#!/usr/bin/env bash
# tools/damaged-settings.sh [ROUNDS]
#
# The long run of the damaged-settings test: ROUNDS (default 10) rounds of starting the built
# program with each kind of damaged settings file, changing the volume and ending it with
# SIGTERM; see tests/app/damaged-settings.sh for what each start checks. Runs in its own rig.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$here/build}
exec nice bash "$here/tools/rig.sh" "$here/tests/app/damaged-settings.sh" \
    "$build/quivera" "$build/test-media/audio.mp3" "${1:-10}"
