#!/usr/bin/env bash
# tools/ctest-in-rig.sh BUILD_DIR [CTEST ARGS...]
#
# Runs CTest on BUILD_DIR inside the rig (run it through tools/rig.sh with RIG_DISPLAYS=N):
# while it runs, the build's display list names the rig's N displays, so CTest gives each test
# that runs at the same time a display of its own. Afterwards the list names the current
# display again, for CTest runs outside this script.
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [CTEST ARGS...]}
shift
displays="$build/test-displays.json"
[ -n "${RIG_DISPLAYS_FILE:-}" ] || { echo "$0: run it inside tools/rig.sh" >&2; exit 2; }
[ -f "$build/test-displays-default.json" ] || { echo "$0: configure $build first" >&2; exit 2; }
trap 'cp "$build/test-displays-default.json" "$displays"' EXIT
cp "$RIG_DISPLAYS_FILE" "$displays" || exit 1
ctest --test-dir "$build" --output-on-failure "$@"
