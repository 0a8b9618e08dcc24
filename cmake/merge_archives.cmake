# One static archive of the members of several (the library's own and the
# internal archives it is made of), so that its users link it alone:
#   cmake -DAR=ar -DRANLIB=ranlib -DOUTPUT=librestool.a "-DARCHIVES=a.a|b.a" -P merge_archives.cmake
# ar's MRI script keeps members of the same name from different archives
# apart, which extracting them into one folder would not.
string(REPLACE "|" ";" archives "${ARCHIVES}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(script "${OUTPUT}.mri")
file(WRITE "${script}" "create ${OUTPUT}.new\n")
foreach(archive IN LISTS archives)
  file(APPEND "${script}" "addlib ${archive}\n")
endforeach()
file(APPEND "${script}" "save\nend\n")
execute_process(COMMAND "${AR}" -M INPUT_FILE "${script}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "merge_archives: ${AR} -M failed for ${OUTPUT}")
endif()
execute_process(COMMAND "${RANLIB}" "${OUTPUT}.new" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "merge_archives: ${RANLIB} failed for ${OUTPUT}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
