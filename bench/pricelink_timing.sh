#!/usr/bin/env bash
# Times the shortcut job "NEWLINK" and the price-list import "IMPORTDELAVAL" of a 50 MB price
# list as the suite starts them, each with /usr/bin/time -v (wall time, peak memory), next to
# the same program started without a job and to the archive's unzip by the engine alone
# (bench_zip) and a plain copy of the archive. What a job adds beyond its fixed pauses, its
# copy and its unzip is its wall time minus these, compared with the start without a job minus
# that start's pauses (the program's own start and end).
# The pauses are the program's event-dispatching waits on Qt's coarse timers, which may end a
# wait up to 5 % early: a difference of a few tenths of a second below zero is no saving.
# Usage: pricelink_timing.sh BUILD_DIR     Environment: RUNS (default 3)
set -euo pipefail
build=${1:?build folder}
runs=${RUNS:-3}
for tool in zip /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
[ -x "$build/dozizid" ] && [ -x "$build/bench/bench_zip" ] || { echo "build $build first" >&2; exit 2; }

work=$(mktemp -d /var/tmp/dozizid-pricelink.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
export DOZIZID_PREFIX=$work/prefix DOZIZID_EXE='C:\ZIDUDOD\DOZIZID.EXE' DOZIZID_UNATTENDED=1
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
drive_c=$DOZIZID_PREFIX/drive_c
mkdir -p "$HOME/Desktop" "$XDG_CONFIG_HOME" "$drive_c/ZIDUDOD" "$drive_c/IN" "$work/list"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
printf 'MZ\220\0' >"$drive_c/ZIDUDOD/DAVE080V.EXE"

# The price list: 50 MB of article lines in one CSV file, plus a few small files.
/usr/bin/python3 - "$work/list" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(4711)
words = ["Melkbecher", "Zitzengummi", "Pulsator", "Milchschlauch", "Kälberfutter", "Reinigungsmittel",
         "Euterpflege", "Vakuumpumpe", "Kühltank", "Filter", "Dichtung", "Ventil", "Sensor", "Halter"]
with open(os.path.join(root, "preise.csv"), "w", encoding="utf-8") as f:
    f.write("Artikel;Bezeichnung;Einheit;Preis CHF\r\n")
    size, n = 0, 0
    while size < 50 * 1000 * 1000:
        n += 1
        line = "%08d;%s %s %d;Stk;%d.%02d\r\n" % (rng.randrange(10**8), rng.choice(words), rng.choice(words),
                                                   rng.randrange(1000), rng.randrange(5000), rng.randrange(100))
        f.write(line)
        size += len(line.encode("utf-8"))
for i in range(5):
    with open(os.path.join(root, "info%d.txt" % i), "w") as f:
        f.write("Preisliste DeLaval, Teil %d\r\n" % i)
PY
(cd "$work/list" && zip -q -r "$drive_c/IN/PREISE.ZIP" .)
mb() { du -sb "$1" | awk '{printf "%.1f", $1 / 1e6}'; }
list_mb=$(mb "$work/list")
zip_mb=$(mb "$drive_c/IN/PREISE.ZIP")

# Runs a command under /usr/bin/time -v; prints and returns (in $wall) its wall time in seconds.
timed() { # label, command...
    local label=$1
    shift
    local rc=0
    /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || rc=$?
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s}' "$work/time.txt")
    local mem
    mem=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    printf '  %-34s exit %d   wall %6.2f s   peak memory %7d KB\n' "$label" "$rc" "$wall" "$mem"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "== Start without a job; fixed pauses: start timer 0.3 s, closing 1.5 + 0.3 s = 2.1 s"
walls=()
for _ in $(seq "$runs"); do
    timed "no job" "$build/dozizid"
    walls+=("$wall")
done
base=$(median "${walls[@]}")
base_rest=$(awk -v w="$base" 'BEGIN {printf "%.2f", w - 2.1}')
echo "  median wall $base s; start and end of the program without pauses: $base_rest s"

echo "== NEWLINK; fixed pauses: start timer 0.3 s, after each of the two entries 2 s, closing 1.8 s = 6.1 s"
walls=()
for _ in $(seq "$runs"); do
    timed "NEWLINK" "$build/dozizid" NEWLINK
    walls+=("$wall")
done
link=$(median "${walls[@]}")
awk -v w="$link" -v r="$base_rest" 'BEGIN {printf "  median wall %.2f s; minus pauses %.2f s; beyond the program'"'"'s own start and end: %.2f s\n", w, w - 6.1, w - 6.1 - r}'

echo "== IMPORTDELAVAL of a $list_mb MB price list (archive $zip_mb MB); fixed pauses: start timer 0.3 s, unzip status 1 s, closing 1.8 s = 3.1 s"
unzips=()
copies=()
walls=()
for i in $(seq "$runs"); do
    rm -rf "$work/alone" "$work/copy.zip"
    unzips+=("$("$build/bench/bench_zip" unzip "$drive_c/IN/PREISE.ZIP" "$work/alone" | awk '{print $2}')")
    timed "copy of the archive alone" cp "$drive_c/IN/PREISE.ZIP" "$work/copy.zip"
    copies+=("$wall")
    rm -rf "$drive_c/OUT$i" "$drive_c/ZIDUDOD/TEMP_DIRECTORY_TOVI"
    timed "IMPORTDELAVAL" "$build/dozizid" IMPORTDELAVAL '-ZIPPFAD:C:\IN' -ZIPNAME:PREISE.ZIP "-ZIELPFAD:C:\\OUT$i"
    walls+=("$wall")
    cmp -s "$work/list/preise.csv" "$drive_c/OUT$i/preise.csv" || { echo "  unpacked price list differs" >&2; exit 1; }
done
unzip_alone=$(median "${unzips[@]}")
copy_alone=$(median "${copies[@]}")
import=$(median "${walls[@]}")
echo "  unzip alone (engine, bench_zip, median): $unzip_alone s; copy alone (median): $copy_alone s"
awk -v w="$import" -v u="$unzip_alone" -v c="$copy_alone" -v r="$base_rest" 'BEGIN {
    rest = w - 3.1 - u - c
    printf "  median wall %.2f s = pauses 3.10 s + unzip %.2f s + copy %.2f s + %.2f s (the program'"'"'s own start and end: %.2f s; difference %.2f s)\n", w, u, c, rest, r, rest - r }'
