# cmake -DLICENSE=... -DNAME=... -DOUTPUT=... -P debian_copyright.cmake
#
# Writes OUTPUT, the Debian package's copyright file, from the licence file LICENSE (the MIT
# licence: a title, a line "Copyright (c) YEARS HOLDER", then the licence's paragraphs), in
# Debian's machine-readable format: one header paragraph naming the upstream NAME, and one Files
# paragraph for every file, whose License field is "Expat" (the format's name for the MIT
# licence) followed by the licence's text, each line indented by a space and an empty line
# written " .".
cmake_minimum_required(VERSION 3.25)
foreach(variable LICENSE NAME OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian_copyright.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${LICENSE}" text)
if(NOT text MATCHES "(^|\n)Copyright \\([cC]\\) ([^\n]+)\n")
  message(FATAL_ERROR "${LICENSE} has no line 'Copyright (c) YEARS HOLDER'")
endif()
set(holder "${CMAKE_MATCH_2}")
string(FIND "${text}" "${CMAKE_MATCH_0}" at)
string(LENGTH "${CMAKE_MATCH_0}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${text}" ${at} -1 terms)

string(REGEX REPLACE "[ \t]+\n" "\n" terms "${terms}")
string(STRIP "${terms}" terms)
if(terms STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no licence text after its copyright line")
endif()
string(REGEX REPLACE "\n\n+" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms " ${terms}")

file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${NAME}

Files: *
Copyright: ${holder}
License: Expat
${terms}
")
