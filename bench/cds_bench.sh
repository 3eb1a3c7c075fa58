#!/usr/bin/env bash
# The client data set over one million records against plain SQLite (see bench/bench_cds.cpp).
#   bench/cds_bench.sh <build folder or path of bench_cds>
# Prints the Google Benchmark table and the ratios engine / plain SQLite.
set -euo pipefail

arg=${1:?usage: cds_bench.sh <build folder or bench_cds>}
if [ -d "$arg" ]; then BENCH_CDS=$arg/bench/bench_cds; else BENCH_CDS=$arg; fi
[ -x "$BENCH_CDS" ] || { echo "no bench_cds at $BENCH_CDS" >&2; exit 2; }
OUT=$(mktemp /var/tmp/cds_bench.XXXXXX.json)
trap 'rm -f "$OUT"' EXIT

"$BENCH_CDS" --benchmark_out="$OUT" --benchmark_out_format=json
python3 - "$OUT" <<'PY'
import json, sys
times = {b["name"].split("/")[0]: b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
         for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ratio(ours, theirs, label, target=None):
    r = times[ours] / times[theirs]
    goal = f" (target <= {target})" if target else ""
    print(f"{label:45s} {r:6.2f}x{goal}")
print()
ratio("BM_FilterEngine", "BM_FilterHandSql", "filter UPPER LIKE + range, engine / SQL", 1.2)
ratio("BM_FindKeyEngine", "BM_FindKeyHandSql", "find-key, engine / SQL point query")
print(f"{'find-key on 1 million records':45s} {times['BM_FindKeyEngine'] * 1e6:6.2f} us (target < 50 us)")
ratio("BM_SaveCds", "BM_SaveSqliteBackup", "save .CDS / SQLite backup to a file")
ratio("BM_LoadCds", "BM_LoadSqliteBackup", "load .CDS / SQLite backup from a file")
PY
