# What the Debian cross toolchain files share; each sets STELLMARK_TRIPLET,
# STELLMARK_PROCESSOR, STELLMARK_QEMU and STELLMARK_DEB_ARCHITECTURE first.
# Only the cross toolchain's own libraries are linked; the host's pkg-config
# and libraries stay out. Tests run under qemu-user with the target's
# libraries, unpacked by scripts/arm_sysroot.sh into the build folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${STELLMARK_PROCESSOR})
set(CMAKE_C_COMPILER ${STELLMARK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${STELLMARK_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${STELLMARK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "")
set(CMAKE_CROSSCOMPILING_EMULATOR ${STELLMARK_QEMU} -L ${CMAKE_BINARY_DIR}/sysroot)
