# `make uninstall`: removes every file that `cmake --install` of BUILD_DIR
# under PREFIX puts there, and nothing else. The list comes from an install
# of the same build into a scratch folder (DESTDIR), so it holds what this
# build installs, whatever install_manifest.txt the last install left.
#   cmake -DBUILD_DIR=build/default -DPREFIX=/usr/local -P cmake/uninstall.cmake
# DESTDIR in the environment is honoured, as by the install.
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "uninstall: give -DBUILD_DIR=... and -DPREFIX=...")
endif()
get_filename_component(prefix "${PREFIX}" ABSOLUTE)
get_filename_component(build "${BUILD_DIR}" ABSOLUTE)
string(RANDOM LENGTH 8 suffix)
set(stage "${build}/uninstall-${suffix}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install "${build}"
                        --prefix "${prefix}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "uninstall: listing what ${BUILD_DIR} installs failed")
endif()
file(GLOB_RECURSE installed RELATIVE "${stage}" "${stage}/*")
if(NOT installed)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "uninstall: ${BUILD_DIR} installs nothing")
endif()
file(REMOVE_RECURSE "${stage}")
set(removed 0)
foreach(file IN LISTS installed)
  set(target "$ENV{DESTDIR}/${file}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    file(REMOVE "${target}")
    message(STATUS "Removed: ${target}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()
message(STATUS "${removed} files removed from ${prefix}")
