# Installation (cmake --install BUILD --prefix P) and the Debian package
# (cpack -G DEB in the build folder):
#
#   P/bin/cardsetup                  the command: starts the program in its message folder
#   P/bin/kxvalue, P/bin/kxsim
#   P/libexec/kx/cardsetup           the program itself
#   P/share/kx/messages/{fr,en}/     the message sets
#   P/share/kx/bin/{hotoff,kxhot}    do-nothing stand-ins, put on PATH by the command
#                                    only when no hotoff or kxhot is found
#   P/share/man/man1/*.1.gz          the manual pages
#   P/share/doc/kx/                  copyright, changelog, README
#   P/lib/systemd/system/kxvalue.service   kxvalue at boot, not enabled; only
#                                    where P is /usr or /usr/local
include(GNUInstallDirs)
find_program(KX_GZIP gzip REQUIRED)

set(KX_STAND_INS_DIR ${CMAKE_INSTALL_DATADIR}/kx/bin)
set(KX_MESSAGES_DIR ${CMAKE_INSTALL_DATADIR}/kx/messages)
set(KX_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kx)

# The command finds the rest from where it is, so that the prefix can be
# chosen at install time.
file(RELATIVE_PATH KX_TO_LIBEXEC /p/${CMAKE_INSTALL_BINDIR} /p/${KX_LIBEXEC_DIR})
file(RELATIVE_PATH KX_TO_MESSAGES /p/${CMAKE_INSTALL_BINDIR} /p/${KX_MESSAGES_DIR})
file(RELATIVE_PATH KX_TO_STAND_INS /p/${CMAKE_INSTALL_BINDIR} /p/${KX_STAND_INS_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/cardsetup.sh.in ${CMAKE_BINARY_DIR}/install/cardsetup @ONLY)

# The manual pages and the changelog, compressed as Debian wants them
# (gzip -n: no name or time in the header, so the same bytes every build).
set(KX_INSTALL_GZ)
foreach(page cardsetup kxvalue kxsim)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/install/man/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/install/man/${page}.1.gz
    COMMAND ${KX_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/install/man/${page}.1
    DEPENDS ${CMAKE_BINARY_DIR}/install/man/${page}.1
    COMMENT "Manual page ${page}.1"
    VERBATIM)
  list(APPEND KX_INSTALL_GZ ${CMAKE_BINARY_DIR}/install/man/${page}.1.gz)
endforeach()
set(KX_MAINTAINER "kx maintainers <maintainers@users.noreply.c-seed-3e06db8b.example>")
set(KX_CHANGELOG_DATE "Sun, 20 Dec 2026 07:00:00 +0000")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/install/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/install/changelog.gz
  COMMAND ${KX_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/install/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/install/changelog
  VERBATIM)
list(APPEND KX_INSTALL_GZ ${CMAKE_BINARY_DIR}/install/changelog.gz)
add_custom_target(kx_install_files ALL DEPENDS ${KX_INSTALL_GZ})

install(TARGETS kxvalue kxsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS cardsetup RUNTIME DESTINATION ${KX_LIBEXEC_DIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/cardsetup DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/messages/ DESTINATION ${KX_MESSAGES_DIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/bin/hotoff ${CMAKE_SOURCE_DIR}/tools/bin/kxhot
        DESTINATION ${KX_STAND_INS_DIR})
install(FILES ${CMAKE_BINARY_DIR}/install/man/cardsetup.1.gz ${CMAKE_BINARY_DIR}/install/man/kxvalue.1.gz
              ${CMAKE_BINARY_DIR}/install/man/kxsim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The systemd unit that runs kxvalue at boot names the installed kxvalue,
# so it is made at install time, when the prefix is known (cpack installs
# with DESTDIR, so that the prefix is the package's /usr). It is installed
# only under the two prefixes whose lib/systemd/system systemd reads, /usr
# and /usr/local: elsewhere (~/.local, /opt/kx) systemd would never see it,
# and a unit that root runs must not name a program that a user may change.
install(
  CODE "set(KX_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?\$\")
          configure_file(\"${CMAKE_CURRENT_LIST_DIR}/kxvalue.service.in\" \"${CMAKE_BINARY_DIR}/install/kxvalue.service\" @ONLY)
          file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
               FILES \"${CMAKE_BINARY_DIR}/install/kxvalue.service\")
        else()
          message(STATUS \"Not installed: lib/systemd/system/kxvalue.service (systemd reads system units under /usr and /usr/local only, not under \${CMAKE_INSTALL_PREFIX})\")
        endif()")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/install/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup program for a PC speed-control card, with a simulated PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "cardsetup is the full-screen setup program (80x25 colour text in a\n"
    "terminal) of a speed-control adapter card at I/O port 0x200: the card's\n"
    "status, a joystick test with live plots, the speed level with a speed\n"
    "probe, and a hot-key pair. kxvalue sets the card to the saved level, for\n"
    "instance at boot. Both run on a simulated PC by default, which kxsim shows\n"
    "and changes, or on the machine's own I/O ports.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# The licence, MIT (Debian's name for it: Expat), is in the package's
# copyright file (cmake/copyright) and here for CPack.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened at run time for game controllers only, so a server does not
# need it (nor the desktop libraries that it pulls in): suggested only.
if(KX_GAMEPADS)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# The maintainer scripts look after the unit: kept disabled on installation,
# stopped on removal, its links and /var/lib/kx gone on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
                                       ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
