#!/usr/bin/env bash
# Every address gets its turn: an APRS-IS name that resolves to an address
# swallowing connection attempts first and the server second:
#   tests/network/stalled_address.sh PROGRAM FAKE_APRS_ONCE STALLED_LISTENER
# In a network and mount namespace of its own: /etc/hosts names aprs.test
# 127.0.0.2 (stalled_listener) and 127.0.0.1 (fake_aprs_once, on the same
# port), /etc/gai.conf ranks 127.0.0.2 first (host.sh sets up the rest). The
# one-shot upload must reach the server within its first attempt: no
# failed attempt in the log. Exits 77 (skipped) where namespaces cannot be
# made.
set -euo pipefail
program=$(realpath "$1")
fake=$(realpath "$2")
stall=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
unshare --net --mount true 2>/dev/null || { echo "skipped: no network namespaces here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/work"
cp "$program" "$work/app/stellmark"
printf '127.0.0.2 aprs.test\n127.0.0.1 aprs.test\n' >"$work/hosts"
cat >"$work/gai.conf" <<'GAI'
precedence ::1/128 50
precedence ::/0 40
precedence 2002::/16 30
precedence ::/96 20
precedence ::ffff:127.0.0.2/128 45
precedence ::ffff:0:0/96 10
GAI
unshare --net --mount bash -s "$work" "$fake" "$stall" "$here" <<'INSIDE'
set -euo pipefail
work=$1 fake=$2 stall=$3
. "$4/host.sh"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/gai.conf" /etc/gai.conf  # libc-bin ships the file
"$fake" "$work/received" >"$work/port" &
fake_pid=$!
until [ -s "$work/port" ]; do sleep 0.05; done
port=$(head -n 1 "$work/port")
"$stall" 127.0.0.2 "$port" >"$work/stall.out" &
stall_pid=$!
until grep -q stalled "$work/stall.out"; do sleep 0.05; done
cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 1,
 "longitude_override": 2, "callsign": "N0CALL", "passcode": "13023", "server": "aprs.test",
 "tcp_port": $port, "log_enabled": true, "language": "en"}
JSON
status=0
(cd "$work/work" && timeout -k 5 120 "$work/app/stellmark") >"$work/out" 2>"$work/err" || status=$?
wait "$fake_pid" || true
kill "$stall_pid"
wait "$stall_pid" 2>/dev/null || true
echo "status $status; log: $(cat "$work/work/aprs_log.txt" 2>/dev/null)"
cat "$work/err"
[ "$status" -eq 0 ] && grep -q 'N0CALL>APRS,TCPIP\*:!0100.00N/00200.00E>' "$work/received" &&
  ! grep -q 'failed' "$work/work/aprs_log.txt"
INSIDE
echo "1 passed, 0 failed"
