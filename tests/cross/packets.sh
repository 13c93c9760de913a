#!/usr/bin/env bash
# Compares the dry-run packet lines of a cross-built program, run under its
# emulator, with the native program's, byte for byte, over a table of
# positions that exercise the coordinate arithmetic (ties, carries, signs,
# out-of-range values) and the extensions:
#   tests/cross/packets.sh NATIVE_PROGRAM CROSS_PROGRAM "EMULATOR WORDS"
# Ends with "N passed, N failed".
set -uo pipefail
native=$(realpath "$1")
cross=$(realpath "$2")
read -r -a emulator <<<"$3"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/native" "$root/cross"
cp "$native" "$root/native/stellmark"
cp "$cross" "$root/cross/stellmark"

positions=(
  "31.2304 121.4737" "-22.9068 -43.1729" "10.09375 7.5" "10.03125 -7.5" "10.49999 0.0000001"
  "45.99999 -0.000001" "89.999999 179.999999" "-0.0 -0.0" "0 0" "91.5 181.25" "123.5 1234.5"
  "48.8584 -2.2945" "-89.99 -179.99" "1e-300 -1e-300" "\"31.2304\" \"121.4737\""
)
extras=('' '"comment": "你好 APRS"' '"position_ambiguity": 2' '"symbol_table": "\\", "symbol": "-"')

passed=0
failed=0
for position in "${positions[@]}"; do
  read -r latitude longitude <<<"$position"
  for extra in "${extras[@]}"; do
    settings="{\"simulate_track\": false, \"interval_enabled\": false, \"upload_to_aprs_is\": false,
      \"callsign\": \"N0CALL-9\", \"latitude_override\": $latitude, \"longitude_override\": $longitude
      ${extra:+, $extra}}"
    echo "$settings" >"$root/native/config.json"
    echo "$settings" >"$root/cross/config.json"
    expected=$(cd "$root" && native/stellmark 2>&1; echo "status $?")
    got=$(cd "$root" && "${emulator[@]}" cross/stellmark 2>&1; echo "status $?")
    if [ "$expected" = "$got" ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAILED: $latitude $longitude $extra"
      echo "  native: $expected"
      echo "  cross:  $got"
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
