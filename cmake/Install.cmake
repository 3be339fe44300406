# SPDX-License-Identifier: MIT
# What is installed, and how it is packaged.

include(GNUInstallDirs)

# Every timestamp in a package is SOURCE_DATE_EPOCH, taken from the last
# commit's date when the environment does not set it: cpack reads this file
# before it packs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageDate.cmake)
set(CPACK_GRADES_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# Writes INPUT (UTF-8 with LF line ends) to OUTPUT in the build folder as a
# text file for Windows: UTF-8 with a byte-order mark, which tells Notepad
# and other editors its encoding, and CR LF line ends. A TEMPLATE also loses
# its lines that begin with # (notes for whoever edits it) and has
# @PROJECT_VERSION@ filled in.
function(grades_windows_text input output)
  cmake_parse_arguments(PARSE_ARGV 2 text "TEMPLATE" "" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  if(text_TEMPLATE)
    string(REGEX REPLACE "\n#[^\n]*" "" content "\n${content}")
    string(REGEX REPLACE "^\n" "" content "${content}")
    string(CONFIGURE "${content}" content @ONLY)
  endif()
  string(REPLACE "\n" "\r\n" content "${content}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${output}.new "${byte_order_mark}${content}")
  file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/${output}.new ${CMAKE_CURRENT_BINARY_DIR}/${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${output}.new)
endfunction()

if(WIN32)
  # One grades.exe that needs no DLL, with texts written for a teacher on
  # Windows, in grades-VERSION-win64.zip: LEIA-ME.txt (Brazilian Portuguese),
  # README.txt (English) and LICENSE.txt, each as Notepad reads it.
  install(TARGETS grades RUNTIME DESTINATION .)
  grades_windows_text(doc/windows/LEIA-ME.txt LEIA-ME.txt TEMPLATE)
  grades_windows_text(doc/windows/README.txt README.txt TEMPLATE)
  grades_windows_text(LICENSE LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME grades)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_VENDOR "The grades project")
  set(CPACK_STRIP_FILES ON)
  # CPack's own ZIP is not reproducible; this makes it again (see the file).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReproducibleZip.cmake)
  include(CPack)
  return()
endif()

# Everywhere else: the program, its manual pages and its documents under the
# usual prefixes, and a Debian package.
install(TARGETS grades RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' version strings in .comment are of no use at run time, and
# Debian removes them from what it ships; so does this install.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/grades\" COMMAND_ERROR_IS_FATAL ANY)")
endif()

# The manual pages and the changelog carry the version from project(); they
# are installed compressed, as Debian and most distributions keep them. The
# English page is the default; the Brazilian Portuguese one is what
# `man -L pt_BR grades` shows.
configure_file(doc/grades.1.in grades.1 @ONLY)
configure_file(doc/grades.pt_BR.1.in grades.pt_BR.1 @ONLY)
configure_file(doc/changelog.in changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(document grades.1 grades.pt_BR.1 changelog)
  add_custom_command(OUTPUT ${document}.gz
                     COMMAND ${GZIP_PROGRAM} -9 -n -c ${document} > ${document}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
add_custom_target(documents ALL DEPENDS grades.1.gz grades.pt_BR.1.gz changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/grades.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/grades.pt_BR.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/pt_BR/man1
        RENAME grades.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package's exception to Debian's checks, with its reason: the static
# link, which lintian names by the kind of binary it sees (a static-pie
# binary looks to it like a shared library with no dependencies). It is
# for lintian, which reads it from the package, so it goes into the
# package only: cpack copies the folder debian-only/ into what it packs,
# and a plain install leaves it out.
if(GRADES_STATIC AND NOT APPLE)
  if(GRADES_HARDENED)
    set(GRADES_STATIC_LINK_TAG shared-library-lacks-prerequisites)
  else()
    set(GRADES_STATIC_LINK_TAG statically-linked-binary)
  endif()
  file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/debian-only)
  # A copy takes its source's mode, which a checkout takes from the umask.
  configure_file(doc/lintian-overrides.in debian-only/lintian/overrides/grades @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Where the package puts share/, counted from the root of what it packs.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALLED_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/debian-only usr/${CMAKE_INSTALL_DATAROOTDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grades)
set(CPACK_PACKAGE_VENDOR "The grades project")
set(CPACK_PACKAGE_CONTACT "The grades project <grades@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "class averages and pass rates from typed grades")
# One paragraph: CPack begins each line with one space, and a line of the
# long description that begins with more is shown as it is, unwrapped.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "grades asks for two grades for each of the ten students of a class, prints\n"
       "each student's average at once, and ends with the percentages of the class\n"
       "that passed and failed. A student passes with an average of 6 or more.\n"
       "Its texts are in Portuguese. Grades may be typed or come from a file or a\n"
       "pipe, and results are computed in IEEE single precision on every platform.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the binary itself, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Folders 0755 and the .deb's members 0644 whatever the umask (see the file).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianModes.cmake)
include(CPack)
