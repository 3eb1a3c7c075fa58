#!/usr/bin/env bash
# The cost of the journalled install: a 300 MB update group (half incompressible, half text,
# ~400 files in 20 folders) installed through staging and journal, against the plain unpack of
# the same archive with the same engine into an equivalent folder. Both targets start as the
# same older installation (every file of the group present, 4 KB each), so both replace files.
#   bench/install_bench.sh <build folder or path of bench_install>
# Environment: RUNS (default 3), BENCH_DIR (default a new temporary folder, removed after).
# Prints the median wall times and the ratio install/unpack (target: at most 1.1).
set -euo pipefail

arg=${1:?usage: install_bench.sh <build folder or bench_install>}
if [ -d "$arg" ]; then BENCH=$arg/bench/bench_install; else BENCH=$arg; fi
[ -x "$BENCH" ] || { echo "no bench_install at $BENCH" >&2; exit 2; }
for tool in zip /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
RUNS=${RUNS:-3}
WORK=${BENCH_DIR:-$(mktemp -d /var/tmp/install_bench.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"

if [ ! -f "$WORK/group.zip" ]; then
    /usr/bin/python3 - "$WORK/group" "$WORK/old" <<'PY'
import os, random, sys
group, old = sys.argv[1], sys.argv[2]
rng = random.Random(20261213)
words = [b"Kunde", b"Artikel", b"Rechnung", b"Lieferung", b"Betrag", b"Menge", b"Konto", b"Datum",
         b"Bern", b"Zuerich", b"Lager", b"Auftrag", b"offen", b"bezahlt", b"MwSt", b"CHF"]
lines = [b";".join(rng.choice(words) + b" %d" % rng.randint(0, 99999) for _ in range(8)) + b"\r\n"
         for _ in range(5000)]
def text(size):
    out = b"".join(rng.choices(lines, k=size // 60 + 1))
    return out[:size]
files = []
for i in range(15):                       # 150 MB incompressible: programs, libraries, images
    files.append(("BIN/prog%02d.dll" % i, rng.randbytes(10 << 20)))
for i in range(300):                      # 150 MB text in 20 folders
    files.append(("TEXT/T%02d/daten%03d.txt" % (i % 20, i), text(500 << 10)))
for i in range(100):                      # small files
    files.append(("SYSTEM/klein%03d.ini" % i, text(2000)))
for name, data in files:
    for root, content in ((group, data), (old, data[:4096])):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)
PY
    (cd "$WORK/group" && zip -q -r -1 "$WORK/group.zip" .)
    rm -rf "$WORK/group"
fi
echo "archive: $(du -m "$WORK/group.zip" | cut -f1) MB compressed, $(unzip -l "$WORK/group.zip" | tail -1 | awk '{print int($1/1048576)}') MB uncompressed"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() { # mode folder -> seconds
    rm -rf "$2"
    cp -a "$WORK/old" "$2"
    sync
    "$BENCH" "$1" "$WORK/group.zip" "$2" | awk '{print $2}'
}
: >"$WORK/unpack.times"
: >"$WORK/install.times"
for _ in $(seq "$RUNS"); do
    timed unpack "$WORK/target-unpack" >>"$WORK/unpack.times"
    timed install "$WORK/target-install" >>"$WORK/install.times"
done
cmp -s <(cd "$WORK/target-unpack" && find . -type f -exec md5sum {} + | sort) \
    <(cd "$WORK/target-install" && find . -type f -exec md5sum {} + | sort) ||
    { echo "install and unpack left different folders" >&2; exit 1; }
unpack=$(median <"$WORK/unpack.times")
install=$(median <"$WORK/install.times")
echo "plain unpack:             $unpack s (median of $RUNS)"
echo "staging + journal + swap: $install s (median of $RUNS)"
awk -v i="$install" -v u="$unpack" 'BEGIN {printf "ratio install/unpack: %.2f (target <= 1.10)\n", i / u}'
