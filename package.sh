#!/usr/bin/env bash
# Builds the downloads from this tree:
#   dist/stellmark_1.0.0_amd64.deb    Debian 12 packages with a systemd service,
#   dist/stellmark_1.0.0_arm64.deb    for PCs and servers, 64-bit Raspberry Pi
#   dist/stellmark_1.0.0_armhf.deb    OS, and 32-bit ARMv7 (Pi 2 and later)
#   dist/stellmark-1.0.0-win64.zip    stellmark.exe with a start-up task
# Two runs from the same commit give the same bytes: every time stamp is the
# commit's (SOURCE_DATE_EPOCH). Installs what is missing (as root), like
# run.sh and test.sh. On an ARM host the x86-64 parts (the amd64 package,
# the Windows zip) are left out.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
. scripts/architectures.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${CROSS_PACKAGES[@]}"
[ "$host_arch" = amd64 ] && ensure_packages "${WINDOWS_PACKAGES[@]}"
version=1.0.0
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}

# The settings documents the packages carry, made from the catalogue.
scripts/settings_docs.sh
rm -rf dist
mkdir -p dist
for arch in "${package_archs[@]}"; do
  preset=$(release_preset "$arch")
  # A cross-built package's dependencies are read from the target's library
  # packages, unpacked into the build folder.
  [ "$arch" = "$host_arch" ] ||
    scripts/arm_sysroot.sh "$arch" "$(release_dir "$arch")/sysroot" libc6 libgcc-s1 libstdc++6
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  (cd "$(release_dir "$arch")" && cpack -G DEB -B "$OLDPWD/dist" >/dev/null)
done
rm -rf dist/_CPack_Packages
for deb in dist/*.deb; do scripts/deb_installed_size.sh "$deb"; done

if [ "$host_arch" != amd64 ]; then
  echo "skipped on $host_arch: the Windows zip (its build needs an x86-64 host)"
  ls -l dist
  exit 0
fi
cmake --preset windows >/dev/null
cmake --build --preset windows

# The zip: the program, its settings to edit, the READMEs, the manual and the task; its
# entries in a fixed order with the commit's time.
zip_root="stellmark-$version-win64"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$zip_root"
cp build-windows/stellmark.exe "$stage/$zip_root/"
cp packaging/config.json "$stage/$zip_root/config.json"
cp README.md doc/manual.md packaging/windows/README.txt packaging/windows/stellmark-task.xml \
   packaging/windows/install-task.ps1 \
   packaging/windows/uninstall-task.ps1 packaging/windows/restart-task.ps1 \
   packaging/windows/stellmark-service.ps1 "$stage/$zip_root/"
# Windows text files end their lines with CR LF (Notepad before Windows 10
# shows LF-only files as one line).
for text in "$stage/$zip_root"/*.md "$stage/$zip_root"/*.txt "$stage/$zip_root"/*.json \
            "$stage/$zip_root"/*.ps1 "$stage/$zip_root"/*.xml; do
  sed -i 's/\r*$/\r/' "$text"
done
find "$stage/$zip_root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find "$zip_root" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$OLDPWD/dist/$zip_root.zip")
ls -l dist
