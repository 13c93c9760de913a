#!/usr/bin/env bash
# The server check over TLS, case by case, from scripted servers:
#   tests/tls/cases.sh PROGRAM [WINDOWS_EXE]
# Each case is a server on loopback (servers.py, certificates from
# make_certs.sh) in a network and mount namespace of this test's own, where
# aprs.stellmark.test is 127.0.0.1. The station uploads once by passcode
# and must end with the case's status and words; for every case it refuses,
# the server must have received nothing once the handshake was done (no
# login line, no passcode). Given the Windows exe, the same table runs it
# under wine and must give the same verdicts. Exits 77 (skipped) where
# namespaces or wine are not to be had, saying which.
set -euo pipefail
program=$(realpath "$1")
windows=${2:+$(realpath "$2")}
here=$(dirname "$(realpath "$0")")
unshare --net --mount true 2>/dev/null || { echo "skipped: no network namespaces here"; exit 77; }
[ -z "$windows" ] || command -v wine >/dev/null 2>&1 || { echo "skipped: wine is not installed"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
"$here/make_certs.sh" "$work/certs"
mkdir -p "$work/app" "$work/logs"
cp "$program" "$work/app/stellmark"
[ -z "$windows" ] || cp "$windows" "$work/app/stellmark.exe"
printf '127.0.0.1 localhost\n::1 localhost\n127.0.0.1 aprs.stellmark.test\n' >"$work/hosts"

unshare --net --mount bash -s "$work" "$here" "$windows" <<'INSIDE'
set -euo pipefail
work=$1 here=$2 windows=$3
mount --bind "$work/hosts" /etc/hosts
ip link set lo up
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
server_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$windows" ] || wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# name | server's certificates (servers.py's CASE) | kind | host | status | words
# (A case's server is on a port of its own: 20000 + its row.)
table=$(cat <<'TABLE'
a valid chain|good|tls|aprs.stellmark.test|0|
a valid chain, by address|good|tls|127.0.0.1|0|
a valid chain, by IPv6 address|good|tls|[::1]|0|
a valid chain through an intermediate|via-intermediate|tls|aprs.stellmark.test|0|
self-signed|self-signed|tls|aprs.stellmark.test|1|comes from an unknown issuer (
another root|other-root|tls|aprs.stellmark.test|1|comes from an unknown issuer (
a forged root with the CA's name and serial|forged-root|tls|aprs.stellmark.test|1|comes from an unknown issuer (
another name|other-name|tls|aprs.stellmark.test|1|is for aprs.example.org, not for aprs.stellmark.test
a wrong SAN with the right CN|wrong-san|tls|aprs.stellmark.test|1|is for other.stellmark.test, not for aprs.stellmark.test
a partial wildcard|partial-wildcard|tls|aprs.stellmark.test|1|is for a*.stellmark.test, not for aprs.stellmark.test
an address read another way|decimal-address|tls|127.0.0.010|1|is for 127.0.0.10, not for 127.0.0.010
client authentication only|client-only|tls|aprs.stellmark.test|1|is not made for a server
an intermediate that is not a CA|via-not-a-ca|tls|aprs.stellmark.test|1|may not issue certificates
a leaf signed by a leaf|leaf-by-leaf|tls|aprs.stellmark.test|1|may not issue certificates
an RSA key of 1024 bits|rsa1024|tls|aprs.stellmark.test|1|too weak
signed with SHA-1|sha1|tls|aprs.stellmark.test|1|too weak
expired|expired|tls|aprs.stellmark.test|1|expired on 2021-01-01 00:00 UTC (the system clock says 20
not yet valid|early|tls|aprs.stellmark.test|1|is valid only from 2099-01-01 00:00 UTC, and the system clock says 20
TLS 1.0 and 1.1 only|good|tls1.1|aprs.stellmark.test|1|TLS 1.2 or newer
a server that stalls|good|stall|aprs.stellmark.test|1|no answer to the TLS handshake from aprs.stellmark.test:PORT in 10 s
a server that closes in the handshake|good|close|aprs.stellmark.test|1|aprs.stellmark.test:PORT closed the connection during the TLS handshake
a plain-text answer|good|plain|aprs.stellmark.test|1|answered in plain text, not in TLS (# aprsc 2.1.21\u0000\u001b[2J)
control characters in names|control-names|tls|aprs.stellmark.test|1|is for evil\r\n[ERROR] forged line\u001b[2J, not for
TABLE
)
servers=() row=0
while IFS='|' read -r name certs kind host status words; do
  servers+=("$certs-$row:$((20000 + row)):$kind")
  ln -sf "$certs.pem" "$work/certs/$certs-$row.pem"
  ln -sf "$certs.key" "$work/certs/$certs-$row.key"
  row=$((row + 1))
done <<<"$table"
"$here/servers.py" "$work/certs" "$work/logs" "$work/ready" "${servers[@]}" &
server_pid=$!
until [ -e "$work/ready" ]; do kill -0 "$server_pid" || exit 1; sleep 0.05; done

station() {
  if [ -n "$windows" ]; then
    (cd "$work/app" && timeout 120 wine stellmark.exe "$@")
  else
    (cd "$work/app" && timeout 120 ./stellmark "$@")
  fi
}
passed=0 failed=0 row=0
while IFS='|' read -r name certs kind host status words; do
  port=$((20000 + row))
  words=${words//PORT/$port}
  cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 48.8584,
 "longitude_override": 2.2945, "callsign": "N0TEST-9", "passcode": "15043", "server": "$host",
 "tcp_port": $port, "comment": "TLS case", "language": "en", "max_retry": 1,
 "aprs_is_tls": {"ca_file": "$work/certs/ca.pem"}}
JSON
  got=0
  station </dev/null >"$work/out" 2>&1 || got=$?
  tr -d '\r' <"$work/out" >"$work/out.lf"
  received=$(cat "$work/logs/$certs-$row" 2>/dev/null || true)
  problem=
  [ "$got" -eq "$status" ] || problem="status $got, wanted $status"
  [ -z "$words" ] || grep -qF -- "$words" "$work/out.lf" || problem="${problem:+$problem; }no \"$words\""
  if [ "$status" -ne 0 ] && [ -n "$received" ]; then
    problem="${problem:+$problem; }the server received: $(printf %q "$received")"
  fi
  if [ "$status" -eq 0 ] && [[ "$received" != *"user N0TEST-9 pass 15043"* ]]; then
    problem="${problem:+$problem; }no login reached the server"
  fi
  if [ -z "$problem" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name ($problem):"; cat -v "$work/out.lf"
    failed=$((failed + 1))
  fi
  row=$((row + 1))
done <<<"$table"

# The station's own files are read before it connects: one that cannot
# serve ends the run, in words that say what to do, without a connection
# to the server (row 0's).
: >"$work/certs/empty.p12"
printf 'not a certificate file\n' >"$work/certs/junk.p12"
openssl x509 -in "$work/certs/ca.pem" -outform der -out "$work/certs/ca.der"
# name | aprs_is_tls | words
files=$(cat <<FILES
an empty certificate file|{"certificate": "$work/certs/empty.p12", "password": "x"}|Setting aprs_is_tls.certificate: cannot read $work/certs/empty.p12: the file is empty
a file that is not a .p12|{"certificate": "$work/certs/junk.p12", "password": "x"}|Setting aprs_is_tls.certificate: cannot read $work/certs/junk.p12: not a PKCS#12 (.p12) file: give the .p12 file TQSL exports, or a PEM certificate
a CA file in DER form|{"ca_file": "$work/certs/ca.der"}|Setting aprs_is_tls.ca_file: $work/certs/ca.der holds a certificate in DER (binary) form, not PEM: convert it with openssl x509 -inform der -in $work/certs/ca.der -out $work/certs/ca.der.pem
a certificate that is not there|{"certificate": "$work/certs/none.p12", "password": "x"}|Setting aprs_is_tls.certificate: cannot read $work/certs/none.p12: No such file or directory
a folder as the CA file|{"ca_file": "$work/certs"}|Setting aprs_is_tls.ca_file: cannot read $work/certs: it is a folder: name the file in it
a key that is not the certificate's|{"ca_file": "$work/certs/ca.pem", "certificate": "$work/certs/good.pem", "key": "$work/certs/other-root.key"}|Setting aprs_is_tls.key: the key in $work/certs/other-root.key does not belong to the certificate $work/certs/good.pem
FILES
)
while IFS='|' read -r name tls words; do
  cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 48.8584,
 "longitude_override": 2.2945, "callsign": "N0TEST-9", "passcode": "15043",
 "server": "aprs.stellmark.test", "tcp_port": 20000, "language": "en", "aprs_is_tls": $tls}
JSON
  rm -f "$work/logs/good-0.connections"
  got=0
  station </dev/null >"$work/out" 2>&1 || got=$?
  tr -d '\r' <"$work/out" >"$work/out.lf"
  problem=
  [ "$got" -eq 1 ] || problem="status $got, wanted 1"
  grep -qF -- "$words" "$work/out.lf" || problem="${problem:+$problem; }no \"$words\""
  [ ! -e "$work/logs/good-0.connections" ] || problem="${problem:+$problem; }it connected"
  if [ -z "$problem" ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name ($problem):"; cat -v "$work/out.lf"
    failed=$((failed + 1))
  fi
done <<<"$files"

# A server that asks for a renegotiation once the packet is in (openssl
# s_server's "R", TLS 1.2): the station refuses it, so that the server sees
# one ClientHello only.
waits_for() {  # waits_for TEXT FILE PID: until TEXT is in FILE, while PID lives
  until grep -qF -- "$1" "$2"; do kill -0 "$3" 2>/dev/null || return 1; sleep 0.05; done
}
mkfifo "$work/commands"
openssl s_server -state -tls1_2 -accept 127.0.0.1:20400 -cert "$work/certs/good.pem" \
  -key "$work/certs/good.key" <"$work/commands" >"$work/renegotiation" 2>&1 &
renegotiating=$!
exec 3>"$work/commands"
cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 48.8584,
 "longitude_override": 2.2945, "callsign": "N0TEST-9", "passcode": "15043", "server": "127.0.0.1",
 "tcp_port": 20400, "language": "en", "aprs_is_tls": {"ca_file": "$work/certs/ca.pem"}}
JSON
problem=
if waits_for ACCEPT "$work/renegotiation" "$renegotiating"; then
  station </dev/null >"$work/out" 2>&1 &
  client=$!
  if waits_for "user N0TEST-9 pass 15043" "$work/renegotiation" "$client"; then
    printf '# logresp N0TEST-9 verified, server T2TEST\r\n' >&3
    if waits_for "N0TEST-9>APRS,TCPIP*:" "$work/renegotiation" "$client"; then
      echo R >&3
      waits_for "write hello request" "$work/renegotiation" "$renegotiating" ||
        problem="the server asked for no renegotiation"
    else
      problem="no packet reached the server"
    fi
  else
    problem="no login reached the server"
  fi
  got=0
  wait "$client" || got=$?
  [ "$got" -eq 0 ] || problem="${problem:+$problem; }status $got, wanted 0"
  hellos=$(grep -c "read client hello" "$work/renegotiation" || true)
  [ "$hellos" -eq 1 ] || problem="${problem:+$problem; }$hellos ClientHellos: it renegotiated"
else
  problem="openssl s_server did not start"
fi
exec 3>&-
kill "$renegotiating" 2>/dev/null || true
if [ -z "$problem" ]; then
  passed=$((passed + 1))
else
  echo "FAILED: a renegotiation asked for ($problem):"; cat -v "$work/out" "$work/renegotiation"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
INSIDE
echo "TLS: every server case gives its verdict"
