#!/usr/bin/env bash
# Installs what is missing; builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test in parallel (the fast answer
# first); then cross-builds the Windows exe and smoke-tests it under wine,
# builds the Debian package and the Windows zip (./package.sh) and checks
# them, and runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
  "${PACKAGE_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}"
cmake --preset test
cmake --build --preset test
ctest --preset test
cmake --preset windows
cmake --build --preset windows
tests/windows/smoke.sh build-windows build-test
./package.sh
tests/package/check.sh dist build-windows
tests/fuzz/run.sh 20
