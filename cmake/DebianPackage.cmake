# `cpack -G DEB` in a build directory (or `cmake --workflow --preset package`)
# makes a Debian package of both programs and their manual pages from the
# install rules, under /usr.
set(CPACK_PACKAGE_NAME caseconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the letter case of whole files")
set(CPACK_PACKAGE_DESCRIPTION
  "caseconv converts a file to upper case, to lower case or to Mixedcase (the
first letter of every word upper case); mixcase is the same program fixed to
Mixedcase. Only the 52 ASCII letters change, so a converted file is exactly as
long as its source, and the old file is replaced in one rename. With no file
named, a full-screen picker lists a directory to pick files from, by number,
arrow keys or mouse.")
set(CC_PACKAGE_MAINTAINER "caseconv developer <dev@caseconv.local>" CACHE STRING
  "The maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${CC_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CC_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The dependencies are read off the programs where the Debian tools are
# there to do it; otherwise they are the three libraries a build links.
find_program(CC_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(CC_FILE_PROGRAM file)
if(CC_DPKG_SHLIBDEPS AND CC_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

set(CPACK_GENERATOR DEB)
include(CPack)
