# cmake -DPACKAGE_DIR=... -DICON_SIZES=... -P package_contents_test.cmake
#
# Lists the Debian package in PACKAGE_DIR (made by package_build.cmake) with dpkg-deb -c and checks
# that it holds what an installed KORVATUN needs, where Debian looks for it: the program and its
# JACK client, executable; the desktop entry; the icon at each of ICON_SIZES in the hicolor theme;
# the copyright; and the man page compressed, with no plain copy beside it.
cmake_minimum_required(VERSION 3.25)
foreach(variable PACKAGE_DIR ICON_SIZES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_contents_test.cmake: ${variable} is not set")
  endif()
endforeach()
file(GLOB package "${PACKAGE_DIR}/*.deb")
if(NOT package)
  message(FATAL_ERROR "no package in ${PACKAGE_DIR}")
endif()

execute_process(COMMAND dpkg-deb -c ${package} RESULT_VARIABLE status OUTPUT_VARIABLE listing
                ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c ${package} (${status}): ${error}")
endif()
# Each line: mode, owner/group, size, date, time, then the path.
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(modes)
set(paths)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([-dlrwxs]+) +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
    message(FATAL_ERROR "dpkg-deb -c gave a line it should not: '${line}'")
  endif()
  list(APPEND modes "${CMAKE_MATCH_1}")
  list(APPEND paths "${CMAKE_MATCH_2}")
endforeach()

set(problems)
# PATH must be there as a file of MODE.
function(expect path mode)
  list(FIND paths "${path}" at)
  if(at EQUAL -1)
    set(problems "${problems}\n  ${path} is missing" PARENT_SCOPE)
    return()
  endif()
  list(GET modes ${at} found)
  if(NOT found STREQUAL mode)
    set(problems "${problems}\n  ${path} is ${found}, not ${mode}" PARENT_SCOPE)
  endif()
endfunction()

expect(usr/bin/korvatun -rwxr-xr-x)
expect(usr/libexec/korvatun/korvatun-jack-bridge -rwxr-xr-x)
expect(usr/share/applications/korvatun.desktop -rw-r--r--)
foreach(size IN LISTS ICON_SIZES)
  expect(usr/share/icons/hicolor/${size}x${size}/apps/korvatun.png -rw-r--r--)
endforeach()
expect(usr/share/doc/korvatun/copyright -rw-r--r--)
expect(usr/share/man/man1/korvatun.1.gz -rw-r--r--)
list(FIND paths usr/share/man/man1/korvatun.1 plain)
if(NOT plain EQUAL -1)
  set(problems "${problems}\n  usr/share/man/man1/korvatun.1 is there beside the compressed page")
endif()
# Every icon the package holds is one of the sizes.
foreach(path IN LISTS paths)
  if(path MATCHES "^usr/share/icons/hicolor/([0-9]+)x([0-9]+)/apps/korvatun.png$")
    if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2 OR NOT CMAKE_MATCH_1 IN_LIST ICON_SIZES)
      set(problems "${problems}\n  ${path} is an icon of no size the build makes")
    endif()
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${package}:${problems}\ndpkg-deb -c:\n${listing}")
endif()
