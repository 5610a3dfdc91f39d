# Run by `cmake --install` and by cpack, after KORVATUN_DESKTOP_ENTRY (the entry's source),
# KORVATUN_BINDIR and KORVATUN_APPLICATIONS (install folders, relative to the prefix or whole)
# are set: writes the desktop entry with Exec and TryExec naming the program where it is
# installed. Only then is the prefix known: /usr in the package, /usr/local or the --prefix given
# otherwise.
foreach(variable KORVATUN_DESKTOP_ENTRY KORVATUN_BINDIR KORVATUN_APPLICATIONS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_desktop_entry.cmake: ${variable} is not set")
  endif()
endforeach()

function(installed_path folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

installed_path("${KORVATUN_BINDIR}" bindir)
installed_path("${KORVATUN_APPLICATIONS}" applications)
set(program "${bindir}/korvatun")

# Exec is a command line: a path with anything but plain characters in it is quoted, with '"',
# '`', '$' and '\' escaped inside the quotes, and '%' doubled. Both keys are strings of the
# entry's format as well, in which '\' is written '\\'.
set(exec "${program}")
if(exec MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" KORVATUN_EXEC "${exec}")
string(REPLACE "\\" "\\\\" KORVATUN_TRY_EXEC "${program}")

set(entry "$ENV{DESTDIR}${applications}/korvatun.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${KORVATUN_DESKTOP_ENTRY}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
