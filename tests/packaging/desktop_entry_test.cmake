# cmake -DBUILD_DIR=... -DPREFIX=... -P desktop_entry_test.cmake
#
# Installs the build into PREFIX (a folder whose name needs quoting on a command line) and checks
# the desktop entry installed with it: desktop-file-validate finds nothing wrong, and Exec and
# TryExec both name the program installed there, which runs. Exec is read back as a launcher
# reads it, by the entry format's rules, not by the rules that wrote it.
foreach(variable BUILD_DIR PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "desktop_entry_test.cmake: ${variable} is not set")
  endif()
endforeach()
find_program(validate desktop-file-validate)
if(NOT validate)
  message(FATAL_ERROR "desktop-file-validate is missing: scripts/install-deps --tests installs it")
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(entry "${PREFIX}/share/applications/korvatun.desktop")
execute_process(COMMAND ${validate} ${entry} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${entry} (${status}):\n${output}")
endif()

file(STRINGS "${entry}" lines)
set(exec "")
set(try_exec "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Exec=(.*)$")
    set(exec "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^TryExec=(.*)$")
    set(try_exec "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A string value: "\\" is one backslash (the entry has no other escapes that matter here).
string(REPLACE "\\\\" "\\" try_exec "${try_exec}")
string(REPLACE "\\\\" "\\" exec "${exec}")
# Exec's one argument: in double quotes, "\" makes the next character plain; "%%" is "%".
if(exec MATCHES "^\"(.*)\"$")
  set(quoted "${CMAKE_MATCH_1}")
  set(exec "")
  string(LENGTH "${quoted}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${quoted}" ${i} 1 c)
    if(c STREQUAL "\\")
      math(EXPR i "${i} + 1")
      string(SUBSTRING "${quoted}" ${i} 1 c)
    endif()
    string(APPEND exec "${c}")
    math(EXPR i "${i} + 1")
  endwhile()
endif()
string(REPLACE "%%" "%" exec "${exec}")

set(program "${PREFIX}/bin/korvatun")
if(NOT exec STREQUAL program OR NOT try_exec STREQUAL program)
  message(FATAL_ERROR "the entry runs '${exec}' (TryExec '${try_exec}'), not '${program}':\n"
                      "${lines}")
endif()
execute_process(COMMAND ${exec} --version RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^KORVATUN v2\\.5\n")
  message(FATAL_ERROR "${exec} --version (${status}): ${output}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
