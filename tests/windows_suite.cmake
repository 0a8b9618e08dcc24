# The suite in the Windows cross build, run under wine64 by `ctest` of this
# build:
# - the unit tests of the codecs and containers, cross-built with GoogleTest
#   from Debian's sources, run as .exe files;
# - the end-to-end tests: the test programs of the Linux build
#   (LINUX_TEST_DIR, so build that first), which then run this build's
#   unpackres.exe, unarchive.exe and restool.exe instead of the Linux
#   programs (PROGRAM_LAUNCHER in tests/harness/program_run.h). One list of
#   cases, two ways to run the programs.
# wine gets a prefix of its own in this build directory (nothing is written
# to $HOME), says nothing of its own (WINEDEBUG=-all), needs no display, and
# one wine server stays up for the whole run: the fixture tests
# windows.wine_start and windows.wine_stop.
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine REQUIRED)
find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
set(LINUX_TEST_DIR ${PROJECT_SOURCE_DIR}/build/default/tests CACHE PATH
    "The Linux build's tests/ directory, whose end-to-end test programs run the .exe files")

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(wine_run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE
               OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

add_test(NAME windows.wine_start COMMAND ${WINE_RUN} --start)
add_test(NAME windows.wine_stop COMMAND ${WINE_RUN} --stop)
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Cases that cannot run against the Windows programs, by name, each with
# its reason. Matched against the whole gtest name (Suite.Test).
set(WINDOWS_SKIPS
  # In-process tests of the Linux build's libraries: they run no program, so
  # the Linux run covers them.
  "RestoolInputDeathTest\\..*" "SafeWritingDeathTest\\..*"
  # ulimit -f and SIGXFSZ, ulimit -v, umask, rlimits: POSIX process limits and
  # modes that a Windows program does not have.
  "UnpackresCli\\.FileSizeLimit.*"
)

# Registers each gtest case of `target` (found in `sources`) as a ctest
# test windows.Suite.Test needing the wine fixture; the skipped ones are
# registered disabled, so ctest names them among the tests not run.
function(add_windows_cases target)
  gtest_add_tests(TARGET ${target} SOURCES ${ARGN} TEST_PREFIX windows. TEST_LIST cases SKIP_DEPENDENCY)
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^windows\\." "" gtest_name "${case}")
    set(skipped FALSE)
    foreach(pattern IN LISTS WINDOWS_SKIPS)
      if(gtest_name MATCHES "^${pattern}$")
        set(skipped TRUE)
      endif()
    endforeach()
    set_tests_properties(${case} PROPERTIES FIXTURES_REQUIRED wine DISABLED ${skipped}
                         ENVIRONMENT "PROGRAM_LAUNCHER=${WINE_RUN};WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endfunction()

# GoogleTest from the sources Debian ships (libgtest-dev), built here with
# the cross compiler.
set(INSTALL_GTEST OFF)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(unit_test_fixtures STATIC harness/byte_text.cpp harness/packed_block_builder.cpp
            harness/resource_fixtures.cpp harness/archive_fixtures.cpp harness/packer_inputs.cpp)
target_include_directories(unit_test_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(unit_test_fixtures PUBLIC test_support gtest PRIVATE project_warnings)

set(UNIT_TEST_SOURCES byte_order_test.cpp names_test.cpp legacy_io_test.cpp reverse_unpacker_test.cpp
    lzss_decoder_test.cpp reverse_packer_test.cpp lzss_encoder_test.cpp container_writers_test.cpp
    entry_decoding_test.cpp)
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_link_libraries(unit_tests PRIVATE codecs containers legacy_io unit_test_fixtures gtest_main project_warnings)
set_target_properties(unit_tests PROPERTIES CROSSCOMPILING_EMULATOR ${WINE_RUN})
add_windows_cases(unit_tests ${UNIT_TEST_SOURCES})

# The Linux build's end-to-end test programs, as they are built there.
function(add_linux_end_to_end target)
  add_executable(${target} IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${LINUX_TEST_DIR}/${target})
  add_windows_cases(${target} ${ARGN})
endfunction()
add_linux_end_to_end(unpackres_cli_tests unpackres_cli_test.cpp unpackres_volume_test.cpp)
add_linux_end_to_end(unarchive_cli_tests unarchive_cli_test.cpp)
add_linux_end_to_end(writer_cli_tests writers_end_to_end_test.cpp)
