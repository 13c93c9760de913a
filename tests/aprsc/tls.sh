#!/usr/bin/env bash
# APRS-IS over TLS against a real server:
#   tests/aprsc/tls.sh PROGRAM [WINDOWS_EXE]
# aprsc (../shared/peers/aprsc beside this repository) starts in a network
# namespace of this test's own with a throw-away CA: a plain port, a TLS
# port that logs stations in by client certificate and a TLS port for
# passcode logins; a second aprsc shows a server certificate that has
# expired, a third one not yet valid (a Pi whose clock is not yet set).
# A table of one-shot uploads, each with the status and the words the
# operator sees; the packets that get through arrive on the full feed byte
# for byte as the dry run prints them. Then a confirmation over TLS, and a
# moving station's session (gpsd fed by gpsfake) that keeps reporting
# through a restart of the server. Given the Windows exe, the cases that
# take a .p12 (the client certificate Windows reads) run it under wine
# instead. Exits 77 (skipped) where aprsc, namespaces or wine are not to be
# had, saying which.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
peer=$(realpath -m "$here/../../../shared/peers/aprsc")
[ -x "$peer/start.sh" ] || { echo "skipped: no aprsc peer at $peer (../shared is not here)"; exit 77; }
unshare --net true 2>/dev/null || { echo "skipped: no network namespaces here"; exit 77; }
bin=$("$peer/build.sh" 2>/dev/null) || { echo "skipped: aprsc does not build here (see $peer/README.md)"; exit 77; }
windows=${2:+$(realpath "$2")}
[ -z "$windows" ] || command -v wine >/dev/null 2>&1 || { echo "skipped: wine is not installed"; exit 77; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT
mkdir -p "$work/app"
cp "$program" "$work/app/stellmark"
[ -z "$windows" ] || cp "$windows" "$work/app/stellmark.exe"
"$peer/make-certs.sh" "$work/certs" >/dev/null
# As older exports write a .p12 (TQSL's among them): RC2 and 3DES, which
# OpenSSL 3 keeps in its legacy provider.
(cd "$work/certs" && openssl pkcs12 -export -legacy -passout pass:test -name N0TEST \
   -inkey client-N0TEST.key -in client-N0TEST.pem -certfile ca.pem -out client-legacy.p12)
# As TQSL exports a .p12: the chain with the station's certificate, its CA
# certificates listed first; a file of certificates alone, without the key;
# a password that is not ASCII.
(cd "$work/certs" &&
 cat ca.pem inter.pem >inter-and-root.pem &&
 openssl pkcs12 -export -passout pass:test -name N0TEST -inkey client-inter.key \
   -in client-inter.pem -certfile inter-and-root.pem -out client-inter-chain.p12 &&
 openssl pkcs12 -export -nokeys -passout pass:test -in client-N0TEST.pem -out client-nokey.p12 &&
 openssl pkcs12 -export -passout 'pass:pässwörd' -inkey client-N0TEST.key -in client-N0TEST.pem \
   -certfile ca.pem -out client-utf8.p12)
chmod -R a+rX "$work/certs"

unshare --net bash -s "$work" "$peer" "$bin" "$windows" "$here" <<'INSIDE'
set -euo pipefail
work=$1 peer=$2 bin=$3 windows=$4 here=$5
# The station: the program, or the Windows exe under wine (a prefix of its
# own; Unix paths reach the files through wine's Z: drive).
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
station() {  # from the program's folder, or from FROM where it is given
  if [ -n "$windows" ]; then
    (cd "${FROM:-$work/app}" && timeout 120 wine "$work/app/stellmark.exe" "$@")
  else
    (cd "${FROM:-$work/app}" && timeout 120 "$work/app/stellmark" "$@")
  fi
}
ip link set lo up
export APRSC_BIN=$bin
certs=$work/certs

# Server certificates out of their dates, from the same CA.
server_dated() {  # server_dated DIR START END
  mkdir -p "$1"
  cp "$certs"/*.pem "$certs"/*.key "$1"/
  (cd "$certs" &&
   openssl req -config openssl-ca.cnf -new -newkey rsa:2048 -nodes \
     -subj "/O=aprsc TLS test/CN=localhost" -keyout "$1/server.key" -out "$1/server.csr" &&
   openssl ca -config openssl-ca.cnf -name root_ca -batch -notext -extensions v3_server \
     -startdate "$2" -enddate "$3" -in "$1/server.csr" -out "$1/server.pem") >/dev/null 2>&1
  chmod -R a+rX "$1"
}
server_dated "$work/expired" 20200101000000Z 20210101000000Z
server_dated "$work/early" 20990101000000Z 21000101000000Z
# A station's certificate not yet valid (a clock years behind shows the same).
(cd "$certs" &&
 openssl req -config openssl-ca.cnf -new -newkey rsa:2048 -nodes -subj "/callSign=N0TEST/CN=N0TEST" \
   -keyout client-early.key -out client-early.csr &&
 openssl ca -config openssl-ca.cnf -name root_ca -batch -notext -extensions v3_client \
   -startdate 20990101000000Z -enddate 21000101000000Z -in client-early.csr \
   -out client-early.pem) >/dev/null 2>&1

readers=() gpsfake_pid= station_pid=
cleanup() {
  for pid in "${readers[@]}" $gpsfake_pid $station_pid; do kill "$pid" 2>/dev/null || true; done
  for run in main expired early; do "$peer/stop.sh" "$work/run-$run"; done
  [ -z "$windows" ] || wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 143' TERM INT

start() {  # start NAME CERTDIR CLIENT FEED HTTP TLS TLSPASS
  mkdir -p "$work/run-$1"
  APRSC_TLS_DIR=$2 APRSC_CLIENT_PORT=$3 APRSC_FEED_PORT=$4 APRSC_HTTP_PORT=$5 \
    APRSC_TLS_PORT=$6 APRSC_TLS_PASS_PORT=$7 "$peer/start.sh" "$work/run-$1" >/dev/null
}
start main "$certs" 14580 10152 14501 24580 24581
start expired "$work/expired" 14590 10162 14511 24590 24591
start early "$work/early" 14600 10172 14521 24600 24601

# The full feed's reader (read_feed.py), once it has logged in.
read_feed() {  # read_feed FEED_FILE
  rm -f "$1.ready"
  "$here/read_feed.py" "$1.ready" "$1" &
  readers+=($!)
  until [ -e "$1.ready" ]; do kill -0 "${readers[-1]}" || exit 1; sleep 0.05; done
}
read_feed "$work/feed"

settings() {  # settings PORT TLS [EXTRA]
  cat >"$work/app/config.json" <<JSON
{"simulate_track": false, "interval_enabled": false, "latitude_override": 48.8584,
 "longitude_override": 2.2945, "callsign": "N0TEST-9", "passcode": "15043", "server": "${SERVER:-127.0.0.1}",
 $([ "$1" = - ] || echo "\"tcp_port\": $1,") "comment": "Stellmark TLS${COMMENT:-}", "language": "en", "max_retry": 1,
 "aprs_is_tls": $2 ${3:-}}
JSON
}
ca="\"ca_file\": \"$certs/ca.pem\""
pem() { echo "{$ca, \"certificate\": \"$certs/client-$1.pem\", \"key\": \"$certs/client-$2.key\"}"; }

# The dry run's line, which every upload that gets through must match.
settings 14580 null ', "upload_to_aprs_is": false'
# (The Windows console's line ends are CR LF.)
station 2>"$work/printed.err" | tr -d '\r' >"$work/printed"

# Each upload that gets through carries a comment of its own (a server
# drops a packet it passed on in the last 30 s as a duplicate): the feed
# must show the dry run's line with that comment.
passed=0 failed=0 sent=0
: >"$work/expected"
# A case marked NATIVE runs only natively.
native() { [ -n "$windows" ] && [ -n "${NATIVE:-}" ]; }
case_() {  # case_ NAME STATUS WORDS PORT TLS [EXTRA]
  local name=$1 want=$2 words=$3 status=0
  native "$5" && return
  COMMENT=" $((sent + 1))" settings "$4" "$5" "${6:-}"
  station >"$work/out" 2>&1 || status=$?
  if [ "$status" -eq "$want" ] && { [ -z "$words" ] || grep -qF -- "$words" "$work/out"; }; then
    passed=$((passed + 1))
    if [ "$want" -eq 0 ]; then
      sent=$((sent + 1))
      sed "s/Stellmark TLS\$/Stellmark TLS $sent/" "$work/printed" >>"$work/expected"
    fi
  else
    echo "FAILED: $name (status $status, wanted $want and \"$words\"):"; cat "$work/out"
    failed=$((failed + 1))
  fi
}
uploaded=''
# Every line that tells of an upload says how it went.
debug=', "debug_mode": true'
by_certificate='[DEBUG] Upload done over TLS, by certificate: N0TEST-9>'
by_passcode='[DEBUG] Upload done over TLS: N0TEST-9>'
case_ "by certificate (PEM)" 0 "$by_certificate" 24580 "$(pem N0TEST N0TEST)" "$debug"
case_ "by certificate (.p12, as TQSL exports)" 0 "$by_certificate" 24580 \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\", \"password\": \"test\"}" "$debug"
NATIVE=1 case_ "by certificate (.p12 in the older export's RC2)" 0 "$uploaded" 24580 \
  "{$ca, \"certificate\": \"$certs/client-legacy.p12\", \"password\": \"test\"}"
# (wine's import hands a password that is not ASCII to GnuTLS in another
# form than PKCS#12's, and refuses a .p12 without a key as if its password
# were wrong: these two run natively only.)
NATIVE=1 case_ "by certificate (.p12 whose password is not ASCII)" 0 "$uploaded" 24580 \
  "{$ca, \"certificate\": \"$certs/client-utf8.p12\", \"password\": \"pässwörd\"}"
NATIVE=1 case_ "by certificate (.p12 with its chain, as TQSL exports it)" 0 "$uploaded" 24580 \
  "{$ca, \"certificate\": \"$certs/client-inter-chain.p12\", \"password\": \"test\"}"
NATIVE=1 case_ "a .p12 that holds no key" 1 "$certs/client-nokey.p12 holds no private key" 24580 \
  "{$ca, \"certificate\": \"$certs/client-nokey.p12\", \"password\": \"test\"}"
case_ "by passcode over TLS" 0 "$by_passcode" 24581 "{$ca}" "$debug"
case_ "the default port with TLS" 0 "$uploaded" - "$(pem N0TEST N0TEST)"
# (wine's TLS presents no certificate that an intermediate CA issued: the
# two chain cases run natively only.)
NATIVE=1 case_ "an intermediate CA's certificate with its chain" 0 "$uploaded" 24580 \
  "{$ca, \"certificate\": \"$certs/client-inter-chain.pem\", \"key\": \"$certs/client-inter.key\"}"
case_ "a server from another CA" 1 \
  "comes from an unknown issuer (" \
  24581 "{\"ca_file\": \"$certs/other-ca.pem\"}"
case_ "a server the system's roots do not know" 1 "not among the system's trusted roots" 24581 "{}"
SERVER=127.1 case_ "a name the certificate is not for" 1 \
  "The certificate of 127.1:24581 is for localhost, 127.0.0.1, not for 127.1" 24581 "{$ca}"
case_ "an expired server certificate" 1 "expired on 2021-01-01 00:00 UTC (the system clock says 20" \
  24591 "{$ca}"
case_ "a server certificate not yet valid" 1 "is valid only from 2099-01-01 00:00 UTC, and the system clock says" \
  24601 "{$ca}"
case_ "an expired client certificate" 1 \
  "refused the certificate login: Client certificate not accepted: certificate has expired" \
  24580 "$(pem expired expired)"
case_ "another callsign's certificate" 1 \
  "Certificate callsign does not match login username" 24580 "$(pem K0ABC K0ABC)"
case_ "a certificate on the passcode port" 1 \
  "this port does not take certificate logins; use the server's TLS port for client certificates" \
  24581 "$(pem N0TEST N0TEST)"
case_ "no certificate on the certificate port" 1 \
  "Client certificate authentication failed: Peer did not present a certificate" 24580 "{$ca}"
NATIVE=1 case_ "an intermediate CA's certificate without its chain" 1 \
  "Client certificate not accepted: unable to verify the first certificate" 24580 \
  "$(pem inter inter)"
case_ "a key that is not the certificate's" 1 \
  "the key in $certs/client-K0ABC.key does not belong to the certificate" 24580 "$(pem N0TEST K0ABC)"
case_ "a wrong .p12 password, said once as not retried" 1 \
  "Setting aprs_is_tls.password: the password does not open $certs/client-N0TEST.p12 (not retried: another attempt would fail the same way)" \
  24580 "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\", \"password\": \"nope\"}"
[ "$(grep -c "the password does not open" "$work/out")" -eq 1 ] ||
  { echo "FAILED: the refusal was said more than once:"; cat "$work/out"; failed=$((failed + 1)); }
case_ "plain to a TLS port" 1 "127.0.0.1:24581 closed the connection at the login" 24581 null
case_ "TLS to a plain port" 1 "127.0.0.1:14580 answered in plain text, not in TLS (# aprsc" 14580 "{$ca}"
case_ "a confirmation over TLS" 0 "$uploaded" 24580 \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\", \"password\": \"test\"}" \
  ', "confirm_delivery": "required"'

# The first day, as the manual's TLS section goes: the .p12 TQSL saved,
# beside the settings, its password, no port; --check says OK, and the log
# says the report went over TLS, by certificate.
cp "$certs/client-N0TEST.p12" "$work/app/N0TEST-9.p12"
COMMENT=" $((sent + 1))" settings - "{$ca, \"certificate\": \"N0TEST-9.p12\", \"password\": \"test\"}" \
  ', "log_enabled": true, "log_path": "first-day.log"'
status=0
station --check >"$work/out" 2>&1 || status=$?
if [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/out" | tail -1)" = OK ] &&
   station >"$work/out" 2>&1 &&
   grep -q "Uploaded APRS packet over TLS, by certificate: N0TEST-9>" "$work/app/first-day.log"; then
  passed=$((passed + 1))
  sent=$((sent + 1))
  sed "s/Stellmark TLS\$/Stellmark TLS $sent/" "$work/printed" >>"$work/expected"
else
  echo "FAILED: the first day (check status $status):"; cat "$work/out" "$work/app/first-day.log" 2>/dev/null
  failed=$((failed + 1))
fi

# A relative path is taken from the settings' folder, wherever the
# station is started from (the service and the Windows task start
# elsewhere).
mkdir -p "$work/app/station"
cp "$certs/client-N0TEST.p12" "$work/app/station/N0TEST.p12"
FROM=/ case_ "a relative certificate path, started from another folder" 0 "$by_certificate" 24580 \
  "{$ca, \"certificate\": \"station/N0TEST.p12\", \"password\": \"test\"}" "$debug"

# --check reads the same files offline: what it tells of each.
check_() {  # check_ NAME STATUS WORDS TLS [EXTRA]: WORDS as !WORDS must not be there
  local name=$1 want=$2 words=$3 status=0 found=0
  native "$4" && return
  settings - "$4" "${5:-}"
  station --check >"$work/out" 2>&1 || status=$?
  grep -qF -- "${words#!}" "$work/out" || found=1
  [ "${words:0:1}" != "!" ] || found=$((1 - found))
  if [ "$status" -eq "$want" ] && [ "$found" -eq 0 ]; then
    passed=$((passed + 1))
  else
    echo "FAILED: --check: $name (status $status, wanted $want and \"$words\"):"; cat "$work/out"
    failed=$((failed + 1))
  fi
}
check_ "a .p12 that logs in" 0 \
  "Upload to: 127.0.0.1:24580 over TLS, the server checked against $certs/ca.pem, logged in as N0TEST-9 by certificate valid until 20" \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\", \"password\": \"test\"}"
# A file that holds the chain up to the root's certificate draws no chain warning.
check_ "no chain warning for a .p12 with its chain" 0 "!whose certificate neither the file nor ca_file holds" \
  "{$ca, \"certificate\": \"$certs/client-inter-chain.p12\", \"password\": \"test\"}"
check_ "no chain warning for a PEM with its chain" 0 "!whose certificate neither the file nor ca_file holds" \
  "{$ca, \"certificate\": \"$certs/client-inter-chain.pem\", \"key\": \"$certs/client-inter.key\"}"
check_ "a .p12 with its chain, as TQSL exports it" 0 \
  "Upload to: 127.0.0.1:24580 over TLS, the server checked against $certs/ca.pem, logged in as N0TEST-9 by certificate valid until 20" \
  "{$ca, \"certificate\": \"$certs/client-inter-chain.p12\", \"password\": \"test\"}"
NATIVE=1 check_ "a .p12 that holds no key" 1 \
  "error aprs_is_tls.certificate: $certs/client-nokey.p12 holds no private key" \
  "{$ca, \"certificate\": \"$certs/client-nokey.p12\", \"password\": \"test\"}"
check_ "a key every user can read" 0 \
  "warning aprs_is_tls.key: $certs/client-N0TEST.key holds the private key and every user of this machine can read it" \
  "$(pem N0TEST N0TEST)"
cp "$certs/client-N0TEST.key" "$certs/client-private.key"
chmod 600 "$certs/client-private.key"
check_ "a key only its owner can read" 0 "!every user of this machine can read it" \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.pem\", \"key\": \"$certs/client-private.key\"}"
check_ "a certificate that expires within 30 days" 0 \
  "warning aprs_is_tls.certificate: the certificate expires on 20" "$(pem N0TEST N0TEST)"
check_ "a passcode beside a certificate" 0 \
  "warning passcode: is not sent: the certificate logs the station in" "$(pem N0TEST N0TEST)"
check_ "passcode login over TLS, the system's roots" 0 \
  "over TLS, the server checked against the system's trusted roots, logged in by passcode" "{}"
check_ "a wrong .p12 password" 1 \
  "error aprs_is_tls.password: the password does not open $certs/client-N0TEST.p12" \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\", \"password\": \"nope\"}"
check_ "a .p12 without its password" 1 \
  "error aprs_is_tls.password: is missing: $certs/client-N0TEST.p12 opens only with its password" \
  "{$ca, \"certificate\": \"$certs/client-N0TEST.p12\"}"
check_ "a key that is not the certificate's" 1 \
  "error aprs_is_tls.key: the key in $certs/client-K0ABC.key does not belong to the certificate" \
  "$(pem N0TEST K0ABC)"
check_ "the summary of a certificate that cannot serve" 1 \
  "Upload to: 127.0.0.1:24580 over TLS, the server checked against $certs/ca.pem, by certificate, once the errors above are mended" \
  "$(pem K0ABC K0ABC)"
check_ "another callsign's certificate" 1 \
  "error aprs_is_tls.certificate: the certificate is for K0ABC, but callsign is N0TEST-9" \
  "$(pem K0ABC K0ABC)"
check_ "a certificate's callsign with an SSID" 1 \
  "error aprs_is_tls.certificate: the certificate's callsign N0TEST-9 has an SSID" \
  "$(pem N0TEST-9 N0TEST-9)"
check_ "a certificate without a callsign" 1 "carries no callsign (LoTW's attribute" \
  "$(pem nocall nocall)"
check_ "an expired certificate" 1 \
  "error aprs_is_tls.certificate: the certificate expired on 2021-01-01 00:00 UTC (the system clock says 20" \
  "$(pem expired expired)"
check_ "a certificate not yet valid" 1 \
  "error aprs_is_tls.certificate: the certificate is valid only from 2099-01-01 00:00 UTC (the system clock says 20" \
  "$(pem early early)"
check_ "an intermediate CA's certificate without its chain" 0 \
  "CN=Test Intermediate CA, whose certificate neither the file nor ca_file holds" \
  "$(pem inter inter)"
check_ "an unreadable CA file" 1 "error aprs_is_tls.ca_file: cannot read $certs/none.pem" \
  "{\"ca_file\": \"$certs/none.pem\"}"
check_ "a path with ~" 1 \
  "error aprs_is_tls.certificate: ~/N0TEST.p12: ~ is not expanded by the program: write the full path" \
  "{$ca, \"certificate\": \"~/N0TEST.p12\", \"password\": \"test\"}"
NATIVE=1 check_ "a relative path, from the settings' folder" 1 \
  "error aprs_is_tls.certificate: cannot read $work/app/N0TEST.p12" \
  "{$ca, \"certificate\": \"N0TEST.p12\"}"

# Each upload that got through, on the feed as the dry run printed it.
until [ "$(wc -l <"$work/feed")" -ge "$sent" ]; do kill -0 "${readers[0]}" || exit 1; sleep 0.05; done
sed 's/^\(N0TEST-9>APRS,TCPIP\*\),qAC,T0TEST:/\1:/' "$work/feed" >"$work/passed_on"
if ! cmp -s "$work/expected" "$work/passed_on"; then
  echo "FAILED: the feed: expected:"; cat "$work/expected"; echo "on the feed:"; cat "$work/feed"
  failed=$((failed + 1))
fi

# A moving station's session over TLS, through a restart of the server.
sentence() {  # $BODY*checksum with CR LF
  local body=$1 sum=0 i code
  for ((i = 0; i < ${#body}; i++)); do printf -v code '%d' "'${body:i:1}"; sum=$((sum ^ code)); done
  printf '$%s*%02X\r\n' "$body" "$sum"
}
{
  for i in $(seq 0 59); do
    t=$(printf '1200%02d.00' "$i")
    sentence "GPGGA,$t,4851.5000,N,00217.6700,W,1,08,0.9,100.0,M,47.0,M,,"
    sentence "GPRMC,$t,A,4851.5000,N,00217.6700,W,0.0,0.0,151226,,,A"
  done
} >"$work/parked.nmea"
if [ -n "$windows" ]; then
  echo "the session case runs natively only"
elif command -v gpsfake >/dev/null 2>&1 && [ -x /usr/sbin/gpsd ]; then
  : >"$work/session-feed"
  read_feed "$work/session-feed"
  gpsfake -q -c 0.05 -P 2947 "$work/parked.nmea" >"$work/gpsfake.out" 2>&1 &
  gpsfake_pid=$!
  cat >"$work/app/config.json" <<JSON
{"gpsd": {}, "interval_enabled": true, "interval_seconds": 2, "callsign": "N0TEST-9",
 "log_enabled": true, "log_path": "session.log",
 "server": "127.0.0.1", "language": "en", "comment": "Stellmark session",
 "aprs_is_tls": $(pem N0TEST N0TEST)}
JSON
  (cd "$work/app" && exec ./stellmark) >"$work/session" 2>&1 &
  station_pid=$!
  reports() { grep -c 'Stellmark session' "$work/session-feed" || true; }
  until [ "$(reports)" -ge 1 ]; do kill -0 "$station_pid" || { cat "$work/session"; exit 1; }; sleep 0.1; done
  "$peer/stop.sh" "$work/run-main"
  start main "$certs" 14580 10152 14501 24580 24581
  : >"$work/session-feed"
  read_feed "$work/session-feed"
  until [ "$(reports)" -ge 1 ]; do kill -0 "$station_pid" || { cat "$work/session"; exit 1; }; sleep 0.1; done
  kill -INT "$station_pid"
  status=0
  wait "$station_pid" || status=$?
  station_pid=
  if [ "$status" -eq 0 ] && grep -q 'The APRS-IS session with 127.0.0.1:24580 is back' "$work/app/session.log" &&
     grep -q '^Bye\.' "$work/session"; then
    passed=$((passed + 1))
  else
    echo "FAILED: a session through a restart (status $status):"; cat "$work/session" "$work/app/session.log"
    failed=$((failed + 1))
  fi
  # A certificate the server refuses ends the moving station's run with
  # the server's words: no later attempt would be taken either.
  sed -i "s|client-N0TEST|client-K0ABC|g" "$work/app/config.json"
  status=0
  (cd "$work/app" && exec timeout 60 ./stellmark) >"$work/session" 2>&1 || status=$?
  if [ "$status" -eq 1 ] && grep -q 'Certificate callsign does not match login username' "$work/session"; then
    passed=$((passed + 1))
  else
    echo "FAILED: a refused certificate in a session (status $status):"; cat "$work/session"
    failed=$((failed + 1))
  fi
else
  echo "skipped: the session case (gpsfake or gpsd is not installed)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
INSIDE
echo "APRS-IS over TLS: every case as the operator should see it"
