#!/usr/bin/env bash
# The demo: a fresh prefix with a demo installation, then the program's job there.
# Usage: demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(dirname "$(readlink -f "$0")")
prefix=$(mktemp -d /tmp/dozizid-demo.XXXXXX)
"$here/make_demo_installation.sh" "$prefix" >/dev/null
export DOZIZID_PREFIX=$prefix DOZIZID_EXE='C:\ZIDUDOD\DOZIZID.EXE' DOZIZID_UNATTENDED=1
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
echo "Demo installation: $prefix/drive_c/ZIDUDOD"
status=0
"$build/dozizid" "$@" || status=$?
echo "dozizid ended with status $status"
echo "--- [Application] of tovi.ini:"
grep -i '^LastStarted\|^LastEnded' "$prefix/drive_c/ZIDUDOD/tovi.ini" || true
exit $status
