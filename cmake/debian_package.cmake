# The Debian package: dist/stellmark_1.0.0_amd64.deb, made by ./package.sh.
#
# The program keeps its rule (config.json beside the executable) and Debian
# keeps its own (settings in /etc, logs in /var/log):
#   /usr/lib/stellmark/stellmark     the program
#   /usr/lib/stellmark/config.json   -> /etc/stellmark/config.json
#   /usr/bin/stellmark               -> ../lib/stellmark/stellmark (links
#                                       are resolved, so it finds the above)
#   /lib/systemd/system/stellmark.service, stellmark@.service
#   /etc/logrotate.d/stellmark, /usr/share/doc/stellmark/

set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(staging ${CMAKE_BINARY_DIR}/package-staging)
file(MAKE_DIRECTORY ${staging})
file(CREATE_LINK /etc/stellmark/config.json ${staging}/config.json SYMBOLIC)
file(CREATE_LINK ../lib/stellmark/stellmark ${staging}/stellmark SYMBOLIC)
add_custom_command(
  OUTPUT ${staging}/changelog.gz
  COMMAND gzip -9nc ${packaging}/changelog > ${staging}/changelog.gz
  DEPENDS ${packaging}/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${staging}/changelog.gz)
# The manual page in English and in Chinese (man picks it under zh_CN locales).
file(MAKE_DIRECTORY ${staging}/zh_CN)
add_custom_command(
  OUTPUT ${staging}/stellmark.1.gz ${staging}/zh_CN/stellmark.1.gz
  COMMAND gzip -9nc ${packaging}/stellmark.1 > ${staging}/stellmark.1.gz
  COMMAND gzip -9nc ${packaging}/stellmark.zh_CN.1 > ${staging}/zh_CN/stellmark.1.gz
  DEPENDS ${packaging}/stellmark.1 ${packaging}/stellmark.zh_CN.1)
add_custom_target(manual_page ALL DEPENDS ${staging}/stellmark.1.gz ${staging}/zh_CN/stellmark.1.gz)

install(TARGETS stellmark RUNTIME DESTINATION usr/lib/stellmark)
install(FILES ${staging}/config.json DESTINATION usr/lib/stellmark)
install(FILES ${staging}/stellmark DESTINATION usr/bin)
# The service's settings: a fixed station every 30 minutes, uploading off
# until the operator has edited them and `stellmark --check` passes. The
# geocoding cache lives in the state folder the units own (StateDirectory=);
# the Windows zip keeps it beside the program.
file(READ ${PROJECT_SOURCE_DIR}/packaging/config.json packaged_settings)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/config.json)
string(REPLACE "\"geocode_cache\": \"geocode_cache.json\""
       "\"geocode_cache\": \"/var/lib/stellmark/geocode_cache.json\""
       packaged_settings "${packaged_settings}")
file(MAKE_DIRECTORY ${staging}/etc)
file(WRITE ${staging}/etc/config.json "${packaged_settings}")
install(FILES ${staging}/etc/config.json DESTINATION etc/stellmark
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
install(FILES ${packaging}/stellmark.service ${packaging}/stellmark@.service
        DESTINATION lib/systemd/system)
install(FILES ${packaging}/logrotate DESTINATION etc/logrotate.d RENAME stellmark)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/manual.md
              ${packaging}/copyright ${staging}/changelog.gz
        DESTINATION usr/share/doc/stellmark)
install(FILES ${PROJECT_SOURCE_DIR}/config.example.json
        DESTINATION usr/share/doc/stellmark/examples)
install(FILES ${staging}/stellmark.1.gz DESTINATION usr/share/man/man1)
install(FILES ${staging}/zh_CN/stellmark.1.gz DESTINATION usr/share/man/zh_CN/man1)
install(FILES ${packaging}/lintian/stellmark DESTINATION usr/share/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stellmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Stellmark developers <stellmark-developers@users.noreply.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report an amateur radio station's position to APRS-IS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Stellmark works out a station's position (fixed coordinates, an address
geocoded once through Nominatim, a simulated track, or a GPS receiver through
gpsd), encodes an APRS position report and sends it to an APRS-IS server,
once, periodically or as SmartBeaconing decides. It runs as a supervised
systemd service that a failed report restarts.")
# dpkg-shlibdeps computes what the program links (glibc, libstdc++, libgcc)
# from the libraries' symbols files; libcurl (for geocoding) and OpenSSL's
# libssl3 (for APRS-IS over TLS) are loaded at run time and so must be named
# here, with the certificates both check servers against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libssl3, ca-certificates, adduser")
# A moving station reads its position from gpsd, on this machine or another.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gpsd)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  # Nothing is installed for the target's architecture: its library packages
  # are unpacked whole into the build (scripts/arm_sysroot.sh, which
  # ./package.sh runs), and dpkg-shlibdeps finds the libraries there, each
  # beside its package's symbols file.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STELLMARK_DEB_ARCHITECTURE})
  set(CPACK_STELLMARK_SYSROOT ${CMAKE_BINARY_DIR}/sysroot)
  set(CPACK_STELLMARK_TARGET_PACKAGES libc6 libgcc-s1 libstdc++6)
  foreach(package IN LISTS CPACK_STELLMARK_TARGET_PACKAGES)
    foreach(dir lib usr/lib)
      list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
           ${CPACK_STELLMARK_SYSROOT}/packages/${package}/${dir}/${STELLMARK_TRIPLET})
    endforeach()
  endforeach()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_cross_depends.cmake)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging}/postinst ${packaging}/prerm ${packaging}/postrm ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
