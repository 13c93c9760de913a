# Run by cpack for a cross-built package: libc6 (>= the newest GLIBC_
# version the program asks for), as dpkg-shlibdeps gives for a program that
# needs nothing but glibc.
execute_process(COMMAND readelf --version-info ${CPACK_STELLMARK_PROGRAM}
                OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9.]+" names "${versions}")
set(newest 0)
foreach(name IN LISTS names)
  string(REPLACE "GLIBC_" "" version "${name}")
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libc6 (>= ${newest})")
