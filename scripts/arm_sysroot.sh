#!/usr/bin/env bash
# Unpacks the target's packages of runtime libraries, and what they need,
# into a sysroot folder of the build, without touching the host:
#   scripts/arm_sysroot.sh ARCH DIR [PACKAGE...]      (ARCH arm64 or armhf)
# By default the packages the tests need under qemu-user. apt runs with
# lists, cache and state of its own under DIR/apt (the host's sources, keys
# and dpkg database are only read); the packages are unpacked with dpkg-deb,
# never installed. The cross toolchain's own libraries (libc, libstdc++)
# come in too, so DIR serves as qemu's -L root alone. Each package asked for
# is also kept whole under DIR/packages/NAME, its control files in DEBIAN/: there
# dpkg-shlibdeps reads the target's symbols files when a cross-built
# package is made.
set -euo pipefail
arch=$1
root=$(realpath -m "$2")
shift 2
# libcurl is loaded by the program for geocoding; everything it needs, the C
# and C++ runtimes of the test programs, and the sanitizers' runtimes.
wanted="${*:-libcurl4 libstdc++6 libgcc-s1 libc6 libasan8 libubsan1}"
[ "$(cat "$root/.complete" 2>/dev/null)" = "$wanted" ] && exit 0
apt_dir="$root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$root/debs"
options=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
         -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
         -o "Dir::State::status=$apt_dir/status" -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)
: >"$apt_dir/status"
apt-get "${options[@]}" update
packages=$(apt-cache "${options[@]}" depends --recurse --no-recommends --no-suggests \
  --no-conflicts --no-breaks --no-replaces --no-enhances --no-pre-depends \
  $wanted | grep -E '^[a-z0-9]' | sort -u)
(cd "$root/debs" && apt-get "${options[@]}" download $packages)
rm -rf "$root/packages" && mkdir "$root/packages"
for deb in "$root"/debs/*.deb; do
  dpkg-deb -x "$deb" "$root"
  name=$(dpkg-deb -f "$deb" Package)
  case " $wanted " in *" $name "*) dpkg-deb -R "$deb" "$root/packages/$name" ;; esac
done
echo "$wanted" >"$root/.complete"
