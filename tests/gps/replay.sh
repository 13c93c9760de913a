#!/usr/bin/env bash
# A receiver's NMEA replayed by gpsfake (gpsd-clients) into a real gpsd, read
# by the program:
#   tests/gps/replay.sh PROGRAM
# a receiver with poor fixes (HDOP 99.9: gpsd estimates ±1898 m) at one
# place and good ones at another, over and over: every report is at the good
# place with its course and speed, never at the poor one; and a moving
# receiver at a real receiver's pace (sentences spread over the second):
# every report with its course and speed. A periodic dry run prints four
# reports, then Ctrl+C. The property holds whatever the
# timing of the replay. Exits 77 (skipped)
# where gpsfake is not installed. Ends only the processes it started.
set -euo pipefail
program=$(realpath "$1")
command -v gpsfake >/dev/null 2>&1 && [ -x /usr/sbin/gpsd ] ||
  { echo "skipped: gpsfake (gpsd-clients) or gpsd is not installed"; exit 77; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

sentence() {  # sentence BODY: $BODY*checksum with CR LF
  local body=$1 sum=0 i code
  for ((i = 0; i < ${#body}; i++)); do
    printf -v code '%d' "'${body:i:1}"  # no subshell: thousands of characters
    sum=$((sum ^ code))
  done
  printf '$%s*%02X\r\n' "$body" "$sum"
}

# reserve_port FILE: holds a loopback port until the end, so that no other
# bind or connection's source port takes it before gpsd does; gpsd binds it
# beside the holder (both allow reuse, the holder never listens). Writes the
# port to FILE; the holder's id goes in pids.
reserve_port() {
  python3 -c 'import signal, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
signal.pause()' >"$1" &
  local holder=$!
  pids+=("$holder")
  until [ -s "$1" ]; do
    kill -0 "$holder" 2>/dev/null || { echo "cannot hold a loopback port"; exit 1; }
    sleep 0.05
  done
}

passed=0 failed=0
replay() {  # replay NAME NMEA_FILE EXPECTED_PATTERN FORBIDDEN_PATTERN [SECONDS_A_SENTENCE]
  local name=$1 nmea=$2 expected=$3 forbidden=$4 pace=${5:-0.02} port app out status=0
  app="$work/$name/app"
  mkdir -p "$app" "$work/$name/work"
  reserve_port "$work/$name/port"
  port=$(cat "$work/$name/port")
  cp "$program" "$app/"
  printf '{"gpsd": {"port": %s}, "interval_enabled": true, "interval_seconds": 1,
           "upload_to_aprs_is": false, "callsign": "N0CALL-9", "symbol": ">",
           "comment": ""}\n' "$port" >"$app/config.json"
  # gpsfake starts its own gpsd on the port and feeds it once a client is
  # there, the log over and over until it is ended.
  gpsfake -q -c "$pace" -P "$port" "$nmea" >"$work/$name/gpsfake.out" 2>&1 &
  local gpsfake_pid=$!
  pids+=("$gpsfake_pid")
  (cd "$work/$name/work" && exec "$app/$(basename "$program")") >"$work/$name/out" 2>&1 &
  local station_pid=$!
  pids+=("$station_pid")
  # The event: four reports printed (or the program gone).
  for _ in $(seq 1200); do
    [ "$(grep -c 'APRS,TCPIP' "$work/$name/out")" -ge 4 ] && break
    kill -0 "$station_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$station_pid" 2>/dev/null || true
  wait "$station_pid" || status=$?
  kill "$gpsfake_pid" 2>/dev/null || true
  wait "$gpsfake_pid" 2>/dev/null || true
  out=$(grep 'APRS,TCPIP' "$work/$name/out" || true)
  if [ "$status" -eq 0 ] && [ "$(grep -c . <<<"$out")" -ge 4 ] &&
     ! grep -Ev "$expected" <<<"$out" | grep -q . && ! grep -Eq "$forbidden" <<<"$out"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name (status $status):"
    cat "$work/$name/out" "$work/$name/gpsfake.out"
    failed=$((failed + 1))
  fi
}

# Poor fixes at 48°51.50'N, then good ones 0.1' further north.
{
  for i in $(seq 0 39); do
    t=$(printf '1200%02d.00' "$i")
    if [ "$i" -lt 20 ]; then lat=4851.5000 hdop=99.9; else lat=4851.6000 hdop=0.9; fi
    # GSA first: gpsd has the cycle's HDOP for each of its TPVs.
    sentence "GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,$hdop,$hdop,1.0"
    sentence "GPGGA,$t,$lat,N,00217.6700,W,1,08,$hdop,100.0,M,47.0,M,,"
    sentence "GPRMC,$t,A,$lat,N,00217.6700,W,19.4,90.0,151226,,,A"
  done
} >"$work/poor.nmea"
replay poor-then-good "$work/poor.nmea" '!4851\.60N/00217\.67W>090/019' '!4851\.50N'

# A moving receiver at a real receiver's pace: each second GGA, GSA and three
# GSV, then RMC, the sentences 0.1 s apart (RMC half a second after GGA, as
# at 4800 baud); and GGA and RMC alone, half a second apart. Every report
# carries the cycle's course and speed, the first one included.
{
  for i in $(seq 0 39); do
    t=$(printf '1200%02d.00' "$i")
    lat=$(printf '4851.%04d' $((5000 + 10 * i)))
    sentence "GPGGA,$t,$lat,N,00217.6700,W,1,08,0.9,100.0,M,47.0,M,,"
    sentence "GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.5,0.9,1.0"
    sentence "GPGSV,3,1,09,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45"
    sentence "GPGSV,3,2,09,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45"
    sentence "GPGSV,3,3,09,09,40,083,46"
    sentence "GPRMC,$t,A,$lat,N,00217.6700,W,19.4,10.0,151226,,,A"
  done
} >"$work/slow.nmea"
replay slow-receiver "$work/slow.nmea" '>010/019/A=' '[NSEW]>(/A=|$)' 0.1
grep -Ev 'GSA|GSV' "$work/slow.nmea" >"$work/pair.nmea"
replay gga-then-rmc "$work/pair.nmea" '>010/019/A=' '[NSEW]>(/A=|$)' 0.5

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
