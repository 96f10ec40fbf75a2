# Installation of the tool with its manual page, udev rule and bash
# completion, checks of these shipped files, and the Debian package that CPack
# builds from the same install rules.

include(GNUInstallDirs)

# udev reads lib/udev/rules.d below /usr and /usr/local, whatever libdir a
# multiarch system uses for libraries, so the path is not CMAKE_INSTALL_LIBDIR.
set(VISTALUME_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Directory of udev rules, relative to the install prefix")
set(VISTALUME_BASH_COMPLETION_DIR
    "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" CACHE STRING
    "Directory of bash completions, relative to the install prefix")

install(TARGETS vistalume RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Only Linux has udev.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  install(FILES dist/60-vistalume.rules DESTINATION ${VISTALUME_UDEV_RULES_DIR})
endif()
install(FILES completion/vistalume DESTINATION ${VISTALUME_BASH_COMPLETION_DIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The commented configurations to start from, where the manual says they are.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples FILES_MATCHING PATTERN "*.conf")

# The web page, as web writes it, for a browser to open from the disk. A
# cross build's tool cannot run here to write it.
if(VISTALUME_WEB AND NOT CMAKE_CROSSCOMPILING)
  set(vistalume_page ${PROJECT_BINARY_DIR}/vistalume.html)
  add_custom_command(OUTPUT ${vistalume_page}
    COMMAND vistalume web ${vistalume_page}
    DEPENDS vistalume
    COMMENT "Writing the web page vistalume.html"
    VERBATIM)
  add_custom_target(webpage ALL DEPENDS ${vistalume_page})
  install(FILES ${vistalume_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/vistalume)
endif()

# The version, and where the rule ends up for the hint printed when the
# device may not be opened, in one generated header for the two units that
# use them, so that changing either rebuilds no more.
set(VISTALUME_UDEV_RULE "${CMAKE_INSTALL_PREFIX}/${VISTALUME_UDEV_RULES_DIR}/60-vistalume.rules")
configure_file(${PROJECT_SOURCE_DIR}/src/base/build_info.h.in ${PROJECT_BINARY_DIR}/generated/build_info.h @ONLY)
target_include_directories(vistalume_base PRIVATE ${PROJECT_BINARY_DIR}/generated)
target_include_directories(vistalume_cli PRIVATE ${PROJECT_BINARY_DIR}/generated)

# The manual page is written in scdoc and compressed as Debian's policy asks
# (gzip -9n, so that rebuilds give the same bytes).
find_program(VISTALUME_SCDOC scdoc)
set(vistalume_man_source ${PROJECT_SOURCE_DIR}/doc/vistalume.1.scd)
set(vistalume_man ${PROJECT_BINARY_DIR}/doc/vistalume.1)
if(VISTALUME_SCDOC)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/doc)
  add_custom_command(
    OUTPUT ${vistalume_man} ${vistalume_man}.gz
    COMMAND sh -c [[sed "s/@PROJECT_VERSION@/$1/g" "$2" | "$3" > "$4.tmp" && mv "$4.tmp" "$4" && gzip -9nc "$4" > "$4.gz"]]
            sh ${PROJECT_VERSION} ${vistalume_man_source} ${VISTALUME_SCDOC} ${vistalume_man}
    DEPENDS ${vistalume_man_source}
    COMMENT "Building the manual page vistalume.1"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${vistalume_man} ${vistalume_man}.gz)
  install(FILES ${vistalume_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc not found: the manual page is neither built nor "
                  "installed (Debian: apt-get install scdoc)")
endif()

if(VISTALUME_TESTS)
  # Every shipped example must convert, fit the device and survive the trip
  # image -> text -> image unchanged.
  add_test(NAME examples.round-trip
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-examples ${VISTALUME_RUN})
  set_tests_properties(examples.round-trip PROPERTIES TIMEOUT 120)

  find_program(VISTALUME_MAN man)
  if(VISTALUME_SCDOC AND VISTALUME_MAN)
    # man prints its formatter's warnings but still succeeds: fail on any.
    add_test(NAME manpage.renders-cleanly
             COMMAND sh -c [[out=$(LC_ALL=C.UTF-8 MANWIDTH=80 "$1" --warnings -l "$2" 2>&1 >/dev/null) || exit 1
                             [ -z "$out" ] || { printf '%s\n' "$out"; exit 1; }]]
                     sh ${VISTALUME_MAN} ${vistalume_man})
  endif()
endif()

# Debian package: cpack -G DEB in the build directory.
set(CPACK_PACKAGE_NAME vistalume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configure and update a USB text overlay device for the C64")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "vistalume compiles plain-text screen configurations for the vistalume\n"
    "device, which lays screens of text over a C64's picture, and stores them\n"
    "in the device over USB. It also converts configuration images back to\n"
    "text, shows the screens of a configuration in the terminal or as a PNG\n"
    "picture before they are on the device, installs firmware and fonts\n"
    "through the device's USB bootloader, and converts C64 character sets\n"
    "into the device's font format. A udev rule gives the user at the seat\n"
    "access to the device.")
set(VISTALUME_PACKAGE_CONTACT "vistalume developers <vistalume@localhost>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT ${VISTALUME_PACKAGE_CONTACT})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) derives the dependencies from the binary, among
# them libusb-1.0-0 and libpng16-16 with the versions the build linked
# against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
