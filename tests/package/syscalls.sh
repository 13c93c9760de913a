#!/usr/bin/env bash
# Runs the program under strace as the service would use it (the settings
# check, a dry run every second stopped as the unit stops it, an upload to a
# fake APRS-IS server, one over TLS through OpenSSL, an address lookup that
# reaches a refusing port through libcurl) and checks that every system call
# it makes lies inside the units' filter: SystemCallFilter=@system-service
# less @privileged and @resources.
#   tests/package/syscalls.sh PROGRAM FAKE_APRS_ONCE
# Prints the calls outside the filter, if any; status 0 when there are none.
set -uo pipefail
program=$(realpath "$1")
fake_aprs=$(realpath "$2")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/app" "$root/work"
cp "$program" "$root/app/stellmark"

expand() {  # expand @GROUP: its system calls, nested groups expanded
  local item
  for item in $(systemd-analyze syscall-filter "$1" | sed -n 's/^    \([^#]\)/\1/p'); do
    if [[ $item == @* ]]; then expand "$item"; else echo "$item"; fi
  done
}
allowed=$(comm -23 <(expand @system-service | sort -u) \
                   <( (expand @privileged; expand @resources) | sort -u))

traced() {  # traced NAME COMMAND...: runs COMMAND under strace into $root/NAME.trace
  local name=$1
  shift
  strace -f -qq -o "$root/$name.trace" "$@"
}
settings() { echo "$1" >"$root/app/config.json"; }
base='"simulate_track": false, "latitude_override": 31.2304, "longitude_override": 121.4737,
      "callsign": "N0CALL", "log_enabled": true'

settings "{$base, \"interval_enabled\": true, \"interval_seconds\": 1, \"upload_to_aprs_is\": false}"
(cd "$root/work" && traced check "$root/app/stellmark" --check >/dev/null)
# The dry run beacons until SIGINT, which comes once its first line is out.
(cd "$root/work" && exec strace -f -qq -o "$root/periodic.trace" "$root/app/stellmark" \
  >"$root/periodic.out") &
runner=$!
for _ in $(seq 600); do [ -s "$root/periodic.out" ] && break; sleep 0.1; done
sleep 1.5  # let one scheduled report go out as well
# strace is the runner itself (exec); the program is its one child.
kill -INT "$(pgrep -P "$runner")"
wait "$runner"
grep -qx 'Bye.' "$root/periodic.out" || { echo "the dry run did not end with Bye."; exit 1; }

"$fake_aprs" "$root/received" >"$root/aprs_port" &
server=$!
for _ in $(seq 300); do [ -s "$root/aprs_port" ] && break; sleep 0.1; done
settings "{$base, \"interval_enabled\": false, \"upload_to_aprs_is\": true, \"server\": \"127.0.0.1\",
           \"tcp_port\": $(head -n 1 "$root/aprs_port"), \"passcode\": 13023}"
(cd "$root/work" && traced upload "$root/app/stellmark" >/dev/null 2>&1)
wait "$server"

# An upload over TLS (OpenSSL loaded, the CA file read, the handshake) to
# a TLS server of this run's own with a certificate for 127.0.0.1.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$root/tls.key" -out "$root/tls.pem" -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1
python3 - "$root/tls.pem" "$root/tls.key" >"$root/tls_port" <<'PY' &
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
listener.settimeout(60)
peer, _ = listener.accept()
with context.wrap_socket(peer, server_side=True) as tls:
    tls.sendall(b"# aprsc 2.1.21\r\n")
    received = b""
    while b"\n" not in received:
        received += tls.recv(1024)
    tls.sendall(b"# logresp N0CALL verified, server T0TEST\r\n")
    while received.count(b"\n") < 2:
        chunk = tls.recv(1024)
        if not chunk:
            break
        received += chunk
PY
server=$!
for _ in $(seq 300); do [ -s "$root/tls_port" ] && break; sleep 0.1; done
settings "{$base, \"interval_enabled\": false, \"upload_to_aprs_is\": true, \"server\": \"127.0.0.1\",
           \"tcp_port\": $(head -n 1 "$root/tls_port"), \"passcode\": 13023,
           \"aprs_is_tls\": {\"ca_file\": \"$root/tls.pem\"}}"
status=0
(cd "$root/work" && traced tls "$root/app/stellmark" >"$root/tls.out" 2>&1) || status=$?
wait "$server"
[ "$status" -eq 0 ] || { echo "the upload over TLS failed:"; cat "$root/tls.out"; exit 1; }

# The public geocoding service's name points at 127.0.0.1 in a mount
# namespace of this run's own; nothing listens on 443 there.
settings '{"simulate_track": false, "interval_enabled": false, "upload_to_aprs_is": false,
           "address": "Paris", "callsign": "N0CALL", "max_retry": 1}'
printf '127.0.0.1 localhost\n127.0.0.1 nominatim.openstreetmap.org\n' >"$root/hosts"
(cd "$root/work" && traced geocode unshare --mount sh -c \
  "mount --bind '$root/hosts' /etc/hosts && exec '$root/app/stellmark'" >/dev/null 2>&1)

used=$(cat "$root"/*.trace | grep -v -e '^[0-9]* *+++' -e '^[0-9]* *---' -e 'resumed>' |
  sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' | sort -u)
# The tracing tools' own calls before the program starts are not the program's.
used=$(comm -23 <(echo "$used") <(printf '%s\n' execve mount unshare | sort))
outside=$(comm -23 <(echo "$used") <(echo "$allowed"))
echo "system calls used: $(echo $used)"
if [ -n "$outside" ]; then
  echo "outside the filter: $(echo $outside)"
  exit 1
fi
