# cmake -DPACKAGE_DIR=... -DWORK=... -DLICENSE=... -DMAN_PAGE=... -P package_documents_test.cmake
#
# Unpacks the Debian package in PACKAGE_DIR into WORK and reads its documents back: the copyright
# in Debian's machine-readable format, whose License field, its lines unindented, is the text of
# LICENSE after the copyright line it names; and the man page, which gunzip gives back as
# MAN_PAGE byte for byte, compressed without a file name or a time, so that every build makes the
# same bytes.
cmake_minimum_required(VERSION 3.25)
foreach(variable PACKAGE_DIR WORK LICENSE MAN_PAGE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_documents_test.cmake: ${variable} is not set")
  endif()
endforeach()
file(GLOB package "${PACKAGE_DIR}/*.deb")
if(NOT package)
  message(FATAL_ERROR "no package in ${PACKAGE_DIR}")
endif()
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND dpkg-deb -x ${package} ${WORK} RESULT_VARIABLE status
                ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x ${package} (${status}): ${error}")
endif()

# The copyright: a header paragraph, then one Files paragraph for everything.
file(READ "${WORK}/usr/share/doc/korvatun/copyright" copyright)
set(head "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: KORVATUN

Files: *
Copyright: 2026 The KORVATUN developers
License: Expat
")
string(LENGTH "${head}" length)
string(SUBSTRING "${copyright}" 0 ${length} found)
if(NOT found STREQUAL head)
  message(FATAL_ERROR "the copyright does not begin\n${head}but is\n${copyright}")
endif()
string(SUBSTRING "${copyright}" ${length} -1 field)
# Every line of the field is indented by one space and none is empty.
if(NOT field MATCHES "^( [^\n]+\n)+$")
  message(FATAL_ERROR "the License field has a line not indented by one space:\n${field}")
endif()
string(REGEX REPLACE "(^|\n) \\.\n" "\\1\n" terms "${field}")
string(REGEX REPLACE "(^|\n) " "\\1" terms "${terms}")
file(READ "${LICENSE}" license)
string(FIND "${license}" "Copyright (c) 2026 The KORVATUN developers\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${LICENSE} does not name 2026 and The KORVATUN developers")
endif()
string(SUBSTRING "${license}" ${at} -1 license)
string(REGEX REPLACE "^[^\n]*\n\n" "" license "${license}")
if(NOT terms STREQUAL license)
  message(FATAL_ERROR "the License field, unindented, is\n${terms}\nnot LICENSE's text\n${license}")
endif()

# The man page: the source's bytes, in gzip with no name (flag 08) and no time (bytes 4 to 7).
set(page "${WORK}/usr/share/man/man1/korvatun.1.gz")
file(READ "${page}" header HEX LIMIT 8)
if(NOT header MATCHES "^1f8b08(..)00000000$")
  message(FATAL_ERROR "${page} does not begin as gzip without a time: ${header}")
endif()
math(EXPR flags "0x${CMAKE_MATCH_1} & 8")
if(NOT flags EQUAL 0)
  message(FATAL_ERROR "${page} holds the name of the file it was made from")
endif()
execute_process(COMMAND gzip -dc ${page} OUTPUT_FILE ${WORK}/korvatun.1 RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/korvatun.1 ${MAN_PAGE}
                RESULT_VARIABLE differ)
if(NOT status EQUAL 0 OR NOT differ EQUAL 0)
  message(FATAL_ERROR "gzip -dc ${page} (${status}) is not ${MAN_PAGE}")
endif()
file(REMOVE_RECURSE "${WORK}")
