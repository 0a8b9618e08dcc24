# `cmake --install` of the library: its public headers under
# include/restool/, the shared library (librestool.so.MAJOR and its links,
# or restool.dll in bin/ and its import library), the static library with
# the internal archives merged into it (librestool.a: its users link it
# alone), a CMake package (lib/cmake/restool: restool::restool and
# restool::restool_static, with a version file) and a pkg-config file
# (lib/pkgconfig/restool.pc; --static gives the static library's needs).
# Components: `library` is what a program linked with the shared library
# needs to run, `development` the rest; the programs' files are the
# unnamed component, the one the Debian package holds.
include(CMakePackageConfigHelpers)

install(DIRECTORY include/restool DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        FILES_MATCHING PATTERN "*.h")

# The static library, whole.
set(RESTOOL_STATIC_NAME ${CMAKE_STATIC_LIBRARY_PREFIX}restool${CMAKE_STATIC_LIBRARY_SUFFIX})
set(whole_archive ${PROJECT_BINARY_DIR}/library/whole/${RESTOOL_STATIC_NAME})
set(archives $<TARGET_FILE:restool_library>)
foreach(part IN LISTS RESTOOL_LIBRARY_PARTS)
  list(APPEND archives $<TARGET_FILE:${part}>)
endforeach()
string(JOIN "|" archives ${archives})
add_custom_command(OUTPUT ${whole_archive}
                   COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DRANLIB=${CMAKE_RANLIB} -DOUTPUT=${whole_archive}
                           -DARCHIVES=${archives} -P ${CMAKE_CURRENT_LIST_DIR}/merge_archives.cmake
                   DEPENDS restool_library ${RESTOOL_LIBRARY_PARTS}
                           ${CMAKE_CURRENT_LIST_DIR}/merge_archives.cmake
                   COMMENT "Merging the static library's archives into ${RESTOOL_STATIC_NAME}" VERBATIM)
# What `cmake --install` takes of the library, built by this one target
# (`make install` builds it beside the programs).
add_custom_target(restool_install_files ALL DEPENDS ${whole_archive})
install(FILES ${whole_archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# What the static library needs of the system beyond the C++ runtime: the
# threads, the libraries the internal archives name (Windows: bcrypt,
# advapi32, shell32), and zlib.
set(RESTOOL_SYSTEM_LIBRARIES)
foreach(part IN LISTS RESTOOL_LIBRARY_PARTS)
  get_target_property(links ${part} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(NOT TARGET ${link} AND NOT link MATCHES "[$<>:]")
      list(APPEND RESTOOL_SYSTEM_LIBRARIES ${link})
    endif()
  endforeach()
endforeach()
# zlib, which codes the bodies of patches (library/patching/).
list(APPEND RESTOOL_SYSTEM_LIBRARIES z)
list(REMOVE_DUPLICATES RESTOOL_SYSTEM_LIBRARIES)
set(RESTOOL_PC_PRIVATE_LIBS -lpthread)
foreach(link IN LISTS RESTOOL_SYSTEM_LIBRARIES)
  string(APPEND RESTOOL_PC_PRIVATE_LIBS " -l${link}")
endforeach()

set(RESTOOL_SHARED_LIBRARY OFF)
if(TARGET restool_shared)
  set(RESTOOL_SHARED_LIBRARY ON)
  add_dependencies(restool_install_files restool_shared)
  install(TARGETS restool_shared
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(WIN32)
    set(RESTOOL_SHARED_LOCATION ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:restool_shared>)
    set(RESTOOL_IMPORT_NAME $<TARGET_LINKER_FILE_NAME:restool_shared>)
  else()
    set(RESTOOL_SHARED_LOCATION ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:restool_shared>)
    set(RESTOOL_SONAME $<TARGET_SONAME_FILE_NAME:restool_shared>)
  endif()
endif()

# The package and the pkg-config file find the prefix from where they lie,
# so that an installed tree can be moved.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/restool)
file(RELATIVE_PATH RESTOOL_CONFIG_TO_PREFIX /${config_dir} /)
file(RELATIVE_PATH RESTOOL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" RESTOOL_PC_TO_PREFIX "${RESTOOL_PC_TO_PREFIX}")
set(generated ${PROJECT_BINARY_DIR}/library/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/restoolConfig.cmake.in ${generated}/restoolConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${generated}/restoolConfig.cmake INPUT ${generated}/restoolConfig.cmake.in)
write_basic_package_version_file(${generated}/restoolConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/restool.pc.in ${generated}/restool.pc @ONLY)
install(FILES ${generated}/restoolConfig.cmake ${generated}/restoolConfigVersion.cmake DESTINATION ${config_dir}
        COMPONENT development)
install(FILES ${generated}/restool.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
