# Sourced by package.sh, test.sh and tests/package/check.sh: which Debian
# architectures this host builds packages for, and how.
host_arch=$(dpkg --print-architecture)
case "$host_arch" in
  amd64) package_archs=(amd64 arm64 armhf) ;;
  arm64) package_archs=(arm64 armhf) ;;
  armhf) package_archs=(armhf) ;;
  *) package_archs=("$host_arch") ;;
esac
# The cross compilers for every packaged architecture but the host's own,
# qemu-user to run what they build, and GoogleTest's sources to build for them.
CROSS_PACKAGES=()
for arch in "${package_archs[@]}"; do
  case "$arch" in
    "$host_arch") ;;
    arm64) CROSS_PACKAGES+=(g++-aarch64-linux-gnu qemu-user googletest) ;;
    armhf) CROSS_PACKAGES+=(g++-arm-linux-gnueabihf qemu-user googletest) ;;
  esac
done
release_preset() { [ "$1" = "$host_arch" ] && echo release || echo "release-$1"; }
release_dir() { [ "$1" = "$host_arch" ] && echo build || echo "build-$1"; }
# How to run a program of |arch| here: nothing for the host's own.
emulator() {  # emulator ARCH
  case "$1" in
    "$host_arch") ;;
    arm64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    armhf) echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
  esac
}
