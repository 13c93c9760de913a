#!/usr/bin/env bash
# Builds the release program to build/stellmark, puts the example settings
# beside it when there are none yet, and runs it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release
[ -e build/config.json ] || cp config.example.json build/config.json
exec build/stellmark
