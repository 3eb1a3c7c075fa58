#!/usr/bin/env bash
# Times whole runs of the program as a user starts them: the time to the first painted window,
# a "-DATENSICHERUNG" run of a small folder with its fixed pauses, and a whole update run of the
# demo delivery, each with /usr/bin/time -v (wall time and peak memory).
# Usage: job_timing.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(dirname "$(readlink -f "$0")")
tools=$here/../tools
work=$(mktemp -d /tmp/dozizid-timing.XXXXXX)
trap 'rm -rf "$work"' EXIT
export DOZIZID_PREFIX=$work/prefix DOZIZID_EXE='C:\ZIDUDOD\DOZIZID.EXE' DOZIZID_UNATTENDED=1
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
chmod 700 "$work"
"$tools/make_demo_installation.sh" "$DOZIZID_PREFIX" >/dev/null

timed() { # label, command...
    local label=$1
    shift
    /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || true
    local wall mem
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    mem=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    printf '%-44s wall %8s   peak memory %6d KB\n' "$label" "$wall" "$mem"
}

echo "== Start-up: time to the first painted job window (5 starts, no job)"
for _ in 1 2 3 4 5; do
    DOZIZID_REPORT_FIRST_PAINT=1 "$build/dozizid" 2>&1 >/dev/null | grep -a 'first paint' || true
done

echo "== -DATENSICHERUNG of the demo data set (4 files); prescribed pauses: start timer 0.3 s, zip status 1 s, save status 1 s, closing 1.5 + 0.3 s = 4.1 s"
for _ in 1 2 3; do
    timed "-DATENSICHERUNG" "$build/dozizid" -DATENSICHERUNG '-QUELLPFAD:C:\ZIDUDOD\DATA1001' \
        "-ZIPNAME:save$RANDOM.zip"
done

echo "== Whole update run of the demo delivery (groups A and B newer)"
"$tools/demo.sh" "$build" 2>/dev/null | grep -a 'ended with status'
