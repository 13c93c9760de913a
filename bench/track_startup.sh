#!/usr/bin/env bash
# Start-up time and peak memory of a one-shot simulated-track dry run, for a
# short and a very long track. The points are computed when pulled, so both
# should start at once and use the same few megabytes.
#
#   bench/track_startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" time
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
runs=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/stellmark "$work/stellmark"

printf '%-14s %18s %16s\n' track_steps "median wall (ms)" "peak RSS (KiB)"
for steps in 10 1000000000; do
  cat >"$work/config.json" <<JSON
{"simulate_track": true, "interval_enabled": false, "upload_to_aprs_is": false,
 "latitude_override": 31.2304, "longitude_override": 121.4737,
 "callsign": "N0CALL", "track_steps": $steps}
JSON
  times=() peak=0
  for _ in $(seq "$runs"); do
    begin=$EPOCHREALTIME
    rss=$( { /usr/bin/time -f '%M' "$work/stellmark" >/dev/null; } 2>&1 )
    end=$EPOCHREALTIME
    times+=("$(awk -v b="$begin" -v e="$end" 'BEGIN {printf "%.1f", (e - b) * 1000}')")
    (( rss > peak )) && peak=$rss
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-14s %18s %16s\n' "$steps" "$median" "$peak"
done
