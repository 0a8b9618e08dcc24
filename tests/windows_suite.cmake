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

# The prefix takes wine some ten seconds to make: the build makes it beside
# compiling, so the run need not wait for it.
add_custom_command(OUTPUT ${WINE_PREFIX}/system.reg COMMAND ${WINE_RUN} --init
                   COMMENT "Making the wine prefix for the Windows run")
add_custom_target(wine_prefix ALL DEPENDS ${WINE_PREFIX}/system.reg)
add_test(NAME windows.wine_start COMMAND ${WINE_RUN} --start)
add_test(NAME windows.wine_stop COMMAND ${WINE_RUN} --stop)
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Cases that do not run against the Windows programs, by name (a regular
# expression for the whole Suite.Test), each with its reason. The Linux run
# keeps every one of them.
set(WINDOWS_SKIPS
  # The POSIX side's promises about names; the Windows side's are checked by
  # the cases next to it.
  "WindowsNames\\.Posix.*"
  # In-process tests of the Linux build's libraries: they start no program.
  "DataSharing\\..*" "RestoolNameMatching\\..*" "SafeWriting\\..*" "SafeWritingDeathTest\\..*"
  "RestoolInputDeathTest\\..*" "RestoolSignalsDeathTest\\..*"
  "RestoolInput\\.(RegularFileAndPipeGiveTheSameBytes|LargestInputIsTakenOneByteMoreRefused)"
  "RestoolJobCount\\.ThreadsAreCappedAtFourPerCoreAndAtTheEntries"
  "RestoolPlatform\\.(PositionsPastFourGibibytes|FilesAreFoundInAnyLetterCase)"
  # The interposer: an ELF library preloaded (LD_PRELOAD) into the program,
  # which a Windows program does not load.
  "FaultInjection\\..*" "Commands/RestoolFaultSweep\\..*" "Stops/RestoolSetWriteSweep\\..*"
  "RestoolMemory\\.EveryFailedAllocationEndsTheRunWithAMessage"
  "RestoolSafeWriting\\.(EachFailedAllocationOfCreateLeavesNothingBehind|FileSystemCallsThatFail|OnlyCreateAndReplaceFlushToTheDisk)"
  "RestoolPlatform\\.AnInputThatCannotBeReadGivesTheFailingCallsReason"
  "RestoolCommandLine\\.StandardOutputThatFailedIsNotWrittenAgain"
  "RestoolCreate\\.ARunWhoseFileIsInPlaceSucceeds"
  "RestoolExtract\\.AFolderThatCannotBeWrittenIsOneMessage" "RestoolJobs\\.SameFilesAndStatusUnderLimits"
  "RestoolOutputDirectory\\.(ADirectorySwappedForALinkMeanwhileChangesNothing|AKillAtEveryStepLeavesNothingForTheNextRun)"
  # Signals (SIGPIPE, SIGQUIT, SIGBUS), FIFOs and device nodes, and flock(2)
  # locks that the test takes itself: POSIX; the Windows side's lock and
  # removal of stale temporary files are checked by the case that runs.
  "RestoolSignals\\..*"
  "RestoolOutputDirectory\\.(ForceReplacesOnlyRegularFiles|ATemporaryFileInUseIsLeftAlone)"
  "RestoolInput\\.(AFileSwappedInAfterItsFolderWasReadIsNotRead|AnInputShortenedWhileItIsReadStopsTheRun)"
  "RestoolInput\\.AnInputCutToNothingUnderListOrTestStopsTheRun"
  # Endless streams from /dev/zero under an address-space limit (ulimit -v),
  # run through the shell: POSIX devices and limits.
  "RestoolInput\\.AStreamIsReadAsFarAsItsContainerReaches"
  # Address-space and stack limits (setrlimit, ulimit -v), the file-size
  # limit with SIGXFSZ (ulimit -f), umask: POSIX process limits and modes a
  # Windows program does not have.
  "(Unpackres|VolumeIndex)\\.MissingMemory.*" "Unarchive\\.MemoryExhaustionHasItsOwnLineAndStatus"
  "Unpackres\\.WriteFailuresAreReported" "Unarchive\\.WriteFailuresStopTheRun"
  "RestoolCreate\\.AVolumeSetWrittenHalfWayIsTakenBack"
  "RestoolMemory\\.AContainerTooLargeForMemoryIsNamed"
  "RestoolSafeWriting\\.(OutOfMemoryIsReportedAndWritesNothing|IgnoredFileSizeSignalIsAWriteFailure)"
  "RestoolExtract\\.InterruptedWriteLeavesNoPartialFile" "RestoolReplace\\.InterruptedWriteLeavesTheOriginal"
  "RestoolSetWrite\\.AWriteStoppedAfterItsFirstFileLeavesTheOldSet"
  # SIGINT while the main thread is held on a full pipe, with inotify
  # counting the temporary files: signals, pipe sizes and inotify are
  # POSIX; the console control handler is checked by hand (docs/windows.md).
  "RestoolJobs\\.InterruptionRemovesTheFilesWaitingForTheirTurn"
  "RestoolPlatform\\.NewFilesTakeTheUmask"
  # A pseudo-terminal: the case starts the program itself on a Unix
  # terminal, which a Windows console is not.
  "RestoolProgress\\..*"
  # wine shows a Unix symbolic link to a Windows program as the file it
  # points to (no reparse point), so no program can see the link there.
  ".*\\.SymbolicLinksAtEntryNamesAreNotFollowed" "RestoolExtract\\.ExistingFilesAndLinksAreLeftAlone"
  "RestoolSafeWriting\\.LinksToTheContainer" "RestoolOutputDirectory\\.ALinkAsTheOutputDirectoryIsNotFollowed"
  # Names a Windows file system does not hold as they are: control
  # characters (refused on extraction, "Invalid name" on opening), bytes that
  # are not UTF-8 (names there are UTF-16), names differing only in letter
  # case (one file there), a backslash in a name (a separator there). The
  # Windows rule for names has cases of its own.
  "RestoolList\\.(HostileNamesAreEscapedInEveryLine|JsonNamesAndPathsAreLossless)"
  "RestoolExtract\\.(HostileNamesAreEscapedInLinesAndMessages|ALaterEntryOfTheSameNameIsSkipped)"
  "RestoolCreate\\.BackslashDoesNotSplitTheOutputName" "Unarchive\\.NameBytes"
  "RestoolReplace\\.ByFolderByFileNameAndAsJson"
  # Unix modes, owners and groups; the attributes Windows keeps have a case
  # of their own.
  "RestoolSafeWriting\\.ReplacedFileKeepsModeOwnerAndGroup"
  # /dev/stdin is a Unix path: no Windows path names the standard input.
  "Unpackres\\.InputThroughAPipeIsRefusedBeforeAnythingIsCreated"
  # 65535 new files in one directory: wine looks each new name up in any
  # letter case through the whole directory, so the case takes minutes.
  "Unarchive\\.SixtyFiveThousandFiveHundredThirtyFiveEntries"
)

# GoogleTest from the sources Debian ships (libgtest-dev), built here with
# the cross compiler.
set(INSTALL_GTEST OFF)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The test code is built with little optimisation (the code it tests keeps
# the release flags): the cross build is on the CI's critical path.
target_compile_options(gtest PRIVATE -O0)
target_compile_options(gtest_main PRIVATE -O0)

add_library(unit_test_fixtures STATIC harness/byte_text.cpp harness/packed_block_builder.cpp
            harness/resource_fixtures.cpp harness/archive_fixtures.cpp harness/packer_inputs.cpp)
target_include_directories(unit_test_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(unit_test_fixtures PUBLIC test_support gtest PRIVATE project_warnings)

add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_compile_options(unit_tests PRIVATE -O1)
target_link_libraries(unit_tests PRIVATE codecs containers legacy_io platform unit_test_fixtures gtest_main
                      project_warnings)
set_target_properties(unit_tests PROPERTIES CROSSCOMPILING_EMULATOR ${WINE_RUN})
# Found in the sources: listing the cases would take wine before the
# fixture has started it.
gtest_add_tests(TARGET unit_tests SOURCES ${UNIT_TEST_SOURCES} TEST_PREFIX windows. TEST_LIST unit_cases
                SKIP_DEPENDENCY)
foreach(case IN LISTS unit_cases)
  set(skipped FALSE)
  foreach(pattern IN LISTS WINDOWS_SKIPS)
    if(case MATCHES "^windows\\.(${pattern})$")
      set(skipped TRUE)
    endif()
  endforeach()
  set_tests_properties(${case} PROPERTIES FIXTURES_REQUIRED wine DISABLED ${skipped})
endforeach()

# restool's decoding on worker threads, cross-built as the unit tests are.
add_executable(ordered_decoding_tests ordered_decoding_test.cpp)
target_link_libraries(ordered_decoding_tests PRIVATE restool_lib gtest_main project_warnings)
set_target_properties(ordered_decoding_tests PROPERTIES CROSSCOMPILING_EMULATOR ${WINE_RUN})
gtest_add_tests(TARGET ordered_decoding_tests SOURCES ordered_decoding_test.cpp TEST_PREFIX windows.
                TEST_LIST ordered_cases SKIP_DEPENDENCY)
# A fault there shows as a hang, which the timeout turns into a failure.
set_tests_properties(${ordered_cases} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 60)

# The Linux build's end-to-end test programs, their cases registered when
# ctest starts (windows_cases.cmake).
set(LINUX_TEST_PROGRAMS)
foreach(program unpackres_cli_tests unarchive_cli_tests writer_cli_tests restool_cli_tests fault_injection_tests
                restool_fault_sweep_tests)
  list(APPEND LINUX_TEST_PROGRAMS ${LINUX_TEST_DIR}/${program})
endforeach()
set(cases_include ${CMAKE_CURRENT_BINARY_DIR}/windows_cases_include.cmake)
file(WRITE ${cases_include}
     "set(LINUX_TEST_PROGRAMS [==[${LINUX_TEST_PROGRAMS}]==])\n"
     "set(WINDOWS_SKIPS [==[${WINDOWS_SKIPS}]==])\n"
     "set(WINDOWS_CASE_ENVIRONMENT [==[PROGRAM_LAUNCHER=${WINE_RUN};WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}]==])\n"
     "include([==[${CMAKE_CURRENT_SOURCE_DIR}/windows_cases.cmake]==])\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cases_include})
