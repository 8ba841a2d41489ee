# `cpack -G DEB` in a build directory (or `cmake --workflow --preset package`)
# makes a Debian package of both programs and their manual pages from the
# install rules, under /usr.
set(CPACK_PACKAGE_NAME caseconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the letter case of whole files")
set(CPACK_PACKAGE_DESCRIPTION
  "caseconv converts a file to upper case, to lower case or to Mixedcase (the
first letter of every word upper case); mixcase is the same program fixed to
Mixedcase. Only the 52 ASCII letters change, or with --utf8 every letter of
UTF-8 text whose other case is as long, so a converted file is exactly as
long as its source, and the old file is replaced in one rename. Many files
convert in place in one command (-i). With no file named, a full-screen
picker lists a directory to pick files from, by number, arrow keys or mouse.")
# The project, not a person; lintian wants a mail host that could exist.
set(CC_MAINTAINER "caseconv developers <caseconv@users.noreply.github.com>" CACHE STRING
  "The maintainer named in the Debian package, its changelog and copyright file")
set(CPACK_PACKAGE_CONTACT "${CC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CC_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The dependencies are read off the programs where the Debian tools are
# there to do it; otherwise the C library, the one the programs link
# dynamically.
find_program(CC_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(CC_FILE_PROGRAM file)
if(CC_DPKG_SHLIBDEPS AND CC_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

# The copyright file and, as a native package has, changelog.gz in
# /usr/share/doc/caseconv. gzip -n leaves out the name and the time, so the
# same sources give the same bytes.
set(MAINTAINER "${CC_MAINTAINER}")
set(VERSION "${PROJECT_VERSION}")
configure_file(package/copyright ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
configure_file(package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
unset(MAINTAINER)
unset(VERSION)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9n -c changelog > changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
  VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
include(CPack)
