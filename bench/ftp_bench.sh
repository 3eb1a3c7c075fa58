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
# Per run: the whole operation (connect, listing, transfer, closing) and the data phase alone,
# for both sides (curl: time_total, and time_total - time_pretransfer).
ours_down=(); ours_up=(); curl_down=(); curl_up=()
ours_down_data=(); ours_up_data=(); curl_down_data=(); curl_up_data=()
for run in $(seq "$RUNS"); do
    rm -f "$WORK/prefix/drive_c/IN/bench.bin"
    read -r got secs data < <("$BENCH" download /BENCH/bench.bin 'C:\IN\' bench.bin)
    [ "$got" = "$BYTES" ] || { echo "download through TfmFTP_QZ failed ($got bytes)" >&2; exit 1; }
    ours_down+=("$secs"); ours_down_data+=("$data")
    cp "$WORK/root/BENCH/bench.bin" "$WORK/prefix/drive_c/IN/up.bin"
    read -r got secs data < <("$BENCH" upload /BENCH/UP 'C:\IN\' up.bin)
    [ "$got" = "$BYTES" ] || { echo "upload through TfmFTP_QZ failed ($got bytes)" >&2; exit 1; }
    ours_up+=("$secs"); ours_up_data+=("$data")
    rm -f "$WORK/prefix/drive_c/IN/up.bin"

    read -r secs pre < <(curl -s --netrc-file "$WORK/netrc" -o "$WORK/curl/bench.bin" \
        -w '%{time_total} %{time_pretransfer}\n' "$URL/BENCH/bench.bin")
    curl_down+=("$secs"); curl_down_data+=("$(awk -v t="$secs" -v p="$pre" 'BEGIN{print t-p}')")
    read -r secs pre < <(curl -s --netrc-file "$WORK/netrc" -T "$WORK/curl/bench.bin" --ftp-create-dirs \
        -w '%{time_total} %{time_pretransfer}\n' "$URL/BENCH/CURL/up.bin")
    curl_up+=("$secs"); curl_up_data+=("$(awk -v t="$secs" -v p="$pre" 'BEGIN{print t-p}')")
    rm -f "$WORK/curl/bench.bin" "$WORK/root/BENCH/CURL/up.bin" "$WORK/root/BENCH/UP/up.bin"
    echo "run $run: TfmFTP_QZ down ${ours_down[-1]} s (data ${ours_down_data[-1]}), up ${ours_up[-1]} s" \
        "(data ${ours_up_data[-1]}); curl down ${curl_down[-1]} s (data ${curl_down_data[-1]})," \
        "up ${curl_up[-1]} s (data ${curl_up_data[-1]})"
done

report() { # name, our best seconds, curl's best seconds
    awk -v n="$1" -v o="$2" -v c="$3" -v b="$BYTES" 'BEGIN {
        mo = b / o / 1e6; mc = b / c / 1e6;
        printf "%-22s TfmFTP_QZ %8.1f MB/s   curl %8.1f MB/s   ratio %.2f\n", n, mo, mc, mo / mc }'
}
b() { printf '%s\n' "$@" | best; }
echo "file: $BYTES bytes, best of $RUNS runs, loopback"
report "download (data phase)" "$(b "${ours_down_data[@]}")" "$(b "${curl_down_data[@]}")"
report "upload (data phase)" "$(b "${ours_up_data[@]}")" "$(b "${curl_up_data[@]}")"
report "download (whole call)" "$(b "${ours_down[@]}")" "$(b "${curl_down[@]}")"
report "upload (whole call)" "$(b "${ours_up[@]}")" "$(b "${curl_up[@]}")"
