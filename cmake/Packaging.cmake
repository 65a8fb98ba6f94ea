# Install rules and the Debian package (cpack -G DEB) for Linux desktops.
include(GNUInstallDirs)

set(KVARZA_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(KVARZA_PACKAGE kvarza-ping)

install(TARGETS kvarza-ping kvarza-probe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' notes in .comment are of no use on users' machines; Debian's own packaging
# drops them too.
if(CMAKE_OBJCOPY)
  install(CODE "foreach(program kvarza-ping kvarza-probe)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
endif()
install(FILES ${KVARZA_PACKAGING}/kvarza-ping.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icons are made by packaging/make-icons.py and kept in the tree.
foreach(size 16x16 48x48 256x256)
  install(FILES ${KVARZA_PACKAGING}/icons/${size}/kvarza-ping.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${KVARZA_PACKAGING}/icons/scalable/kvarza-ping.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Named after the package, not the project, as Debian expects.
set(KVARZA_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${KVARZA_PACKAGE})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${KVARZA_PACKAGING}/deb/copyright DESTINATION ${KVARZA_DOCDIR})

# Manual pages and the changelog go out compressed as Debian wants them: gzip -9 without a
# name or time stamp, so that the same sources give the same bytes. Made when configuring,
# so that building only the programs is enough to install and package.
find_program(KVARZA_GZIP gzip REQUIRED)
set(KVARZA_GENERATED ${PROJECT_BINARY_DIR}/packaging)
function(kvarza_gzip source compressed)
  execute_process(COMMAND ${KVARZA_GZIP} -9 -n -c ${source} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
foreach(program kvarza-ping kvarza-probe)
  configure_file(${KVARZA_PACKAGING}/man/${program}.1.in ${KVARZA_GENERATED}/${program}.1 @ONLY)
  kvarza_gzip(${KVARZA_GENERATED}/${program}.1 ${KVARZA_GENERATED}/${program}.1.gz)
  install(FILES ${KVARZA_GENERATED}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${KVARZA_PACKAGING}/deb/changelog ${KVARZA_GENERATED}/changelog COPYONLY)
kvarza_gzip(${KVARZA_GENERATED}/changelog ${KVARZA_GENERATED}/changelog.gz)
install(FILES ${KVARZA_GENERATED}/changelog.gz DESTINATION ${KVARZA_DOCDIR})

# Software centres find the program by this file; its id is the project's reversed domain.
set(KVARZA_APPSTREAM_ID net.kvarza.ping)
configure_file(${KVARZA_PACKAGING}/kvarza-ping.metainfo.xml.in
               ${KVARZA_GENERATED}/${KVARZA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${KVARZA_GENERATED}/${KVARZA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KVARZA_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kvarza")
set(CPACK_PACKAGE_CONTACT "Kvarza Ping team <team@kvarza.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checks how quickly the Kvarza servers answer")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kvarza Ping team <team@kvarza.net>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A window with one button sends an ICMP echo to each of the four Kvarza
connection servers and shows the address that answered and the round-trip
time. kvarza-probe does the same on the command line and prints JSON.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(KVARZA_DPKG dpkg)
if(KVARZA_DPKG)
  execute_process(COMMAND ${KVARZA_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# dpkg-shlibdeps finds the libraries we link; not the Qt platform plugin, which is loaded
# at run time, nor setcap, which postinst runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, qt6-qpa-plugins")
# The window prefers Tahoma, which Wine's fonts provide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KVARZA_PACKAGING}/deb/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
