# Every dependency is a Debian package; a missing one stops the configure step naming it.
# The browser's build needs nothing beyond emscripten itself.
if(EMSCRIPTEN)
  return()
endif()

find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config is missing: install the Debian package 'pkg-config'")
endif()

function(korvatun_require_pkg target module debian_package)
  pkg_check_modules(${target} IMPORTED_TARGET ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "${module} is missing: install the Debian package '${debian_package}'")
  endif()
endfunction()

korvatun_require_pkg(SDL2 sdl2 libsdl2-dev)
korvatun_require_pkg(ALSA alsa libasound2-dev)
korvatun_require_pkg(JACK jack libjack-jackd2-dev)
korvatun_require_pkg(PNG libpng libpng-dev)
# The window notices through Xlib when its X server goes away.
korvatun_require_pkg(X11 x11 libx11-dev)

find_package(Threads REQUIRED)

# korvatun_optional(PART SETTING OUT [MISSING...]): whether PART (the tests, the benchmarks) is
# built, in OUT, from SETTING (AUTO, ON or OFF) and the Debian packages MISSING that it needs and
# this machine lacks. AUTO leaves it out when one is missing, saying so; ON stops.
function(korvatun_optional part setting out)
  set(missing ${ARGN})
  string(TOUPPER "${${setting}}" choice)
  if(NOT choice MATCHES "^(AUTO|ON|OFF|TRUE|FALSE|YES|NO|1|0)$")
    message(FATAL_ERROR "${setting} is '${${setting}}': use AUTO, ON or OFF")
  endif()
  list(LENGTH missing count)
  string(JOIN "' and '" names ${missing})
  if(count EQUAL 1)
    set(lack "the Debian package '${names}' is missing")
  else()
    set(lack "the Debian packages '${names}' are missing")
  endif()
  if(choice STREQUAL "AUTO" AND missing)
    message(STATUS "Not building ${part}: ${lack} (scripts/install-deps --tests installs it all)")
    set(${out} OFF PARENT_SCOPE)
  elseif(choice STREQUAL "AUTO" OR ${setting})
    if(missing)
      message(FATAL_ERROR "${setting} is ON, but for ${part} ${lack} "
                          "(scripts/install-deps --tests installs it all)")
    endif()
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The tests: GoogleTest, and RtMidi, through which the tests' synth listens on JACK as a program
# of someone else's would.
set(missing)
if(NOT KORVATUN_TESTS STREQUAL "OFF")
  pkg_check_modules(RTMIDI QUIET IMPORTED_TARGET rtmidi)
  if(NOT RTMIDI_FOUND)
    list(APPEND missing librtmidi-dev)
  endif()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND missing libgtest-dev)
  endif()
endif()
korvatun_optional("the tests" KORVATUN_TESTS korvatun_build_tests ${missing})

# The benchmarks: Google Benchmark.
set(missing)
if(NOT KORVATUN_BENCHMARKS STREQUAL "OFF")
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND missing libbenchmark-dev)
  endif()
endif()
korvatun_optional("the benchmarks" KORVATUN_BENCHMARKS korvatun_build_benchmarks ${missing})
