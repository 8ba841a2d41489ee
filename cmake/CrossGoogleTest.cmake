# GoogleTest built from the sources Debian ships, for the tests cross-built
# for another target, whose compiler has no GoogleTest of its own.
# CC_GOOGLETEST_FOUND says whether the sources were there; without them
# nothing is built and the caller says what that means for it.
set(CC_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the cross-built tests")
set(CC_GOOGLETEST_FOUND OFF)
if(NOT EXISTS ${CC_GOOGLETEST_SOURCE}/CMakeLists.txt)
  return()
endif()
set(CC_GOOGLETEST_FOUND ON)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${CC_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own code, not the project's: built without the project's warnings.
foreach(library gtest gtest_main)
  target_compile_options(${library} PRIVATE -w)
endforeach()
include(GoogleTest)
