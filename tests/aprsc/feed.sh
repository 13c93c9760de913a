#!/usr/bin/env bash
# A real APRS-IS server passes the program's reports on as they were sent:
#   tests/aprsc/feed.sh PROGRAM
# aprsc (../shared/peers/aprsc beside this repository: the server most of the
# network runs) starts in a network namespace of this test's own; a reader
# logs in to its full feed, which shows every packet as the network sees it;
# then a one-shot upload of a position and a status report, and an upload
# whose passcode does not fit. The feed must carry each packet line byte for
# byte as the dry run prints it, with only the server's q construct added
# to its path; the server's "unverified" must end the run with status 1. Exits 77 (skipped) where aprsc or namespaces are not
# to be had, saying which.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
peer=$(realpath -m "$here/../../../shared/peers/aprsc")
[ -x "$peer/start.sh" ] || { echo "skipped: no aprsc peer at $peer (../shared is not here)"; exit 77; }
unshare --net true 2>/dev/null || { echo "skipped: no network namespaces here"; exit 77; }
bin=$("$peer/build.sh" 2>/dev/null) || { echo "skipped: aprsc does not build here (see $peer/README.md)"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
mkdir -p "$work/app" "$work/run"
cp "$program" "$work/app/stellmark"

unshare --net bash -s "$work" "$peer" "$bin" "$here" <<'INSIDE'
set -euo pipefail
work=$1 peer=$2 bin=$3 here=$4
ip link set lo up
export APRSC_BIN=$bin
"$peer/start.sh" "$work/run" >/dev/null
reader=
trap '[ -z "$reader" ] || kill "$reader" 2>/dev/null; "$peer/stop.sh" "$work/run"' EXIT
trap 'exit 143' TERM INT

# The full feed's reader.
"$here/read_feed.py" "$work/ready" "$work/feed" &
reader=$!
until [ -e "$work/ready" ]; do kill -0 "$reader" || exit 1; sleep 0.05; done

settings() {  # settings UPLOAD PASSCODE
  cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 48.8584,
 "longitude_override": 2.2945, "callsign": "N0TEST-9", "passcode": "$2", "server": "127.0.0.1",
 "tcp_port": 14580, "upload_to_aprs_is": $1, "comment": "Stellmark test", "status": "QRV 145.500",
 "phg": {"power_w": 5, "height_ft": 20, "gain_db": 3}, "position_dao": true,
 "language": "en", "max_retry": 1}
JSON
}
settings false 15043
(cd "$work/app" && ./stellmark) >"$work/printed"
settings true 15043
(cd "$work/app" && ./stellmark) >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
# Both lines arrive in the order sent; the reader keeps them as they come.
until [ "$(wc -l <"$work/feed")" -ge 2 ]; do kill -0 "$reader" || exit 1; sleep 0.05; done
sed 's/^\(N0TEST-9>APRS,TCPIP\*\),qAC,T0TEST:/\1:/' "$work/feed" >"$work/passed_on"
if ! cmp -s "$work/printed" "$work/passed_on"; then
  echo "printed:"; cat "$work/printed"; echo "on the feed:"; cat "$work/feed"; exit 1
fi
settings true 12345
status=0
(cd "$work/app" && ./stellmark) >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'did not verify the login of N0TEST-9' "$work/out"; then
  echo "an unverified login: status $status"; cat "$work/out"; exit 1
fi
INSIDE
echo "aprsc passed the packets on byte for byte; its unverified answer ended the run"
