# GoogleTest and GoogleMock built from Debian's sources (/usr/src/googletest),
# for cross builds where no prebuilt library for the target exists. Provides
# the same targets as find_package(GTest): GTest::gtest, GTest::gtest_main,
# GTest::gmock.
set(CAIRNKEEP_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source folder")
if(NOT EXISTS "${CAIRNKEEP_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${CAIRNKEEP_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Its sources are not ours: keep them out of our warning flags and from any
# -Werror a caller may set.
add_subdirectory("${CAIRNKEEP_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
