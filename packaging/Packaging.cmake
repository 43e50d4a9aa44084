# What `cmake --install` puts where, and the Debian package that `make package`
# builds from the same tree (cpack -G DEB): the package holds exactly the
# programs that the tests ran against, with no second build.
include(GNUInstallDirs)
# The guide button looks for the guide in <prefix>/share/doc/kestrun.
set(kestrun_docdir "${CMAKE_INSTALL_DATADIR}/doc/kestrun")

set(KESTRUN_PACKAGE_MAINTAINER "Kestrun maintainers <maintainers@kestrun.invalid>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")
# AppStream asks for a reverse-DNS id; the menu entry keeps its short name
# kestrun.desktop, which the program names as its own.
set(KESTRUN_APPSTREAM_ID org.kestrun.kestrun)

# The release date that the man pages, the metainfo and the changelog carry.
# It honours SOURCE_DATE_EPOCH, so a rebuild of the same commit can match.
string(TIMESTAMP KESTRUN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KESTRUN_RELEASE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(kestrun_programs kestrun-reg)
if(KESTRUN_BUILD_QT)
  list(APPEND kestrun_programs kestrun kestrun-sim)
endif()
install(TARGETS ${kestrun_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every symbol is bound when a program starts, so that its relocation table
# can be made read-only at once.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(program IN LISTS kestrun_programs)
    target_link_options(${program} PRIVATE -Wl,-z,now)
  endforeach()
endif()
# The guide that the settings dialog's guide button opens.
install(FILES docs/user-guide.html docs/user-guide.md DESTINATION ${kestrun_docdir})
install(FILES packaging/copyright DESTINATION ${kestrun_docdir})

# The files that name where things are installed (the menu entry's Exec, the
# man pages' FILES) are written at install time, when the prefix is known:
# `cmake --install build --prefix DIR` and the package (prefix /usr) each get
# their own.
set(kestrun_generated
    "docs/man/kestrun-reg.1.in|${CMAKE_INSTALL_MANDIR}/man1|kestrun-reg.1|gzip"
    "packaging/changelog.in|${kestrun_docdir}|changelog|gzip"
    "packaging/doc-base.in|${CMAKE_INSTALL_DATADIR}/doc-base|kestrun|plain")
if(KESTRUN_BUILD_QT)
  list(APPEND kestrun_generated
       "docs/man/kestrun.1.in|${CMAKE_INSTALL_MANDIR}/man1|kestrun.1|gzip"
       "docs/man/kestrun-sim.1.in|${CMAKE_INSTALL_MANDIR}/man1|kestrun-sim.1|gzip"
       "packaging/kestrun.desktop.in|${CMAKE_INSTALL_DATADIR}/applications|kestrun.desktop|plain"
       "packaging/kestrun.metainfo.xml.in|${CMAKE_INSTALL_DATADIR}/metainfo|${KESTRUN_APPSTREAM_ID}.metainfo.xml|plain")
  # The desktop's scalable icon, where freedesktop environments look for it.
  install(FILES res/icons/app.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME kestrun.svg)
endif()
install(CODE "
  set(KESTRUN_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(KESTRUN_STAGE_DIR \"${PROJECT_BINARY_DIR}/packaging/stage\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(KESTRUN_RELEASE_DATE \"${KESTRUN_RELEASE_DATE}\")
  set(KESTRUN_RELEASE_RFC2822 \"${KESTRUN_RELEASE_RFC2822}\")
  set(KESTRUN_PACKAGE_MAINTAINER \"${KESTRUN_PACKAGE_MAINTAINER}\")
  set(KESTRUN_APPSTREAM_ID \"${KESTRUN_APPSTREAM_ID}\")
  set(KESTRUN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(KESTRUN_DOCDIR \"${kestrun_docdir}\")
  set(KESTRUN_GENERATED \"${kestrun_generated}\")
  include(\"${PROJECT_SOURCE_DIR}/packaging/InstallGenerated.cmake\")
")

# The Debian package: kestrun_<version>_<arch>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrun)
set(CPACK_PACKAGE_VENDOR "The Kestrun authors")
set(CPACK_PACKAGE_CONTACT "${KESTRUN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Installs with DESTDIR and the real prefix, so that what is written at
# install time names /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRUN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order entry for one contract through up to three broker consoles")
set(CPACK_PACKAGE_DESCRIPTION "\
Kestrun is an order-entry program for a day trader who trades one futures
contract or one stock through one to three broker consoles (TWS or IB
Gateway), one per linked account. One click sends the same order to every
linked account, and each fill gets a stop and up to three limit targets,
sized from that account's own position.

The package also holds kestrun-sim, a simulated broker console to try the
program without a broker, and kestrun-reg, which inspects and edits the
settings store.")
# dpkg-shlibdeps names the libraries the programs link (Qt 6 base and
# multimedia, SQLite, the C++ runtime). The Qt plugins loaded at run time are
# not linked, so shlibdeps cannot see them. On Debian 12 the xcb platform
# plugin ships in libqt6gui6 and the audio and media backends in
# libqt6multimedia6, both linked; the SVG icon engine ships in libqt6svg6,
# which nothing links, and every icon (the program's own too) is an SVG.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4)")
include(CPack)
