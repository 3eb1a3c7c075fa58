#!/bin/bash
# FTP throughput of the FTP window against the curl tool, same server stand-in, same file.
# Usage: bench/ftp_bench.sh <build folder>   (needs <build>/bench/bench_ftp and curl)
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MB=${FTP_BENCH_MB:-300}
RUNS=${FTP_BENCH_RUNS:-3}
BENCH="$BUILD/bench/bench_ftp"
[ -x "$BENCH" ] || { echo "missing $BENCH (build the target bench_ftp)" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 2; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    exec 3>&- 2>/dev/null || true              # closing its standard input stops the server
    [ -n "$SERVER_PID" ] && wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

USER_NAME=bench
PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mkdir -p "$WORK/root/BENCH" "$WORK/prefix/drive_c/ZIDUDOD" "$WORK/curl"
head -c "${SIZE_MB}M" /dev/urandom > "$WORK/root/BENCH/bench.bin"
BYTES=$(stat -c %s "$WORK/root/BENCH/bench.bin")

mkfifo "$WORK/stdin"
VENDOR_FTP_PASSWORD="$PASSWORD" /usr/bin/python3 "$ROOT/tools/vendor_ftp_server.py" --root "$WORK/root" \
    --user "$USER_NAME" --timeout 1800 < "$WORK/stdin" > "$WORK/port.txt" &
SERVER_PID=$!
exec 3> "$WORK/stdin"
for _ in $(seq 100); do grep -q '^PORT ' "$WORK/port.txt" 2>/dev/null && break; sleep 0.1; done
PORT=$(awk '/^PORT /{print $2}' "$WORK/port.txt")
[ -n "$PORT" ] || { echo "the server stand-in did not start" >&2; exit 1; }

# Our side: tovi.ini of a private prefix points at the stand-in; the password comes from the environment.
printf '[FTP]\r\nHost=127.0.0.1\r\nPort=%s\r\nAccount=%s\r\n' "$PORT" "$USER_NAME" > "$WORK/prefix/drive_c/ZIDUDOD/tovi.ini"
export DOZIZID_PREFIX="$WORK/prefix" DOZIZID_UNATTENDED=1 QT_QPA_PLATFORM=offscreen
export DOZIZID_FTP_PASSWORD="$PASSWORD"
# curl reads the account from a netrc file, so the password shows in no process list.
printf 'machine 127.0.0.1 login %s password %s\n' "$USER_NAME" "$PASSWORD" > "$WORK/netrc"
chmod 600 "$WORK/netrc"
URL="ftp://127.0.0.1:$PORT"

best() { sort -g | head -1; }
ours_down=(); ours_up=(); curl_down=(); curl_up=()
for run in $(seq "$RUNS"); do
    rm -f "$WORK/prefix/drive_c/IN/bench.bin"
    read -r got secs < <("$BENCH" download /BENCH/bench.bin 'C:\IN\' bench.bin)
    [ "$got" = "$BYTES" ] || { echo "download through TfmFTP_QZ failed ($got bytes)" >&2; exit 1; }
    ours_down+=("$secs")
    cp "$WORK/root/BENCH/bench.bin" "$WORK/prefix/drive_c/IN/up.bin"
    read -r got secs < <("$BENCH" upload /BENCH/UP 'C:\IN\' up.bin)
    [ "$got" = "$BYTES" ] || { echo "upload through TfmFTP_QZ failed ($got bytes)" >&2; exit 1; }
    ours_up+=("$secs")
    rm -f "$WORK/prefix/drive_c/IN/up.bin"

    secs=$(curl -s --netrc-file "$WORK/netrc" -o "$WORK/curl/bench.bin" -w '%{time_total}' "$URL/BENCH/bench.bin")
    curl_down+=("$secs")
    secs=$(curl -s --netrc-file "$WORK/netrc" -T "$WORK/curl/bench.bin" -w '%{time_total}' "$URL/BENCH/CURL/up.bin" \
        --ftp-create-dirs)
    curl_up+=("$secs")
    rm -f "$WORK/curl/bench.bin" "$WORK/root/BENCH/CURL/up.bin" "$WORK/root/BENCH/UP/up.bin"
    echo "run $run: TfmFTP_QZ down ${ours_down[-1]} s, up ${ours_up[-1]} s; curl down ${curl_down[-1]} s, up ${curl_up[-1]} s"
done

report() { # name, our best seconds, curl's best seconds
    awk -v n="$1" -v o="$2" -v c="$3" -v b="$BYTES" 'BEGIN {
        mo = b / o / 1e6; mc = b / c / 1e6;
        printf "%-8s TfmFTP_QZ %8.1f MB/s   curl %8.1f MB/s   ratio %.2f\n", n, mo, mc, mo / mc }'
}
echo "file: $BYTES bytes, best of $RUNS runs, loopback"
report download "$(printf '%s\n' "${ours_down[@]}" | best)" "$(printf '%s\n' "${curl_down[@]}" | best)"
report upload "$(printf '%s\n' "${ours_up[@]}" | best)" "$(printf '%s\n' "${curl_up[@]}" | best)"
