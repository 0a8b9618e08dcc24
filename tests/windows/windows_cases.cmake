# Run by ctest of the cross build before its tests (a TEST_INCLUDE_FILES
# script): registers every case of the Linux build's end-to-end test
# program as a test windows.Suite.Test, from the program's own list of its
# cases, so no list of cases is kept twice. A case that cannot run against
# the Windows programs skips itself (SKIP_ON_WINDOWS), which ctest shows as
# skipped. Set by the including file: LINUX_TEST_PROGRAMS,
# WINDOWS_CASE_ENVIRONMENT.
foreach(program IN LISTS LINUX_TEST_PROGRAMS)
  get_filename_component(program_name "${program}" NAME)
  if(NOT EXISTS "${program}")
    add_test(windows.${program_name}.missing /bin/sh -c
             "echo '${program} is missing: build the default preset first'; exit 1")
    continue()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    add_test(windows.${program_name}.listing /bin/sh -c "echo '${program} --gtest_list_tests failed'; exit 1")
    continue()
  endif()
  # "Suite." on a line of its own, then "  Test" lines; parameterised cases
  # carry a "  # GetParam() = ..." comment.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      set(case "${suite}${CMAKE_MATCH_1}")
      add_test(windows.${case} "${program}" --gtest_filter=${case})
      set_tests_properties(windows.${case} PROPERTIES FIXTURES_REQUIRED wine SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                           ENVIRONMENT "${WINDOWS_CASE_ENVIRONMENT}")
    endif()
  endforeach()
endforeach()
