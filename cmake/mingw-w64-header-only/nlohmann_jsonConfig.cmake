# nlohmann-json (header-only) for the cross build: Debian's headers, alone.
include(${CMAKE_CURRENT_LIST_DIR}/header_tree.cmake)
link_header_tree(nlohmann)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${HEADER_ONLY_INCLUDE})
endif()
