# cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P build_version.cmake
#
# Writes OUTPUT, the source that defines host::kBuildVersion: VERSION, and the commit SOURCE_DIR
# is checked out at when it is a git checkout of its own. Run at each build, so that the version
# never goes stale; OUTPUT is rewritten only when it changes, so that nothing else is rebuilt.
foreach(variable SOURCE_DIR VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "build_version.cmake: ${variable} is not set")
  endif()
endforeach()

set(build "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  # Only SOURCE_DIR's own checkout: a source tree unpacked inside some other repository is not
  # that repository's commit.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND NOT commit STREQUAL "")
      set(build "${VERSION} (git ${commit})")
    endif()
  endif()
endif()

set(text "// Written by host/settings/build_version.cmake at build time.
#include \"host/settings/build_version.h\"

const char* const host::kBuildVersion = \"${build}\";
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
