# Cross-building for Debian armhf (ARMv7: 32-bit Raspberry Pi OS on a Pi 2
# and later) with Debian's cross compiler.
set(STELLMARK_TRIPLET arm-linux-gnueabihf)
set(STELLMARK_PROCESSOR arm)
set(STELLMARK_QEMU qemu-arm)
set(STELLMARK_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
