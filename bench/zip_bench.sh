#!/usr/bin/env bash
# Zip engine against Info-ZIP zip/unzip and bsdtar on a reproducible corpus.
#   bench/zip_bench.sh <build folder or path of bench_zip>
# Environment: RUNS (default 3), BENCH_DIR (default a new temporary folder, removed after),
# BIG_FILE=0 skips the memory check with one 1 GB file, MILLION=0 the restore of an archive of
# one million empty entries (memory per entry).
# Prints median wall times, the ratios ours/theirs, archive sizes and peak memory (max RSS).
set -euo pipefail

arg=${1:?usage: zip_bench.sh <build folder or bench_zip>}
if [ -d "$arg" ]; then BENCH_ZIP=$arg/bench/bench_zip; else BENCH_ZIP=$arg; fi
[ -x "$BENCH_ZIP" ] || { echo "no bench_zip at $BENCH_ZIP" >&2; exit 2; }
for tool in zip unzip bsdtar /usr/bin/time /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
RUNS=${RUNS:-3}
WORK=${BENCH_DIR:-$(mktemp -d /var/tmp/zip_bench.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"

# Corpus: ~3 000 files in 150 folders, ~400 MB: CSV-like text, low-entropy binary records,
# incompressible (already compressed) data, 2 000 tiny files and one 40 MB log.
make_corpus() { # folder, big-file-only
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import os, random, struct, sys
root, big_only = sys.argv[1], sys.argv[2] == "1"
rng = random.Random(20240601)
os.makedirs(root, exist_ok=True)
words = ["Kunde", "Artikel", "Rechnung", "Lieferung", "Betrag", "Menge", "Zahlung", "Konto", "Datum",
         "Bern", "Zürich", "Genève", "Lugano", "Milchpulver", "Kälberfutter", "Melkmaschine", "CHF",
         "offen", "bezahlt", "storniert", "Rabatt", "MwSt", "Filiale", "Lager", "Auftrag"]
lines = []
for i in range(20000):
    n = rng.randint(4, 12)
    lines.append(";".join(rng.choice(words) + " " + str(rng.randint(0, 99999)) for _ in range(n)) +
                 ";%d.%02d\r\n" % (rng.randint(0, 9999), rng.randint(0, 99)))
lines = [l.encode("utf-8") for l in lines]
# Binary records of a data table: an 8-byte random key, then fields from a pool of 4 096.
records = []
for i in range(4096):
    name = (rng.choice(words) + " " + str(rng.randint(0, 9999))).encode("utf-8")[:24]
    records.append(struct.pack("<I", rng.randint(0, 1000)) + name.ljust(24, b"\0") +
                   struct.pack("<d", round(rng.uniform(0, 1000), 2)) + bytes(20))

def text(size):
    out = bytearray()
    while len(out) < size:
        out += b"".join(rng.choices(lines, k=max(1, (size - len(out)) // 60 + 1)))
    return bytes(out[:size])

def binary(size):
    n = size // 64 + 1
    keys = rng.randbytes(8 * n)
    picked = rng.choices(records, k=n)
    return b"".join(keys[8 * i:8 * i + 8] + picked[i] for i in range(n))[:size]

def packed(size):
    return rng.randbytes(size)

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

if big_only:
    # One 1 GB file, mixed content, written in pieces.
    path = os.path.join(root, "big", "one_gigabyte.dat")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for i in range(1024):
            f.write(text(1 << 20) if i % 3 else binary(1 << 20))
    sys.exit(0)

folders = ["ordner%02d" % i for i in range(10)]
folders += ["ordner%02d/unter%02d" % (i, j) for i in range(10) for j in range(14)]
def place(name):
    return os.path.join(root, rng.choice(folders), name)
for i in range(2000):
    write(place("klein_%04d.txt" % i), text(rng.randint(0, 4096)))
for i in range(800):
    write(place("daten_%03d.csv" % i), text(int(rng.lognormvariate(11.9, 0.8)) % (1 << 20) + 10000))
for i in range(250):
    write(place("tabelle_%03d.cds" % i), binary(int(rng.lognormvariate(12.7, 0.7)) % (3 << 20) + 50000))
for i in range(150):
    write(place("bild_%03d.jpg" % i), packed(int(rng.lognormvariate(12.8, 0.6)) % (2 << 20) + 20000))
write(os.path.join(root, "ordner00", "protokoll.log"), text(40 << 20))
EOF
}

# Runs a command RUNS times after a set-up command; prints "median-seconds max-rss-kB".
measure() { # setup-command, command...
    local setup=$1
    shift
    local times=() rss=0 out
    for _ in $(seq "$RUNS"); do
        eval "$setup"
        out=$(/usr/bin/time -f "%e %U %S %M" "$@" 2>&1 >/dev/null | tail -1)
        read -r wall user sys kb <<<"$out"
        times+=("$wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')")
        [ "$kb" -gt "$rss" ] && rss=$kb
    done
    # Median by wall time; the CPU time (user + system) of the same run is printed alongside,
    # since wall times on a busy machine say little.
    printf '%s\n' "${times[@]}" | sort -n | awk -v rss="$rss" '{w[NR]=$1; c[NR]=$2} END {m=int((NR+1)/2); print w[m], c[m], rss}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.0f MB", k / 1024}'; }

CORPUS=$WORK/corpus
echo "== corpus in $CORPUS"
make_corpus "$CORPUS" 0
echo "files: $(find "$CORPUS" -type f | wc -l), folders: $(find "$CORPUS" -mindepth 1 -type d | wc -l), size: $(du -sm "$CORPUS" | cut -f1) MB"
cat "$(find "$CORPUS" -type f | head -1)" >/dev/null

OURS=$WORK/ours.zip
INFO=$WORK/infozip.zip
OUT=$WORK/out
read -r t_ours ct_ours rss_ours < <(measure "rm -f $OURS" "$BENCH_ZIP" zip "$CORPUS" "$OURS")
read -r t_ours1 ct_ours1 rss_ours1 < <(measure "rm -f $OURS" "$BENCH_ZIP" zip "$CORPUS" "$OURS" 1)
read -r t_info ct_info rss_info < <(measure "rm -f $INFO" bash -c "cd '$CORPUS' && zip -r -q '$INFO' .")
size_ours=$(stat -c %s "$OURS")
size_info=$(stat -c %s "$INFO")
unzip -tq "$OURS" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }

# The read-back check that every save runs on its new archive, alone: its share of the save.
read -r t_check ct_check rss_check < <(measure "true" "$BENCH_ZIP" check "$OURS")

read -r u_ours cu_ours urss_ours < <(measure "rm -rf $OUT" "$BENCH_ZIP" unzip "$INFO" "$OUT")
diff -r -q "$CORPUS" "$OUT" >/dev/null || { echo "our unzip differs from the corpus" >&2; exit 1; }
read -r u_ours1 cu_ours1 urss_ours1 < <(measure "rm -rf $OUT" "$BENCH_ZIP" unzip "$INFO" "$OUT" 1)
read -r u_info cu_info urss_info < <(measure "rm -rf $OUT" unzip -q -o "$INFO" -d "$OUT")
read -r u_tar cu_tar urss_tar < <(measure "rm -rf $OUT; mkdir -p $OUT" bsdtar -xf "$INFO" -C "$OUT")
# Stored entries (zip -0): the unzip is mostly copying.
STORED=$WORK/stored.zip
(cd "$CORPUS" && zip -0 -r -q "$STORED" .)
read -r s_ours cs_ours srss_ours < <(measure "rm -rf $OUT" "$BENCH_ZIP" unzip "$STORED" "$OUT")
diff -r -q "$CORPUS" "$OUT" >/dev/null || { echo "our unzip of stored entries differs from the corpus" >&2; exit 1; }
read -r s_info cs_info srss_info < <(measure "rm -rf $OUT" unzip -q -o "$STORED" -d "$OUT")
rm -rf "$OUT" "$STORED"

echo
echo "== zip ($RUNS runs each, median wall seconds, CPU seconds of that run, peak memory)"
row() { printf '%-30s %8s s  cpu %7s s  %s\n' "$1" "$2" "$3" "$(mb "$4")"; }
row "ours, all cores" "$t_ours" "$ct_ours" "$rss_ours"
row "ours, one thread" "$t_ours1" "$ct_ours1" "$rss_ours1"
row "Info-ZIP zip -r -q (level 6)" "$t_info" "$ct_info" "$rss_info"
echo "ratio ours/Info-ZIP: all cores $(ratio "$t_ours" "$t_info") (target <= 0.65), one thread $(ratio "$t_ours1" "$t_info") (target <= 1.05); CPU one thread $(ratio "$ct_ours1" "$ct_info")"
echo "archive size: ours $size_ours bytes, Info-ZIP $size_info bytes, ratio $(ratio "$size_ours" "$size_info") (target within 1 %)"
echo "read-back check of the new archive alone: $t_check s (cpu $ct_check s), $(ratio "$t_check" "$t_ours") of the save's time (included in 'ours')"
echo
echo "== unzip of the Info-ZIP archive ($RUNS runs each, median wall seconds, CPU seconds, peak memory)"
row "ours, all cores" "$u_ours" "$cu_ours" "$urss_ours"
row "ours, one thread" "$u_ours1" "$cu_ours1" "$urss_ours1"
row "unzip -q -o" "$u_info" "$cu_info" "$urss_info"
row "bsdtar -xf" "$u_tar" "$cu_tar" "$urss_tar"
echo "ratio ours/unzip: all cores $(ratio "$u_ours" "$u_info") (target <= 0.5), one thread $(ratio "$u_ours1" "$u_info"); ours/bsdtar: $(ratio "$u_ours" "$u_tar")"
row "stored entries, ours" "$s_ours" "$cs_ours" "$srss_ours"
row "stored entries, unzip -q -o" "$s_info" "$cs_info" "$srss_info"
echo "ratio ours/unzip, stored entries: $(ratio "$s_ours" "$s_info") (target <= 0.5)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

if [ "${BIG_FILE:-1}" != "0" ]; then
    BIG=$WORK/big
    make_corpus "$BIG" 1
    RUNS=1
    read -r t_big ct_big rss_big < <(measure "rm -f $WORK/big.zip" "$BENCH_ZIP" zip "$BIG" "$WORK/big.zip")
    read -r u_big cu_big urss_big < <(measure "rm -rf $OUT" "$BENCH_ZIP" unzip "$WORK/big.zip" "$OUT")
    cmp -s "$BIG/big/one_gigabyte.dat" "$OUT/big/one_gigabyte.dat" || { echo "1 GB round trip differs" >&2; exit 1; }
    echo
    echo "== one 1 GB file (one run)"
    echo "zip:   $t_big s (cpu $ct_big s), peak memory $(mb "$rss_big") (target < 200 MB), archive $(stat -c %s "$WORK/big.zip") bytes"
    echo "unzip: $u_big s (cpu $cu_big s), peak memory $(mb "$urss_big")"
    rm -rf "$BIG" "$OUT" "$WORK/big.zip"
fi

if [ "${MILLION:-1}" != "0" ]; then
    # One million empty entries in 1 000 folders, written by Python's zipfile.
    M=$WORK/million.zip
    /usr/bin/python3 - "$M" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(1000000):
        z.writestr("d%03d/f%06d" % (i // 1000, i), b"")
EOF
    out=$( { /usr/bin/time -v "$BENCH_ZIP" unzip "$M" "$OUT" >/dev/null; } 2>&1 )
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' <<<"$out")
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' <<<"$out")
    files=$(find "$OUT" -type f | wc -l)
    out=$( { /usr/bin/time -v "$BENCH_ZIP" check "$M" >/dev/null; } 2>&1 )
    kbc=$(awk -F': ' '/Maximum resident set size/ {print $2}' <<<"$out")
    echo
    echo "== restore of one million empty entries (archive $(stat -c %s "$M") bytes)"
    echo "unzip: $secs wall, $files files, peak memory $(mb "$kb"), $(awk -v k="$kb" 'BEGIN {printf "%.0f", k * 1024 / 1000000}') bytes an entry with the program's base (target < 100)"
    echo "check: peak memory $(mb "$kbc")"
    rm -rf "$OUT" "$M"
fi
