# `make deb`: a Debian package of the three programs, their manual pages and
# restool's shell completions, made by CPack from the install rules
# (`cpack --config build/default/CPackConfig.cmake`). What Debian's policy
# asks beyond the installed files (manual pages compressed, the copyright
# and changelog in /usr/share/doc/PACKAGE) is added in the staging tree by
# cmake/debian_staging.cmake; lintian checks the result in CI.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME extractors)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The resource and archive extractors' authors <maintainers@extractors.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract and build the resource files and archives of two adventure games")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "unpackres unpacks resource files and the volume index vol.cnf, unarchive\n"
    "extracts archives, and restool lists, tests, extracts, creates, repacks and\n"
    "compares all three kinds of container, byte for byte as the games see them.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C library (and whatever else the programs link) as dpkg-shlibdeps
# finds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The programs' files only (the install rules' unnamed component): the
# library's components (`library`, `development`: cmake/library_install.cmake)
# are for `cmake --install`. In this package lintian refuses them (a shared
# library belongs in a package named after its SONAME, with a shlibs file
# and an ldconfig trigger, its links and headers in a -dev package);
# the programs link the library statically and need none of it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
set(CPACK_DEBIAN_STAGING_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
