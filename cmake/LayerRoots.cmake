# pelt_layer_root(<target>)
#
# Gives <target> the include root of the folder it is defined in. The root
# is a folder in the build tree that holds only this layer, as a link named
# like the layer's folder, so `#include "settings/config.hpp"` reads the same
# everywhere. A library sees its own layer and, through what it links, the
# layers below it and nothing else: an include that reaches up a layer does
# not compile. cmake/layers.txt writes the order down for people to read.
#
# A layer whose folder holds other layers (platform/ holds platform/gtk and
# platform/x11) gets a folder of links to its own files instead, so that the
# layers inside it stay out of sight.
function(pelt_layer_root target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${folder}")
  set(root ${PROJECT_BINARY_DIR}/layer-roots/${name})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  get_property(made GLOBAL PROPERTY pelt_layer_root_${name})
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY pelt_layer_root_${name} TRUE)

  file(REMOVE_RECURSE ${root})
  file(GLOB nested LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  if(nested)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(file_name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${file_name} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
endfunction()

# pelt_layer_generated(<target> <file> <variable>)
#
# Sets <variable> to the path of <file>, a header the build makes for the
# layer of <target> (defined in the calling folder), and gives <target> the
# include root that holds it: a root of the layer's made headers only, so
# that `#include "platform/palette.hpp"` reads like any of the layer's own.
function(pelt_layer_generated target file variable)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${folder}")
  set(root ${PROJECT_BINARY_DIR}/layer-generated/${name})
  file(MAKE_DIRECTORY ${root}/${folder})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  set(${variable} ${root}/${folder}/${file} PARENT_SCOPE)
endfunction()
