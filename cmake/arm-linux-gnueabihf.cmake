# Cross-building for Debian armhf with Debian's cross compiler. Only the
# cross toolchain's own libraries are linked; the host's pkg-config and
# libraries stay out. Tests run under qemu-user with the toolchain's loader
# and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "")
# The target's libraries the tests need, unpacked by scripts/arm_sysroot.sh.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${CMAKE_BINARY_DIR}/sysroot)
set(STELLMARK_DEB_ARCHITECTURE armhf)
