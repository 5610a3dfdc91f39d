# Each layer sees only the folders it may include. A layer's folders are linked into an include
# tree of its own in the build directory, so that "ui/button.h" resolves there and a header of a
# layer below that was not made visible ("machine/...", SDL) is not found at all.
set(KORVATUN_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# korvatun_layer_include_tree(NAME FOLDER...): an include tree NAME holding the given folders.
function(korvatun_layer_include_tree name)
  set(tree ${KORVATUN_INCLUDE_ROOT}/${name})
  file(MAKE_DIRECTORY ${tree})
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${tree}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${tree}/${folder} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# korvatun_layer(TARGET FOLDER): TARGET's headers are reached as "FOLDER/...", and only through
# TARGET (or a target that links it publicly).
function(korvatun_layer target folder)
  korvatun_layer_include_tree(${folder} ${folder})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${KORVATUN_INCLUDE_ROOT}/${folder})
  else()
    target_include_directories(${target} PUBLIC ${KORVATUN_INCLUDE_ROOT}/${folder})
  endif()
endfunction()
