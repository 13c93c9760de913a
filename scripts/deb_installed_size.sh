#!/usr/bin/env bash
# Sets a Debian package's Installed-Size from its files alone and packs it
# again:  scripts/deb_installed_size.sh DEB
# cpack takes the figure from the staging folder, where a directory's size is
# whatever the file system reports for it (it differs between file systems
# and with a folder's history), so one commit gave different bytes in
# different folders. Counted here as dpkg-gencontrol counts: each file and
# link its size in KiB rounded up, each directory (the top one too) 1.
# dpkg-deb packs the tree again with the time stamps clamped to
# SOURCE_DATE_EPOCH and its entries in name order.
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$deb" "$work/root"
size=$(cd "$work/root" && find . -path ./DEBIAN -prune -o -type d -printf 'd\n' -o -printf '%s\n' |
  awk '$1 == "d" { total += 1; next } { total += int(($1 + 1023) / 1024) } END { print total }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/root/DEBIAN/control"
grep -qx "Installed-Size: $size" "$work/root/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip -b "$work/root" "$deb" >/dev/null
