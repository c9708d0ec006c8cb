#!/bin/sh
# tools/on-display.sh CMD [ARGS...]
#
# Runs a test on the X display CTest handed it (resource "displays", see tools/rig.sh), so no
# test running at the same time covers its windows or takes its keyboard focus. Without CTest's
# resource allocation, or given the display "current", it runs CMD on the current DISPLAY.
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" ]; then
    # "id:12,slots:1"
    id=${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}
    id=${id%%,*}
    if [ "$id" != current ]; then
        DISPLAY=":$id"
        export DISPLAY
    fi
fi
exec "$@"
