#!/usr/bin/env bash
# Installs what is missing; builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test in parallel (the fast answer
# first); cross-builds the tests for the other Debian architectures (arm64,
# armhf), release and sanitizer builds, and runs them under qemu-user;
# cross-builds the Windows exe and smoke-tests it under wine (beside the
# other architectures' stages, as it waits more than it computes); builds the
# Debian packages and the Windows zip (./package.sh), compares the ARM
# programs' packet lines with the native one's and checks the packages; and
# runs each fuzz target briefly. On an ARM host the x86-64 parts (the Windows
# exe, wine, the amd64 package) are skipped, and said so.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure_packages.sh
. scripts/architectures.sh
packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
          "${PACKAGE_TEST_PACKAGES[@]}" "${CROSS_PACKAGES[@]}")
[ "$host_arch" = amd64 ] && packages+=("${WINDOWS_PACKAGES[@]}")
# What the real APRS-IS server the tests use needs to build, where it is
# beside this repository (../shared/peers/aprsc; its tests skip without it).
[ -d ../shared/peers/aprsc ] && packages+=("${APRSC_PACKAGES[@]}")
ensure_packages "${packages[@]}"
# The FAP parser the tests read packets back with comes from npm, pinned in
# tests/decoders; Node.js from Debian where the machine has none.
command -v npm >/dev/null 2>&1 || ensure_packages nodejs npm

# Each stage's minutes as it ends (doc/testing.md keeps a table of them).
stage_began=$SECONDS
stage() {  # stage NAME
  local took=$((SECONDS - stage_began))
  printf '== stage done: %s in %d min %02d s\n' "$1" $((took / 60)) $((took % 60))
  stage_began=$SECONDS
}
stage "packages"

cmake --preset test
cmake --build --preset test
tests/decoders/install.sh build-test/decoders
# Built once per machine, before the tests that start it.
[ -d ../shared/peers/aprsc ] && ../shared/peers/aprsc/build.sh >/dev/null
stage "native build"
ctest --preset test
stage "native tests"

# The Windows exe, built and tried under wine. Its tests wait mostly on wine
# and on servers, not on the processor: they run beside the other
# architectures' stages, their output kept until those are done.
windows_stage() {
  local began=$SECONDS took
  cmake --preset windows
  cmake --build --preset windows
  tests/windows/smoke.sh build-windows build-test
  # APRS-IS over TLS with the Windows exe under wine, against the real server.
  tests/aprsc/tls.sh build-test/stellmark build-windows/stellmark.exe || [ $? -eq 77 ]
  # The server check's case table with the Windows exe under wine: the same
  # verdicts as the Linux build's.
  tests/tls/cases.sh build-test/stellmark build-windows/stellmark.exe || [ $? -eq 77 ]
  took=$((SECONDS - began))
  printf '== stage done: windows build and wine (beside the others) in %d min %02d s\n' \
    $((took / 60)) $((took % 60))
}
windows_pid=
if [ "$host_arch" = amd64 ]; then
  mkdir -p build-windows
  # In a process group of its own, so that a failure elsewhere ends it
  # and whatever it started, and nothing else.
  set -m
  windows_stage >build-windows/stage.log 2>&1 &
  windows_pid=$!
  set +m
  trap '[ -z "$windows_pid" ] || kill -- "-$windows_pid" 2>/dev/null || true' EXIT
else
  echo "skipped on $host_arch: the Windows exe and its wine smoke tests (x86-64 hosts only)"
fi

# The unit and program tests of each other architecture, under qemu-user,
# with the target's libraries unpacked into the build folder (nothing is
# installed for a foreign architecture, nothing registered with binfmt_misc):
# the release build, which is what the packages ship, then the sanitizer
# build. LeakSanitizer cannot run under qemu-user (it stops the process's
# threads through ptrace), so there the leak check is left to the native run.
for arch in "${package_archs[@]}"; do
  [ "$arch" = "$host_arch" ] && continue
  scripts/arm_sysroot.sh "$arch" "build-test-$arch/sysroot"
  mkdir -p "build-sanitize-$arch"
  ln -sfn "../build-test-$arch/sysroot" "build-sanitize-$arch/sysroot"
  for preset in "test-$arch" "sanitize-$arch"; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    stage "$preset build"
    ctest --preset "$preset"
    stage "$preset tests"
  done
done


if [ -n "$windows_pid" ]; then
  windows_status=0
  wait "$windows_pid" || windows_status=$?
  windows_pid=
  cat build-windows/stage.log
  [ "$windows_status" -eq 0 ] || { echo "the Windows stage failed (status $windows_status)"; exit 1; }
  stage "windows (waited for)"
fi

./package.sh
stage "packages built"
for arch in "${package_archs[@]}"; do
  [ "$arch" = "$host_arch" ] && continue
  tests/cross/packets.sh build/stellmark "build-$arch/stellmark" "$(emulator "$arch")"
done
tests/package/check.sh dist build-windows
stage "packages checked"
tests/fuzz/run.sh 20
stage "fuzzing"
printf '== ./test.sh done in %d min %02d s\n' $((SECONDS / 60)) $((SECONDS % 60))
