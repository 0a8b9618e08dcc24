# The suite in the Windows cross build, run under wine64 by `ctest` of this
# build:
# - the unit tests that build for Windows, cross-built with GoogleTest from
#   Debian's sources, run as unit_tests.exe (tests/unit/);
# - the end-to-end tests: the test program of the Linux build
#   (LINUX_TEST_DIR, so build that first), which then runs this build's
#   unpackres.exe, unarchive.exe and restool.exe instead of the Linux
#   programs (PROGRAM_LAUNCHER in tests/support/program_run.h). One list of
#   cases, two ways to run the programs.
# A case that cannot run against Windows says so itself (SKIP_ON_WINDOWS,
# tests/support/windows_skip.h), and ctest lists it as skipped.
# wine gets a prefix of its own in this build directory (nothing is written
# to $HOME), says nothing of its own (WINEDEBUG=-all), needs no display, and
# one wine server stays up for the whole run: the fixture tests
# windows.wine_start and windows.wine_stop.
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine REQUIRED)
find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
set(LINUX_TEST_DIR ${PROJECT_SOURCE_DIR}/build/default/tests CACHE PATH
    "The Linux build's tests/ directory, whose end-to-end test program runs the .exe files")

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY FILE_PERMISSIONS
               OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

# The prefix takes wine some ten seconds to make: the build makes it beside
# compiling, so the run need not wait for it.
add_custom_command(OUTPUT ${WINE_PREFIX}/system.reg COMMAND ${WINE_RUN} --init
                   COMMENT "Making the wine prefix for the Windows run")
add_custom_target(wine_prefix ALL DEPENDS ${WINE_PREFIX}/system.reg)
add_test(NAME windows.wine_start COMMAND ${WINE_RUN} --start)
add_test(NAME windows.wine_stop COMMAND ${WINE_RUN} --stop)
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# GoogleTest from the sources Debian ships (libgtest-dev), built here with
# the cross compiler.
set(INSTALL_GTEST OFF)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The test code is built with little optimisation (the code it tests keeps
# the release flags): the cross build is on the CI's critical path.
target_compile_options(gtest PRIVATE -O0)
target_compile_options(gtest_main PRIVATE -O0)

# The Linux build's end-to-end test program, its cases registered when
# ctest starts (windows_cases.cmake).
set(LINUX_TEST_PROGRAMS ${LINUX_TEST_DIR}/end_to_end/end_to_end_tests)
set(cases_include ${CMAKE_CURRENT_BINARY_DIR}/windows_cases_include.cmake)
file(WRITE ${cases_include}
     "set(LINUX_TEST_PROGRAMS [==[${LINUX_TEST_PROGRAMS}]==])\n"
     "set(WINDOWS_CASE_ENVIRONMENT [==[PROGRAM_LAUNCHER=${WINE_RUN};WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}]==])\n"
     "include([==[${CMAKE_CURRENT_LIST_DIR}/windows_cases.cmake]==])\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cases_include})
