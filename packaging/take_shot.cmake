# cmake -DPROGRAM=... -DSCRIPT=... -DSHOT=... -P take_shot.cmake
#
# Runs the built program headless on SCRIPT in SHOT's folder, with no MIDI device and none of
# the caller's other settings, and fails unless it ends well and SHOT is there. The program's
# banners are kept out of the build's output unless something goes wrong.
foreach(variable PROGRAM SCRIPT SHOT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "take_shot.cmake: ${variable} is not set")
  endif()
endforeach()

set(ENV{KORVATUN_DISPLAY} headless)
set(ENV{KORVATUN_MIDI} file:/dev/null)
set(ENV{KORVATUN_SCRIPT} ${SCRIPT})
unset(ENV{KORVATUN_SCALE})
unset(ENV{KORVATUN_FULLSCREEN})
unset(ENV{KORVATUN_LINE})
unset(ENV{KORVATUN_TRACE})

get_filename_component(folder ${SHOT} DIRECTORY)
file(REMOVE ${SHOT})
# An empty settings file in place of the user's: a regular file, as the program reads no other.
set(settings ${folder}/shot-settings.conf)
file(WRITE ${settings} "")
execute_process(
  COMMAND ${PROGRAM} --config ${settings}
  WORKING_DIRECTORY ${folder}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${SHOT})
  message(FATAL_ERROR "${PROGRAM} on ${SCRIPT} (status ${status}) made no ${SHOT}:\n${output}")
endif()
