#!/usr/bin/env bash
# Whole update runs of the demo delivery (groups A and B newer) against Debian's proftpd and
# against the vendor server stand-in, alternating in one run (median of UPDATE_BENCH_RUNS each),
# and the transfer time of the archives that such a run downloads: a plain curl download of the
# same archives from the same servers. Both servers serve one delivery folder. The server must
# not matter: the two median run times may differ by at most the archives' transfer time.
# Usage: update_bench.sh BUILD_DIR   (proftpd serves its chroot()ed virtual user only as root)
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(dirname "$(readlink -f "$0")")
tools=$here/../tools
runs=${UPDATE_BENCH_RUNS:-3}
program=$build/dozizid
proftpd=/usr/sbin/proftpd
[ -x "$program" ] || { echo "missing $program" >&2; exit 2; }
[ -x "$proftpd" ] || { echo "missing $proftpd (Debian package proftpd-core)" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
    echo "update_bench: skipped, proftpd serves a chroot()ed virtual user only when started as root"
    exit 0
fi

work=$(mktemp -d /tmp/dozizid-update-bench.XXXXXX)
standin=""
real=""
cleanup() {
    exec 3>&- || true # closing its standard input stops the stand-in
    [ -n "$standin" ] && wait "$standin" 2>/dev/null || true
    # timeout passes the TERM on to proftpd, which ends its sessions.
    [ -n "$real" ] && { kill "$real" 2>/dev/null || true; wait "$real" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

user=vendoradmin
password=bench-$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
hashed() { # a crypt() SHA-512 hash of $1 for proftpd's user file
    if command -v openssl >/dev/null; then
        printf '%s' "$1" | openssl passwd -6 -stdin
    else
        /usr/bin/python3 -W ignore -c 'import crypt, sys; print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_SHA512)))' "$1"
    fi
}

# One delivery for both servers; proftpd serves it as nobody after its chroot.
"$tools/make_demo_installation.sh" "$work/installation" >/dev/null
/usr/bin/python3 "$tools/make_demo_delivery.py" "$work/server" --newer A,B >/dev/null
chown -R 65534:65534 "$work/server"
archives=(updatea.zip updateb.zip)

# The stand-in, as the tests and the demo run it.
mkfifo "$work/standin-input"
VENDOR_FTP_PASSWORD=$password /usr/bin/python3 "$tools/vendor_ftp_server.py" --root "$work/server" \
    --user "$user" --timeout 1800 --log "$work/standin.log" <"$work/standin-input" >"$work/standin.out" &
standin=$!
exec 3>"$work/standin-input"
for _ in $(seq 100); do grep -q '^PORT' "$work/standin.out" 2>/dev/null && break; sleep 0.1; done
standin_port=$(awk '/^PORT/ {print $2}' "$work/standin.out")
[ -n "$standin_port" ] || { echo "the server stand-in did not start" >&2; exit 1; }

# proftpd with a configuration of its own: one virtual user, no PAM, no login delay. It runs in
# inetd mode, one proftpd per connection started by a small accept loop: its standalone master
# sleeps 2 x 0.2 s in its accept loop whenever a session process ends (an interrupted select), which
# holds back the greeting of a session that connects at once, as our client does for every
# operation. That pause is the server's own and would be counted against our client.
mkdir -m 700 "$work/proftpd"
real_port=$(free_port)
printf '%s:%s:65534:65534::%s:/bin/false\n' "$user" "$(hashed "$password")" "$work/server" >"$work/proftpd/passwd"
chmod 600 "$work/proftpd/passwd"
cat >"$work/proftpd/proftpd.conf" <<EOF
ServerType inetd
SystemLog $work/proftpd/out.txt
SyslogLevel info
ServerName "Dozizid bench server"
Port $real_port
UseIPv6 off
DefaultAddress 127.0.0.1
SocketBindTight on
User nobody
Group nogroup
PidFile $work/proftpd/proftpd.pid
ScoreboardFile $work/proftpd/proftpd.scoreboard
WtmpLog off
UseReverseDNS off
DelayEngine off
AuthPAM off
AuthOrder mod_auth_file.c
AuthUserFile $work/proftpd/passwd
RequireValidShell off
DefaultRoot ~
TimeoutIdle 120
TimeoutNoTransfer 120
TimeoutStalled 120
EOF
# Not holding the stand-in's pipe (fd 3), so that closing it still stops the stand-in.
timeout -k 5 1800 /usr/bin/python3 -c '
import signal, socket, subprocess, sys
signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # sessions are not waited for
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])), backlog=16)
while True:
    connection, _ = listener.accept()
    subprocess.Popen([sys.argv[2], "-c", sys.argv[3]], stdin=connection, stdout=connection,
                     stderr=subprocess.DEVNULL)
    connection.close()
' "$real_port" "$proftpd" "$work/proftpd/proftpd.conf" </dev/null >"$work/proftpd/inetd.txt" 2>&1 3>&- &
real=$!
listening() { (exec 5<>"/dev/tcp/127.0.0.1/$real_port") 2>/dev/null; }
for _ in $(seq 100); do
    listening && break
    kill -0 "$real" 2>/dev/null || break
    sleep 0.1
done
listening ||
    { echo "proftpd did not start:" >&2; cat "$work/proftpd/inetd.txt" >&2; exit 1; }

# curl reads the account from a netrc file, so the password shows in no process list.
printf 'machine 127.0.0.1 login %s password %s\n' "$user" "$password" >"$work/netrc"
chmod 600 "$work/netrc"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs happen in command substitutions: failures are counted in a file.
: >"$work/failures"

sessions() { # label -> FTP sessions that server has opened so far
    if [ "$1" = proftpd ]; then
        grep -c 'FTP session opened' "$work/proftpd/out.txt" || true
    else
        grep -c ' CONNECT$' "$work/standin.log" || true
    fi
}

update_run() { # label, port -> "seconds sessions" of one whole update run of a fresh installation
    local label=$1 port=$2 prefix=$work/prefix opened
    opened=$(sessions "$label")
    rm -rf "$prefix"
    mkdir -p "$prefix"
    cp -a "$work/installation/." "$prefix/"
    printf '[FTP]\r\nHost=127.0.0.1\r\nPort=%s\r\nAccount=%s\r\n' "$port" "$user" >>"$prefix/drive_c/ZIDUDOD/tovi.ini"
    local start end status=0
    start=$(date +%s.%N)
    DOZIZID_PREFIX=$prefix DOZIZID_EXE='C:\ZIDUDOD\DOZIZID.EXE' DOZIZID_UNATTENDED=1 QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR=$prefix DOZIZID_FTP_PASSWORD=$password \
        "$program" TOVIUPDATEALL >/dev/null 2>"$work/run.err" || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ] || ! grep -q Auslieferung "$prefix/drive_c/ZIDUDOD/AUFTRAG.EXE" ||
        ! grep -q Auslieferung "$prefix/drive_c/ZIDUDOD/BUCHHALT.EXE"; then
        echo "  $label: the update run failed (status $status)" >&2
        tail -5 "$work/run.err" >&2
        echo "$label" >>"$work/failures"
    fi
    awk -v s="$start" -v e="$end" -v n="$(($(sessions "$label") - opened))" 'BEGIN { printf "%.3f %d\n", e - s, n }'
}

transfer() { # port -> seconds for plain curl downloads of the archives, one session each
    local port=$1 total=0 seconds
    for archive in "${archives[@]}"; do
        seconds=$(curl -s --netrc-file "$work/netrc" -o "$work/curl.bin" -w '%{time_total}' \
            "ftp://127.0.0.1:$port/_PRIVATE/TOVINEU/$archive")
        cmp -s "$work/curl.bin" "$work/server/_PRIVATE/TOVINEU/$archive" ||
            { echo "  curl got a different $archive from port $port" >&2; echo curl >>"$work/failures"; }
        total=$(awk -v a="$total" -v b="$seconds" 'BEGIN { printf "%.6f", a + b }')
    done
    echo "$total"
}

echo "== Update run of the demo delivery (groups A and B newer): proftpd $("$proftpd" -v 2>&1 | awk '{print $3}') against the stand-in, $runs runs each, alternating"
sizes=()
for archive in "${archives[@]}"; do sizes+=("$archive $(stat -c %s "$work/server/_PRIVATE/TOVINEU/$archive") bytes"); done
echo "archives downloaded by the run: $(printf '%s, ' "${sizes[@]}" | sed 's/, $//')"
real_runs=()
standin_runs=()
real_transfers=()
standin_transfers=()
for run in $(seq "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
        read -r standin_seconds standin_sessions < <(update_run stand-in "$standin_port")
        read -r real_seconds real_sessions < <(update_run proftpd "$real_port")
    else
        read -r real_seconds real_sessions < <(update_run proftpd "$real_port")
        read -r standin_seconds standin_sessions < <(update_run stand-in "$standin_port")
    fi
    sessions_per_run=$real_sessions
    real_runs+=("$real_seconds")
    standin_runs+=("$standin_seconds")
    standin_transfers+=("$(transfer "$standin_port")")
    real_transfers+=("$(transfer "$real_port")")
    echo "run $run: update run proftpd $real_seconds s ($real_sessions sessions), stand-in $standin_seconds s" \
        "($standin_sessions sessions); curl of the archives proftpd ${real_transfers[-1]} s, stand-in ${standin_transfers[-1]} s"
done

real_median=$(printf '%s\n' "${real_runs[@]}" | median)
standin_median=$(printf '%s\n' "${standin_runs[@]}" | median)
real_transfer=$(printf '%s\n' "${real_transfers[@]}" | median)
standin_transfer=$(printf '%s\n' "${standin_transfers[@]}" | median)
# The larger of the two: the archives take at least that long on the slower server.
allowed=$(awk -v a="$real_transfer" -v b="$standin_transfer" 'BEGIN { print (a > b) ? a : b }')
difference=$(awk -v a="$real_median" -v b="$standin_median" 'BEGIN { d = a - b; printf "%.3f", d < 0 ? -d : d }')
printf 'median update run:           proftpd %8.3f s   stand-in %8.3f s   difference %.3f s\n' \
    "$real_median" "$standin_median" "$difference"
awk -v d="$difference" -v n="$sessions_per_run" 'BEGIN { if (n > 0) printf "FTP sessions per update run:  %d   difference per session %.3f s\n", n, d / n }'
printf 'median transfer of archives: proftpd %8.3f s   stand-in %8.3f s   (curl, one session per archive)\n' \
    "$real_transfer" "$standin_transfer"
failures=$(wc -l <"$work/failures")
if [ "$failures" -gt 0 ]; then
    echo "RESULT: $failures update runs or downloads failed; the times above do not compare"
    exit 1
elif awk -v d="$difference" -v t="$allowed" 'BEGIN { exit !(d <= t) }'; then
    echo "RESULT: holds: the run times differ by $difference s, within the archives' transfer time of $allowed s"
else
    echo "RESULT: does not hold: the run times differ by $difference s, more than the archives' transfer time of $allowed s"
fi
