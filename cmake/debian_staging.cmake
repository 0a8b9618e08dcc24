# Run by CPack on the staging tree of the Debian package, before it is
# packed (CPACK_PRE_BUILD_SCRIPTS): the manual pages compressed, and the
# copyright file and a changelog in usr/share/doc/extractors, as Debian's
# policy has them.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr")
  message(FATAL_ERROR "debian_staging: no usr/ under ${root}")
endif()
file(GLOB pages "${root}/usr/share/man/man1/*.1")
foreach(page IN LISTS pages)
  # gzip -n: no name or time stamp inside, so the package is the same
  # from the same sources.
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian_staging: gzip ${page} failed")
  endif()
endforeach()
set(doc "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(READ "${CPACK_DEBIAN_STAGING_LICENSE}" license)
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
     "Files: *\n"
     "Copyright: 2026 The resource and archive extractors' authors\n"
     "License: Expat\n")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" license_text "${license_text}")
file(APPEND "${doc}/copyright" " ${license_text}")
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Built from the project's sources by CPack.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  Thu, 01 Jan 2026 00:00:00 +0000\n")
execute_process(COMMAND gzip -9nf "${doc}/changelog")
