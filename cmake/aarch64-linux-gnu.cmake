# Cross-building for Debian arm64 (64-bit Raspberry Pi OS) with Debian's
# cross compiler.
set(STELLMARK_TRIPLET aarch64-linux-gnu)
set(STELLMARK_PROCESSOR aarch64)
set(STELLMARK_QEMU qemu-aarch64)
set(STELLMARK_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
