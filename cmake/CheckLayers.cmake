# Checks every include of the program's sources against cmake/layers.txt and
# keeps the toolkit's headers inside platform/.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${SOURCE_DIR}/cmake/layers.txt" table_lines REGEX "^[^#]")
set(layers "")
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields layer)
  list(APPEND layers "${layer}")
  set("allowed_${layer}" "${fields}")
endforeach()

# The layer of a path: the longest folder in the table it lies in.
function(layer_of path out)
  set(best "")
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}" length)
    string(LENGTH "${best}" best_length)
    if((path MATCHES "^${layer}/" OR path MATCHES "^${layer}\\.[a-z]+$") AND length GREATER best_length)
      set(best "${layer}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Headers of the toolkit and the desktop: only the runtime's backend may use them.
set(toolkit_headers "^(gtk|gdk|gdk-pixbuf|glib|glib-unix|gio|gobject|webkit2|webkit|jsc|JavaScriptCore|X11|xcb|libdbusmenu-glib|dbus)[/.]")

set(faults "")
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.hpp"
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cc"
       "${SOURCE_DIR}/${layer}.cpp" "${SOURCE_DIR}/${layer}.hpp")
  foreach(source IN LISTS sources)
    layer_of("${source}" owner)
    if(NOT owner STREQUAL layer)
      continue()  # a deeper layer's file; checked with that layer
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(include IN LISTS includes)
      if(include MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        layer_of("${target}" target_layer)
        if(target_layer STREQUAL "")
          continue()  # a file beside it or a generated header outside the table
        endif()
        if(NOT target_layer IN_LIST "allowed_${owner}")
          list(APPEND faults "${source}: ${owner} may not include ${target} (${target_layer})")
        endif()
      elseif(include MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "${toolkit_headers}" AND NOT owner MATCHES "^platform")
          list(APPEND faults "${source}: only platform/ may include <${target}>")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "Includes that break the layers (see cmake/layers.txt):\n${report}")
endif()
message(STATUS "layers: ${checked} files keep to cmake/layers.txt")
