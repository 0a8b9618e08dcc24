# CLI11 (header-only) for the cross build: Debian's headers, alone.
include(${CMAKE_CURRENT_LIST_DIR}/header_tree.cmake)
link_header_tree(CLI)
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${HEADER_ONLY_INCLUDE})
endif()
