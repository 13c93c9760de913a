#!/usr/bin/env bash
# Builds the two downloads from this tree:
#   dist/stellmark_1.0.0_amd64.deb    Debian 12 package with a systemd service
#   dist/stellmark-1.0.0-win64.zip    stellmark.exe with a start-up task
# Installs what is missing (as root), like run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
version=1.0.0

cmake --preset release
cmake --build --preset release
cmake --preset windows
cmake --build --preset windows

rm -rf dist
mkdir -p dist
(cd build && cpack -G DEB -B "$PWD/../dist")
rm -rf dist/_CPack_Packages

# The zip: the program, its settings to edit, the README and the task.
zip_root="stellmark-$version-win64"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$zip_root"
cp build-windows/stellmark.exe "$stage/$zip_root/"
cp config.example.json "$stage/$zip_root/config.json"
cp README.md packaging/windows/stellmark-task.xml packaging/windows/install-task.ps1 \
   packaging/windows/stellmark-service.ps1 "$stage/$zip_root/"
(cd "$stage" && zip -q -X -r "$OLDPWD/dist/$zip_root.zip" "$zip_root")
ls -l dist
