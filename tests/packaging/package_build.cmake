# cmake -DBUILD_DIR=... -DOUTPUT=... -P package_build.cmake
#
# Makes the Debian package of the build in BUILD_DIR as the README does (cpack -G DEB), but into
# the folder OUTPUT, so that a package of the user's own in the build folder is left alone. The
# package tests read it from there.
cmake_minimum_required(VERSION 3.25)
foreach(variable BUILD_DIR OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_build.cmake: ${variable} is not set")
  endif()
endforeach()
find_program(shlibdeps dpkg-shlibdeps)
if(NOT shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps is missing: scripts/install-deps --tests installs it")
endif()

file(REMOVE_RECURSE "${OUTPUT}")
execute_process(
  COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUTPUT}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${OUTPUT}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB made ${count} packages (status ${status}):\n${output}")
endif()
