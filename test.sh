#!/usr/bin/env bash
# Installs what is missing; builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; cross-builds the Windows exe and smoke-tests it
# under wine; runs each fuzz target briefly; then runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
cmake --preset test
cmake --build --preset test
cmake --preset windows
cmake --build --preset windows
tests/windows/smoke.sh build-windows build-test
tests/fuzz/run.sh 20
ctest --preset test
