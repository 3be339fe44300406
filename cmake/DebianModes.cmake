# SPDX-License-Identifier: MIT
# Run by cpack twice for the Debian package, so that no mode in it depends
# on the umask of whoever packs it: before it packs (CPACK_PRE_BUILD_SCRIPTS)
# and once it has made the .deb (CPACK_POST_BUILD_SCRIPTS, when
# CPACK_PACKAGE_FILES names what it made).
# - Before: every folder of the staging tree becomes 0755. The install rules
#   give every file its mode, but the folders that they and
#   CPACK_INSTALLED_DIRECTORIES create take the umask's, 0775 under umask
#   002, and the data tar takes them from there.
# - After: the .deb's ar members (debian-binary, control.tar.gz,
#   data.tar.gz) become 0644, as dpkg-deb writes them. CPack writes each as
#   a file first and gives the member that file's mode, which comes from the
#   umask and which no CPack setting changes; the mode field of each
#   member's header is written over in place, with dd.
set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
  set(folders "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
      list(APPEND folders ${entry})
    endif()
  endforeach()
  if(folders)
    file(CHMOD ${folders} PERMISSIONS ${rwxr_xr_x})
  endif()
  return()
endif()

find_program(GRADES_DD dd)
if(NOT GRADES_DD)
  message(FATAL_ERROR "Setting the modes of the .deb's members needs dd (coreutils).")
endif()
# An ar member's header is 60 bytes: name (16), date (12), owner (6),
# group (6), mode in octal (8), size in decimal (10), then "`\n"; its data
# follows, padded to an even length.
set(mode_field ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode)
file(WRITE ${mode_field} "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(SIZE ${package} size)
  set(offset 8)
  while(offset LESS size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(LENGTH "${header}" header_length)
    if(header_length EQUAL 60)
      string(SUBSTRING "${header}" 58 2 header_end)
      string(SUBSTRING "${header}" 48 10 member_size)
      string(STRIP "${member_size}" member_size)
    endif()
    if(NOT header_length EQUAL 60 OR NOT header_end STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND ${GRADES_DD} if=${mode_field} of=${package} bs=1 seek=${mode_offset} count=8 conv=notrunc
                    OUTPUT_QUIET ERROR_VARIABLE dd_errors RESULT_VARIABLE dd_status)
    if(NOT dd_status EQUAL 0)
      message(FATAL_ERROR "${package}: dd could not write the mode of the member at byte ${offset}: ${dd_errors}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  if(NOT offset EQUAL size)
    message(FATAL_ERROR "${package}: its last ar member ends at byte ${offset}, past its end")
  endif()
endforeach()
file(REMOVE ${mode_field})
