# Run by cpack for a cross-built package, before dpkg-shlibdeps computes its
# dependencies: dpkg-shlibdeps takes the architecture from DEB_HOST_ARCH (it
# then reads the program with that architecture's objdump), and the target's
# libraries with their symbols files from the packages that
# scripts/arm_sysroot.sh keeps whole under the build's sysroot/packages/.
set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
foreach(package IN LISTS CPACK_STELLMARK_TARGET_PACKAGES)
  if(NOT EXISTS ${CPACK_STELLMARK_SYSROOT}/packages/${package}/DEBIAN/symbols)
    message(FATAL_ERROR "${CPACK_STELLMARK_SYSROOT}/packages/${package} is missing: run "
                        "scripts/arm_sysroot.sh ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} "
                        "${CPACK_STELLMARK_SYSROOT} ${CPACK_STELLMARK_TARGET_PACKAGES} first "
                        "(./package.sh does)")
  endif()
endforeach()
