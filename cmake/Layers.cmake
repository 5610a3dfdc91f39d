# Each layer sees only what it may include. A target's headers are linked into an include tree of
# its own in the build directory, under the same paths as in the source tree, so that
# "program/ui/button.h" resolves there for the targets that link it, and a header of a layer that
# was not made visible ("machine/...", SDL) is not found at all.
set(KORVATUN_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# korvatun_expose(TARGET PATH...): the files or folders PATH (from the source root) are what the
# users of TARGET may include, by those paths.
function(korvatun_expose target)
  set(tree ${KORVATUN_INCLUDE_ROOT}/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${tree}/${path} DIRECTORY)
    # A folder exposed whole before is a link into the sources: a file linked inside it would
    # take the place of the source file itself.
    if(IS_SYMLINK ${parent})
      file(REMOVE ${parent})
    endif()
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${tree}/${path})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${tree}/${path} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()
