#!/usr/bin/env bash
# Installs the pinned decoders of package-lock.json into FOLDER (a build
# folder; nothing goes into the source tree or the system):
#   tests/decoders/install.sh FOLDER
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mkdir -p "$1"
cp "$here/package.json" "$here/package-lock.json" "$here/fap_decode.js" "$1/"
cd "$1"
npm ci --no-audit --no-fund --loglevel=error >/dev/null
