#!/usr/bin/env bash
# Restore of Deflate64 and bzip2 archives made by 7-Zip: our engine against `7z x`, same run.
#   bench/methods_bench.sh <build folder or path of bench_zip>
# Environment: RUNS (default 3), BENCH_DIR (default a new temporary folder, removed after),
# SIZE_MB (default 48, size of the corpus).
# Prints median wall times and the ratios ours/7z, with the default threads of each tool and
# with one thread each.
set -euo pipefail

arg=${1:?usage: methods_bench.sh <build folder or bench_zip>}
if [ -d "$arg" ]; then BENCH_ZIP=$arg/bench/bench_zip; else BENCH_ZIP=$arg; fi
[ -x "$BENCH_ZIP" ] || { echo "no bench_zip at $BENCH_ZIP" >&2; exit 2; }
for tool in 7z /usr/bin/python3 cmp; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
RUNS=${RUNS:-3}
SIZE_MB=${SIZE_MB:-48}
WORK=${BENCH_DIR:-$(mktemp -d /var/tmp/methods_bench.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"

# Corpus: eight files of CSV-like text and binary records, as a data folder of the suite holds.
/usr/bin/python3 - "$WORK/src" "$SIZE_MB" <<'EOF'
import os, random, struct, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
os.makedirs(root, exist_ok=True)
words = ["Kunde", "Artikel", "Rechnung", "Lieferung", "Betrag", "Menge", "Zahlung", "Konto",
         "Bern", "Zürich", "Genève", "Lugano", "Milchpulver", "Kälberfutter", "CHF", "offen"]
lines = [(";".join(rng.choice(words) + " " + str(rng.randint(0, 99999)) for _ in range(rng.randint(4, 12)))
          + "\r\n").encode() for _ in range(20000)]
per_file = size_mb * 1024 * 1024 // 8
for i in range(8):
    out = bytearray()
    if i % 2 == 0:
        while len(out) < per_file:
            out += b"".join(rng.choices(lines, k=2000))
    else:
        while len(out) < per_file:
            out += struct.pack("<Qd", rng.getrandbits(40), rng.uniform(0, 1000)) + rng.choice(lines)[:24]
    with open(os.path.join(root, "table%d.dat" % i), "wb") as f:
        f.write(out[:per_file])
EOF

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Wall time of a command in seconds; the command's output is dropped, a failure stops the bench.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.3f\n", e - s}'
}

same_tree() { # extracted folder
    for f in "$WORK"/src/*; do
        cmp -s "$f" "$1/$(basename "$f")" || { echo "wrong bytes in $1/$(basename "$f")" >&2; exit 1; }
    done
}

printf '%-10s %-8s %10s %10s %8s %10s\n' method threads ours_s 7z_s ratio archive_MB
for method in Deflate64 BZip2; do
    archive=$WORK/$method.zip
    (cd "$WORK/src" && 7z a -tzip -bd -mm="$method" -mx=5 "$archive" . >/dev/null)
    for threads in default 1; do
        if [ "$threads" = default ]; then ours_workers=0; seven_mt=(); else ours_workers=1; seven_mt=(-mmt=1); fi
        ours=() theirs=()
        for _ in $(seq "$RUNS"); do
            rm -rf "$WORK/ours" "$WORK/7z"
            ours+=("$(seconds "$BENCH_ZIP" unzip "$archive" "$WORK/ours" "$ours_workers")")
            same_tree "$WORK/ours"
            theirs+=("$(seconds 7z x -y -bd "${seven_mt[@]}" -o"$WORK/7z" "$archive")")
            same_tree "$WORK/7z"
        done
        o=$(printf '%s\n' "${ours[@]}" | median)
        t=$(printf '%s\n' "${theirs[@]}" | median)
        printf '%-10s %-8s %10.3f %10.3f %8.2f %10.1f\n' "$method" "$threads" "$o" "$t" \
            "$(awk -v o="$o" -v t="$t" 'BEGIN {print o / t}')" \
            "$(awk -v b="$(stat -c %s "$archive")" 'BEGIN {print b / 1048576}')"
    done
done
rm -rf "$WORK/ours" "$WORK/7z"
