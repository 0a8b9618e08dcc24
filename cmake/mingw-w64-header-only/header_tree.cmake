# A directory of the build holding links to the given header trees of the
# build machine's /usr/include and nothing else; its path in
# HEADER_ONLY_INCLUDE.
set(HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only-include)
function(link_header_tree tree)
  if(NOT EXISTS /usr/include/${tree})
    message(FATAL_ERROR "/usr/include/${tree} is missing: install its Debian package")
  endif()
  file(MAKE_DIRECTORY ${HEADER_ONLY_INCLUDE})
  if(NOT EXISTS ${HEADER_ONLY_INCLUDE}/${tree})
    file(CREATE_LINK /usr/include/${tree} ${HEADER_ONLY_INCLUDE}/${tree} SYMBOLIC)
  endif()
endfunction()
