#!/usr/bin/env bash
# Writes the settings documents (the manual's table, both man pages) from
# the catalogue's rows in src/setting_keys.cpp. ./package.sh runs it; run it
# after changing a row, and commit what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target settings_docs >/dev/null
build/settings_docs write doc/manual.md packaging/linux/stellmark.1 packaging/linux/stellmark.zh_CN.1
