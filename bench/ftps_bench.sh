#!/bin/bash
# Download through the FTP window over FTPS (TLS on control and data connections) against plain
# FTP, same server, same file, same run. Servers: the stand-in, and Debian's proftpd with mod_tls
# when this runs as root and proftpd-mod-crypto is installed.
# Usage: bench/ftps_bench.sh <build folder>   (needs <build>/bench/bench_ftp and openssl)
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MB=${FTPS_BENCH_MB:-200}
RUNS=${FTPS_BENCH_RUNS:-3}
BENCH="$BUILD/bench/bench_ftp"
[ -x "$BENCH" ] || { echo "missing $BENCH (build the target bench_ftp)" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 2; }

WORK=$(mktemp -d)
SERVER_PID=""
PROFTPD_PID=""
cleanup() {
    exec 3>&- 2>/dev/null || true # closing its standard input stops the stand-in
    [ -n "$SERVER_PID" ] && wait "$SERVER_PID" 2>/dev/null || true
    [ -n "$PROFTPD_PID" ] && { kill "$PROFTPD_PID" 2>/dev/null; wait "$PROFTPD_PID" 2>/dev/null; } || true
    rm -rf "$WORK"
}
trap cleanup EXIT

USER_NAME=bench
PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mkdir -p "$WORK/root/BENCH" "$WORK/prefix/drive_c/ZIDUDOD" "$WORK/tls"
head -c "${SIZE_MB}M" /dev/urandom > "$WORK/root/BENCH/bench.bin"
BYTES=$(stat -c %s "$WORK/root/BENCH/bench.bin")

# A CA of this run and a server certificate for the loopback address that it signs.
(
    cd "$WORK/tls"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=BenchCA
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1
    printf 'subjectAltName=IP:127.0.0.1\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
        -extfile server.ext
) > "$WORK/tls/openssl.log" 2>&1 || { cat "$WORK/tls/openssl.log" >&2; exit 1; }
cp "$WORK/tls/ca.pem" "$WORK/prefix/drive_c/ZIDUDOD/BENCHCA.PEM"

export DOZIZID_PREFIX="$WORK/prefix" DOZIZID_UNATTENDED=1 QT_QPA_PLATFORM=offscreen
export DOZIZID_FTP_PASSWORD="$PASSWORD"

# tovi.ini of the private prefix: the server and the TLS mode (off, or required with the run's CA).
point_at() { # port, TLS mode
    printf '[FTP]\r\nHost=127.0.0.1\r\nPort=%s\r\nAccount=%s\r\nTLS=%s\r\nCAFile=C:\\ZIDUDOD\\BENCHCA.PEM\r\n' \
        "$1" "$USER_NAME" "$2" > "$WORK/prefix/drive_c/ZIDUDOD/tovi.ini"
}

best() { sort -g | head -1; }

# Alternates plain and FTPS downloads RUNS times (each run on standard error); prints both
# throughputs and their ratio.
measure() { # server name, port
    local plain=() plain_data=() tls=() tls_data=() got secs data mode run
    for run in $(seq "$RUNS"); do
        for mode in off required; do
            point_at "$2" "$mode"
            rm -f "$WORK/prefix/drive_c/IN/bench.bin"
            read -r got secs data < <("$BENCH" download /BENCH/bench.bin 'C:\IN\' bench.bin) || true
            [ "$got" = "$BYTES" ] || { echo "$1: download with TLS=$mode failed ($got bytes)" >&2; exit 1; }
            if [ "$mode" = off ]; then plain+=("$secs"); plain_data+=("$data"); else tls+=("$secs"); tls_data+=("$data"); fi
        done
        echo "$1 run $run: plain ${plain[-1]} s (data ${plain_data[-1]}), FTPS ${tls[-1]} s (data ${tls_data[-1]})" >&2
    done
    local b
    for b in "data phase:$(printf '%s\n' "${plain_data[@]}" | best):$(printf '%s\n' "${tls_data[@]}" | best)" \
        "whole call:$(printf '%s\n' "${plain[@]}" | best):$(printf '%s\n' "${tls[@]}" | best)"; do
        IFS=: read -r what p t <<< "$b"
        awk -v n="$1" -v w="$what" -v p="$p" -v t="$t" -v bytes="$BYTES" 'BEGIN {
            mp = bytes / p / 1e6; mt = bytes / t / 1e6;
            printf "%-8s download (%s)  plain %8.1f MB/s   FTPS %8.1f MB/s   FTPS/plain %.2f\n", n, w, mp, mt, mt / mp }'
    done
}

# The stand-in, offering TLS (not requiring it, so that TLS=off gets plain FTP from the same server).
mkfifo "$WORK/stdin"
VENDOR_FTP_PASSWORD="$PASSWORD" /usr/bin/python3 "$ROOT/tools/vendor_ftp_server.py" --root "$WORK/root" \
    --user "$USER_NAME" --timeout 1800 --tls-cert "$WORK/tls/server.pem" --tls-key "$WORK/tls/server.key" \
    < "$WORK/stdin" > "$WORK/port.txt" &
SERVER_PID=$!
exec 3> "$WORK/stdin"
for _ in $(seq 100); do grep -q '^PORT ' "$WORK/port.txt" 2>/dev/null && break; sleep 0.1; done
PORT=$(awk '/^PORT /{print $2}' "$WORK/port.txt")
[ -n "$PORT" ] || { echo "the server stand-in did not start" >&2; exit 1; }

measure stand-in "$PORT" >> "$WORK/results.txt"
exec 3>&-
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""

# proftpd with mod_tls: a chroot()ed virtual user needs root.
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/proftpd ] && [ -f /usr/lib/proftpd/mod_tls.so ]; then
    PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    mkdir -p "$WORK/proftpd"
    chmod 755 "$WORK"
    chown -R nobody:nogroup "$WORK/root"
    printf '%s:%s:65534:65534::%s:/bin/false\n' "$USER_NAME" "$(openssl passwd -6 "$PASSWORD")" "$WORK/root" \
        > "$WORK/proftpd/passwd"
    chmod 600 "$WORK/proftpd/passwd"
    cat > "$WORK/proftpd/proftpd.conf" <<EOF
ServerType standalone
Port $PORT
UseIPv6 off
DefaultAddress 127.0.0.1
SocketBindTight on
User nobody
Group nogroup
PidFile "$WORK/proftpd/proftpd.pid"
ScoreboardFile "$WORK/proftpd/proftpd.scoreboard"
WtmpLog off
UseReverseDNS off
DelayEngine off
AuthPAM off
AuthOrder mod_auth_file.c
AuthUserFile "$WORK/proftpd/passwd"
RequireValidShell off
DefaultRoot ~
ModulePath /usr/lib/proftpd
LoadModule mod_tls.c
TLSEngine on
TLSProtocol TLSv1.2 TLSv1.3
TLSRSACertificateFile "$WORK/tls/server.pem"
TLSRSACertificateKeyFile "$WORK/tls/server.key"
TLSVerifyClient off
TLSRequired off
EOF
    /usr/sbin/proftpd -n -c "$WORK/proftpd/proftpd.conf" > "$WORK/proftpd/proftpd.log" 2>&1 &
    PROFTPD_PID=$!
    for _ in $(seq 100); do
        (exec 4<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
        sleep 0.1
    done
    measure proftpd "$PORT" >> "$WORK/results.txt"
else
    echo "proftpd with mod_tls skipped (needs root and proftpd-mod-crypto)" >&2
fi

echo "file: $BYTES bytes, best of $RUNS runs each, loopback, through TfmFTP_QZ"
cat "$WORK/results.txt"
