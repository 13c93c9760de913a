#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a while, two at a time,
# starting from the seed corpus and whatever earlier runs here found.
#
#   tests/fuzz/run.sh [seconds per target]      (default 20; 3600 for an hour)
#
# A finding is left as build-fuzz/artifacts/crash-… and fails the run; turn it
# into a regression case by copying it into tests/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build-fuzz/artifacts

run_target() {  # run_target TARGET [FURTHER SEED FOLDERS]
  local target=$1 corpus=build-fuzz/corpus/$1
  shift
  mkdir -p "$corpus"
  if ./build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/artifacts/"$target"- "$corpus" tests/fuzz/corpus/"$target" "$@" \
      >build-fuzz/"$target".log 2>&1; then
    echo "fuzz_$target: $(grep -o 'number_of_executed_units: [0-9]*' build-fuzz/"$target".log | tail -1 | cut -d' ' -f2) runs in ${seconds} s, no finding"
  else
    echo "fuzz_$target: FINDING, see build-fuzz/$target.log"
    tail -30 build-fuzz/"$target".log
    return 1
  fi
}

status=0
run_target settings & a=$!
run_target nominatim_response & b=$!
wait $a || status=1
wait $b || status=1
run_target server_reply & a=$!
run_target coordinates & b=$!
wait $a || status=1
wait $b || status=1
run_target number & a=$!
run_target gpsd & b=$!
wait $a || status=1
wait $b || status=1
# The check's promise starts from its own seeds and the settings reader's.
run_target check_run tests/fuzz/corpus/settings || status=1
exit $status
