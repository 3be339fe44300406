# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Every timestamp
# in a package comes from SOURCE_DATE_EPOCH: CPack dates the .deb's ar and
# tar members from it and leaves the timestamp out of their gzip headers, and
# cmake/ReproducibleZip.cmake dates the ZIP's entries from it. When the
# environment does not set it, it is the date of the last commit, so that
# two builds of the same commit give the same bytes wherever and whenever
# they are made.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  find_program(GRADES_GIT git)
  set(epoch "")
  if(GRADES_GIT)
    execute_process(COMMAND ${GRADES_GIT} -C ${CPACK_GRADES_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "SOURCE_DATE_EPOCH is not set and ${CPACK_GRADES_SOURCE_DIR} is not a git clone: the package "
                    "takes the build's dates, and two builds will differ. Set SOURCE_DATE_EPOCH to the release's "
                    "date, in seconds since 1970, for a reproducible package.")
  endif()
endif()
