# What the project ships, made by CPack from the install rules of the front ends:
#   on Linux, one Debian package `tolvex` (packaging/build-deb.sh builds it, packaging/deb.test.sh
#   checks, installs and removes it: ctest label "package");
#   in the Windows cross builds, one zip per width (tolvex-VERSION-windows-x64.zip, -x86.zip) with
#   the programs, README.txt (the Windows readme, packaging/windows-readme.txt.in) and LICENSE.txt
#   (`cmake --build --preset mingw-x64 --target package`; packaging/zip.test.sh checks it).
set(TOLVEX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VENDOR "The Drive Tolvex Utility developers")
set(CPACK_PACKAGE_CONTACT "The Drive Tolvex Utility developers <developers@tolvex.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list physical drives and the identity each reports")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Named for the width as Windows names it (x64, x86), not for the compiler's target (i686).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(width x64)
  else()
    set(width x86)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tolvex-${PROJECT_VERSION}-windows-${width})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The readme of the zip is written for its Windows user (the README of the source tree is the
  # developers'); the project's address, where it has one, goes with the contact.
  set(texts ${CMAKE_BINARY_DIR}/package-texts)
  set(TOLVEX_WIDTH_NAME ${width})
  if(width STREQUAL x64)
    set(TOLVEX_WIDTH_WORDS 64-bit)
  else()
    set(TOLVEX_WIDTH_WORDS 32-bit)
  endif()
  set(TOLVEX_README_HOMEPAGE "")
  if(TOLVEX_HOMEPAGE)
    set(TOLVEX_README_HOMEPAGE "\nThe project's address: ${TOLVEX_HOMEPAGE}")
  endif()
  configure_file(${TOLVEX_PACKAGING_DIR}/windows-readme.txt.in ${texts}/windows-readme.txt @ONLY)
  # The texts a Windows user opens with a double click: Notepad and its peers want CRLF.
  foreach(pair "${texts}/windows-readme.txt;README.txt" "${PROJECT_SOURCE_DIR}/LICENSE;LICENSE.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${texts}/${to} "${text}")
    install(FILES ${texts}/${to} DESTINATION .)
  endforeach()
  # The programs sit beside the texts at the top of the archive, where a user unpacks and runs them.
  set(CPACK_PRE_BUILD_SCRIPTS ${TOLVEX_PACKAGING_DIR}/zip-layout.cmake)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(GNUInstallDirs)
  set(CPACK_GENERATOR DEB)
  # Installed under /usr, and written there through DESTDIR: the install rules that name the
  # installed programs by their path (the launcher, the polkit action) then see /usr, not the
  # staging folder.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME tolvex)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # CPack puts the summary above as the first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Drive Tolvex Utility lists the computer's physical drives with their size
and prints what a selected drive says about itself: the capacity from its
geometry, the bus type and identity strings of the storage descriptor, and
the identity the drive returns to ATA IDENTIFY DEVICE (directly and through
SCSI/ATA Translation) and to SCSI INQUIRY. It only reads.
.
The package holds the terminal program tolvex (text or JSON) and the
window tolvex2 with a launcher that asks for administrator rights through
polkit.")
  # The libraries the programs link, as dpkg-shlibdeps finds them; the launcher needs pkexec, and
  # polkitd reads the action that lets the window keep the user's display.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, polkitd")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PRE_BUILD_SCRIPTS ${TOLVEX_PACKAGING_DIR}/deb-layout.cmake)
  # CPack hands its scripts the CPACK_ variables only.
  set(CPACK_TOLVEX_CHANGELOG ${TOLVEX_PACKAGING_DIR}/changelog)
  # The maintainer scripts (packaging/maintainer/): where the package holds the Prometheus
  # inventory's units (frontends/terminal/fleet), a removal stops and disables them and a purge
  # deletes the inventory they wrote. CPack has no debhelper: plain scripts, filled in here.
  get_property(TOLVEX_UNITS GLOBAL PROPERTY TOLVEX_PROMETHEUS_UNITS)
  if(TOLVEX_UNITS)
    list(JOIN TOLVEX_UNITS " " TOLVEX_UNITS)
    set(scripts)
    foreach(script postinst prerm postrm)
      configure_file(${TOLVEX_PACKAGING_DIR}/maintainer/${script}.in ${CMAKE_BINARY_DIR}/package-scripts/${script} @ONLY)
      list(APPEND scripts ${CMAKE_BINARY_DIR}/package-scripts/${script})
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${scripts}")
  endif()

  # The licence in Debian's machine-readable form; it is also the licence file of a plain install.
  install(FILES ${TOLVEX_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  # The documentation the manual pages and the window's link point to, laid out as in the source
  # tree so that the README's links hold: the capture format, the JSON Schema, the fleet guide.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  file(GLOB pages ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${pages} ${PROJECT_SOURCE_DIR}/docs/tolvex.schema.json ${PROJECT_SOURCE_DIR}/docs/window.png
                ${PROJECT_SOURCE_DIR}/docs/windows.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME}/docs)
  if(TOLVEX_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVEX_HOMEPAGE}")
  endif()

  if(TOLVEX_BUILD_TESTS)
    # Builds the package in a tree of its own, checks it, installs it with apt-get, runs the
    # installed programs and removes it again. Only root may install; anyone else skips.
    add_test(NAME deb_package
             COMMAND bash ${TOLVEX_PACKAGING_DIR}/deb.test.sh ${CMAKE_BINARY_DIR}/deb)
    set_tests_properties(deb_package PROPERTIES LABELS package TIMEOUT 900 SKIP_RETURN_CODE 77)
  endif()
endif()

include(CPack)
