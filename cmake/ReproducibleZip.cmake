# SPDX-License-Identifier: MIT
# Run by cpack once it has made the ZIP (CPACK_POST_BUILD_SCRIPTS): makes it
# again with Info-ZIP's zip, so that the same files always give the same
# bytes. CPack's own ZIP records each file's owner and times in extra fields,
# its MS-DOS date in the build's time zone, and the files in the order the
# folder happens to list them. This one holds the files in name order, each
# dated SOURCE_DATE_EPOCH (see cmake/PackageDate.cmake) in UTC, with no extra
# field. Each entry's mode is the one its install rule sets (0644, grades.exe
# 0755), whatever the umask, and folders have no entry.
find_program(GRADES_ZIP zip)
if(NOT GRADES_ZIP)
  message(FATAL_ERROR "Making the ZIP needs Info-ZIP's zip (the Debian package zip).")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "Making the ZIP needs SOURCE_DATE_EPOCH, in seconds since 1970, or a git clone to take it from.")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
  get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${parent} ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT files)
  # MS-DOS dates count in steps of two seconds, and zip rounds an odd second
  # up: from an even one the entries are dated SOURCE_DATE_EPOCH rounded down.
  math(EXPR date "$ENV{SOURCE_DATE_EPOCH} - $ENV{SOURCE_DATE_EPOCH} % 2")
  foreach(file IN LISTS files)
    execute_process(COMMAND touch -h -d @${date} ${parent}/${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(REMOVE ${package})
  # -X: no extra fields (owner, times); -D: no entries for folders. MS-DOS
  # dates have no time zone: they are written, and read back, as UTC.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${GRADES_ZIP} -q -X -D -9 ${package} ${files}
                  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
