#!/usr/bin/env bash
# Ctrl+C during a name lookup that never ends, for the gpsd client and for
# the APRS-IS upload (both go through the TCP client):
#   tests/network/stalled_lookup.sh PROGRAM SILENT_RESOLVER [RUNNER...]
# (RUNNER, such as "wine", runs the program when it is not native.)
# Each runs in a network and mount namespace of its own (host.sh) with an
# /etc/resolv.conf that names 127.0.0.1, where
# silent_resolver takes the queries and answers none. Once the resolver has
# seen the program's query, SIGINT; the program must end with "Bye." and
# status 0 well inside the time the lookup itself would take (3 × 30 s).
# Exits 77 (skipped) where namespaces cannot be made.
set -euo pipefail
program=$(realpath "$1")
resolver=$(realpath "$2")
shift 2
runner=("$@")
program_name=$(basename "$program")
here=$(dirname "$(realpath "$0")")
unshare --net --mount true 2>/dev/null || { echo "skipped: no network namespaces here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:3\n' >"$work/resolv.conf"

try() {  # try NAME SETTINGS
  local case_dir="$work/$1"
  mkdir -p "$case_dir/app" "$case_dir/work"
  cp "$program" "$case_dir/app/$program_name"
  printf '%s\n' "$2" >"$case_dir/app/config.json"
  unshare --net --mount bash -s "$case_dir" "$resolver" "$work/resolv.conf" "$here" "$program_name" \
    "${runner[@]}" <<'INSIDE'
set -euo pipefail
case_dir=$1 resolver=$2 resolv_conf=$3 here=$4 name=$5
shift 5
. "$here/host.sh"
mount --bind "$resolv_conf" /etc/resolv.conf
"$resolver" >"$case_dir/resolver.out" &
resolver_pid=$!
until grep -q listening "$case_dir/resolver.out"; do sleep 0.05; done
(cd "$case_dir/work" && exec "$@" "$case_dir/app/$name") >"$case_dir/out" 2>"$case_dir/err" &
pid=$!
# The event: the program's query has reached the resolver.
until grep -q query "$case_dir/resolver.out"; do
  kill -0 "$pid" 2>/dev/null || { echo "ended before its lookup:"; cat "$case_dir/out" "$case_dir/err"; exit 1; }
  sleep 0.05
done
start=$(date +%s%N)
kill -INT "$pid"
status=0
wait "$pid" || status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill "$resolver_pid"
wait "$resolver_pid" 2>/dev/null || true
echo "status $status after ${elapsed_ms} ms: $(tr '\n' ' ' <"$case_dir/out")"
[ "$status" -eq 0 ] && tr -d '\r' <"$case_dir/out" | grep -qx 'Bye.' && [ "$elapsed_ms" -lt 5000 ]
INSIDE
}

# A lookup that fails at once (no resolver listens: the query is refused)
# names the host it was for.
failed_lookup() {
  local case_dir="$work/failed"
  mkdir -p "$case_dir/app" "$case_dir/work"
  cp "$program" "$case_dir/app/$program_name"
  printf '%s\n' '{"simulate_track": false, "interval_enabled": false, "latitude_override": 1,
    "longitude_override": 2, "callsign": "N0CALL", "passcode": "13023", "language": "en",
    "server": "aprs.stellmark.test", "retry_on_fail": false}' >"$case_dir/app/config.json"
  printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$case_dir/resolv.conf"
  unshare --net --mount bash -s "$case_dir" "$here" "$program_name" "${runner[@]}" <<'INSIDE'
set -euo pipefail
case_dir=$1 here=$2 name=$3
shift 3
. "$here/host.sh"
mount --bind "$case_dir/resolv.conf" /etc/resolv.conf
status=0
(cd "$case_dir/work" && "$@" "$case_dir/app/$name") >"$case_dir/out" 2>&1 || status=$?
echo "status $status: $(tr '\n' ' ' <"$case_dir/out")"
[ "$status" -eq 1 ] && grep -q '(looking up aprs.stellmark.test)' "$case_dir/out"
INSIDE
}
failed_lookup

try gpsd '{"gpsd": {"host": "gps.stellmark.test"}, "interval_enabled": false,
           "upload_to_aprs_is": false, "callsign": "N0CALL"}'
try upload '{"simulate_track": false, "interval_enabled": false, "latitude_override": 1,
             "longitude_override": 2, "callsign": "N0CALL", "passcode": "13023",
             "server": "aprs.stellmark.test", "retry_on_fail": false}'
echo "1 passed, 0 failed"
