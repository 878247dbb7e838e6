# Debian's GoogleTest packages hold libraries for the build machine only. A cross build compiles
# GoogleTest from Debian's source package (googletest, in /usr/src/googletest) with the cross
# compiler, and gets the same GTest::gtest and GTest::gtest_main targets as find_package gives.
set(PANEFILL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest source tree compiled for cross builds")
if(NOT EXISTS ${PANEFILL_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest source in ${PANEFILL_GOOGLETEST_SOURCE} "
                        "(Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PANEFILL_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
