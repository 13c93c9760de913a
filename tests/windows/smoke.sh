#!/usr/bin/env bash
# Smoke tests of the Windows build under wine, headless:
#   tests/windows/smoke.sh BUILD_WINDOWS_DIR BUILD_TEST_DIR
# Every wine run is bounded by timeout with a kill; the prefix's wineserver
# is stopped at the end.
set -euo pipefail
exe=$(realpath "$1/stellmark.exe")
testbuild_exe=$(realpath "$1/stellmark_testbuild.exe")
fake=$(realpath "$2/tests/fake_aprs_once")
fake_nominatim=$(realpath "$2/tests/fake_nominatim_once")
silent_resolver=$(realpath "$2/tests/silent_resolver")
network_tests=$(dirname "$(realpath "$0")")/../network
root=$(mktemp -d)
export WINEPREFIX="$root/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Without a language setting the program speaks the Windows display
# language, which wine takes from the locale when its server starts: a
# Chinese Windows, whatever this machine's locale (test 8 tries another).
# The locales are compiled into a folder of the test's own (LOCPATH), so
# that nothing of the machine's changes.
mkdir -p "$root/locales"
localedef -i zh_CN -f UTF-8 "$root/locales/zh_CN.UTF-8"
localedef -i en_GB -f UTF-8 "$root/locales/en_GB.UTF-8"
unset LC_MESSAGES LANG
export LOCPATH="$root/locales"
export LC_ALL=zh_CN.UTF-8
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$root"' EXIT

failures=0
check() {  # check NAME CONDITION-STATUS
  if [ "$2" -eq 0 ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1 (status $status)"
    echo "  stdout: $(head -c 500 "$root/out" 2>/dev/null)"
    echo "  stderr: $(head -c 500 "$root/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}

timeout -k 5 120 wineboot -i >/dev/null 2>&1 || true

# A folder with a Chinese name, and the working directory somewhere else.
app="$root/台站 app"
work="$root/work"
mkdir -p "$app" "$work"
cp "$exe" "$app/stellmark.exe"
packet='N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> 你好'
base='"simulate_track": false, "upload_to_aprs_is": false, "latitude_override": 31.2304,
      "longitude_override": 121.4737, "callsign": "N0CALL", "comment": "你好"'

run() {  # run SECONDS: runs the exe from $work, output in $root/out and $root/err
  (cd "$work" && timeout -k 5 "$1" wine "$app/stellmark.exe" >"$root/out" 2>"$root/err")
}

# 1. One-shot dry run.
printf '{%s, "interval_enabled": false}' "$base" >"$app/config.json"
status=0; run 60 || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$root/out")" = "$packet"$'\r' ]
check "one-shot dry run prints the packet line (CR LF) and exits 0" $?

# 2. Periodic dry run stopped with Ctrl+C (SIGINT to the wine process).
printf '{%s, "interval_enabled": true, "interval_seconds": 1, "log_enabled": true}' "$base" >"$app/config.json"
rm -f "$work/aprs_log.txt" "$root/out" "$root/err"
(cd "$work" && exec timeout -k 5 60 wine "$app/stellmark.exe" >"$root/out" 2>"$root/err") &
runner=$!
# The first packet line shows that start-up, and so the Ctrl+C handler, is done.
for _ in $(seq 250); do grep -q "APRS" "$root/out" 2>/dev/null && break; sleep 0.2; done
sleep 1.5
# timeout passes SIGINT on to the wine process it started, and to nothing else.
kill -INT "$runner" || true
status=0; wait "$runner" || status=$?
[ "$status" -eq 0 ] && [ "$(tail -c 8 "$root/out" | od -An -c | tr -d ' \n')" = '\r\nBye.\r\n' ] &&
  [ "$(tail -n 1 "$work/aprs_log.txt" | tail -c 40)" = "$(printf '收到退出信号，正在优雅退出...\r\n' | tail -c 40)" ]
check "periodic dry run ends on Ctrl+C with Bye., status 0 and the shutdown line (CR LF) in the log" $?

# 3. Upload to a fake APRS-IS server on 127.0.0.1.
"$fake" "$root/received" >"$root/aprs_port" &
server=$!
for _ in $(seq 300); do [ -s "$root/aprs_port" ] && break; sleep 0.1; done
port=$(head -n 1 "$root/aprs_port")
printf '{%s, "interval_enabled": false, "upload_to_aprs_is": true, "server": "127.0.0.1", "tcp_port": %s,
         "passcode": 13579}' "$base" "$port" >"$app/config.json"
status=0; run 60 || status=$?
wait "$server" || true
expected=$(printf 'user N0CALL pass 13579 vers Quorvel-Stellmark 1.0 filter p/N0CALL\r\n%s\r\n' "$packet" | od -An -c)
[ "$status" -eq 0 ] && [ "$(od -An -c "$root/received")" = "$expected" ]
check "upload delivers the exact login and packet bytes" $?

# 4. A settings file saved with a byte-order mark.
printf '\xEF\xBB\xBF{%s, "interval_enabled": false}' "$base" >"$app/config.json"
status=0; run 60 || status=$?
[ "$status" -eq 1 ] && [ ! -s "$root/out" ] && [ -s "$root/err" ]
check "a config.json with a byte-order mark fails with status 1" $?

# 5. An address looked up over HTTP through WinHTTP (the test build asks a
# fake service on 127.0.0.1).
"$fake_nominatim" >"$root/nominatim_port" &
server=$!
for _ in $(seq 300); do [ -s "$root/nominatim_port" ] && break; sleep 0.1; done
port=$(head -n 1 "$root/nominatim_port")
cp "$testbuild_exe" "$app/stellmark.exe"
printf '{"simulate_track": false, "interval_enabled": false, "upload_to_aprs_is": false,
         "address": "上海市人民广场", "callsign": "N0CALL"}' >"$app/config.json"
status=0
(cd "$work" && STELLMARK_TEST_NOMINATIM_URL="http://127.0.0.1:$port/search" timeout -k 5 60 \
   wine "$app/stellmark.exe" >"$root/out" 2>"$root/err") || status=$?
wait "$server" || true
[ "$status" -eq 0 ] && [ "$(cat "$root/out")" = 'N0CALL>APRS,TCPIP*:!3113.82N/12128.42E>'$'\r' ]
check "an address is geocoded through WinHTTP" $?

# 6. Arguments only print: --version, and an unknown argument refused with
# status 2 before the settings (still the geocoding ones above) are read.
cp "$exe" "$app/stellmark.exe"
status=0
(cd "$work" && timeout -k 5 60 wine "$app/stellmark.exe" --version >"$root/out" 2>"$root/err") || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$root/out")" = 'Stellmark 1.0.0'$'\r' ]
check "--version prints the version" $?
status=0
(cd "$work" && timeout -k 5 60 wine "$app/stellmark.exe" foo >"$root/out" 2>"$root/err") || status=$?
[ "$status" -eq 2 ] && [ ! -s "$root/out" ] && grep -q '未知参数：foo' "$root/err"
check "an unknown argument is refused with status 2" $?

# 7. English messages show as they are; --check reads the same settings and
# sends nothing.
printf '{%s, "interval_enabled": false, "debug_mode": true, "language": "en"}' "$base" >"$app/config.json"
status=0; run 60 || status=$?
[ "$status" -eq 0 ] && grep -qxF "[DEBUG] Packet built: $packet"$'\r' "$root/out"
check "language en gives English debug lines, the same packet" $?
status=0
(cd "$work" && timeout -k 5 60 wine "$app/stellmark.exe" --check >"$root/out" 2>"$root/err") || status=$?
[ "$status" -eq 0 ] && grep -qxF "Packet: $packet"$'\r' "$root/out" && [ "$(tail -n 1 "$root/out")" = OK$'\r' ]
check "--check prints what a run would do and OK" $?

# 8. The Windows display language decides when the settings name none
# (wine takes it from the locale when its server starts).
printf '{%s, "interval_enabled": false}' "$base" >"$app/config.json"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
status=0
(cd "$work" && LC_ALL=en_GB.UTF-8 timeout -k 5 120 wine "$app/stellmark.exe" --check \
   >"$root/out" 2>"$root/err") || status=$?
[ "$status" -eq 0 ] && grep -qF "Language: English (from the locale, Windows en-GB;" "$root/out"
check "the Windows display language chooses English when the settings name no language" $?
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
status=0
(cd "$work" && timeout -k 5 120 wine "$app/stellmark.exe" --check >"$root/out" 2>"$root/err") ||
  status=$?
[ "$status" -eq 0 ] && grep -qF "语言：中文（来自区域设置 Windows zh-CN；" "$root/out"
check "and Chinese on a Chinese Windows" $?

# 9. Ctrl+C during a name lookup that never ends, for the gpsd client and
# the upload, each in a network namespace of its own with a resolver that
# answers nothing.
status=0
"$network_tests/stalled_lookup.sh" "$exe" "$silent_resolver" timeout -k 5 120 wine \
  >"$root/lookup" 2>&1 || status=$?
if [ "$status" -eq 77 ]; then
  echo "ok: skipped: no network namespaces for the stalled lookup"
else
  [ "$status" -eq 0 ]
  check "Ctrl+C ends a run whose name lookup never ends ($(grep -c '^status 0' "$root/lookup") of 2)" $?
fi

echo "$((12 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
