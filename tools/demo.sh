#!/usr/bin/env bash
# The demo of the program's main job: a fresh prefix with a demo installation, the vendor server
# stand-in with a newer delivery of groups A and B, then "dozizid TOVIUPDATEALL" in its window
# (offscreen when there is no display, unattended), a summary, and the server stopped.
# Usage: demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d /tmp/dozizid-demo.XXXXXX)
prefix=$work/prefix
root=$prefix/drive_c/ZIDUDOD

"$here/make_demo_installation.sh" "$prefix" >/dev/null
/usr/bin/python3 "$here/make_demo_delivery.py" "$work/server" --newer A,B >/dev/null

# The stand-in stops when its standard input closes (descriptor 3 below) or after 10 minutes.
mkfifo "$work/server-input"
password=demo-$RANDOM$RANDOM
VENDOR_FTP_PASSWORD=$password /usr/bin/python3 "$here/vendor_ftp_server.py" --root "$work/server" \
    --user vendoradmin --timeout 600 --log "$work/server.log" <"$work/server-input" >"$work/server.out" &
server=$!
exec 3>"$work/server-input"
trap 'exec 3>&-; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q '^PORT' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT/ {print $2}' "$work/server.out")
printf '[FTP]\r\nHost=127.0.0.1\r\nPort=%s\r\nAccount=vendoradmin\r\n' "$port" >>"$root/tovi.ini"

export DOZIZID_PREFIX=$prefix DOZIZID_EXE='C:\ZIDUDOD\DOZIZID.EXE' DOZIZID_UNATTENDED=1
export DOZIZID_FTP_PASSWORD=$password XDG_RUNTIME_DIR=$work
chmod 700 "$work"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
echo "Demo installation: $root"
echo "Vendor server stand-in on 127.0.0.1:$port, delivery with newer groups A and B"
echo "Running: dozizid TOVIUPDATEALL"
status=0
start=$(date +%s.%N)
"$build/dozizid" TOVIUPDATEALL 2> >(grep -v 'does not support raise' >&2) || status=$?
end=$(date +%s.%N)

echo
echo "=== Summary"
echo "dozizid ended with status $status after $(awk "BEGIN {printf \"%.1f\", $end - $start}") s"
for program in AUFTRAG.EXE BUCHHALT.EXE DIVERSES.EXE EXTRAS.EXE; do
    printf '  %-13s %s  (%s)\n' "$program" "$(head -c 60 "$root/$program" | tr -d '\r' | head -1)" \
        "$(date -r "$root/$program" '+%Y-%m-%d %H:%M')"
done
echo "Backup before install: $(ls "$prefix/drive_c/ZIDUDOD_HISTORY" 2>/dev/null | tr '\n' ' ')"
echo "Last download stamp: $(grep -a LASTDOWNLOADUPDATE "$root/tovi.ini" | tr -d '\r')"
echo "Files fetched from the server:"
grep -a 'RETR' "$work/server.log" | sed 's/^/  /'
echo "Everything stays in $work"
exit $status
