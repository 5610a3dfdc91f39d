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

if(KORVATUN_TESTS)
  # The tests' synth listens on JACK through RtMidi, as a program of someone else's would.
  korvatun_require_pkg(RTMIDI rtmidi librtmidi-dev)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest is missing: install the Debian package 'libgtest-dev'")
  endif()
endif()
