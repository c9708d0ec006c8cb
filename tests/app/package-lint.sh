#!/usr/bin/env bash
# tests/app/package-lint.sh BUILD_DIR
#
# Builds the Debian package from the build, as `make package` does but into a scratch folder,
# and runs lintian on it: no error and no warning may be left. The tags lintian only gives as
# information are printed, not failed (README.md, "Install", says why each one stays).
# lintian also checks the machine-readable copyright file, the changelog and the manual page.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-lint.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$(echo "$work"/quivera_*.deb)
[ -f "$deb" ] || { echo "FAIL: cpack made no package" >&2; exit 1; }
status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
# lintian warns when run as root, which a container often is; that is no finding.
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "FAIL: lintian finds errors or warnings" >&2; exit 1; }
echo "lintian OK"
