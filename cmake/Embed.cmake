# pelt_embed_files(<target> NAMESPACE <ns> FUNCTION <fn> FILES <file>...)
#
# Adds a static library <target> with one generated source that defines
#   std::span<const pelt::EmbeddedFile> <ns>::<fn>();
# holding the bytes of each file: a path relative to the calling folder is
# served by that path, a full path (a file the build makes) by its name.
# Declare the function in a header of your own.
function(pelt_embed_files target)
  cmake_parse_arguments(EMBED "" "NAMESPACE;FUNCTION" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  set(inputs)
  set(names)
  foreach(file IN LISTS EMBED_FILES)
    if(IS_ABSOLUTE ${file})
      list(APPEND inputs ${file})
      get_filename_component(name ${file} NAME)
      list(APPEND names ${name})
    else()
      list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      list(APPEND names ${file})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DOUTPUT=${output}
      -DNAMESPACE=${EMBED_NAMESPACE}
      -DFUNCTION=${EMBED_FUNCTION}
      "-DPATHS=${inputs}"
      "-DNAMES=${names}"
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    COMMENT "Embedding ${names}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC pelt::base)
endfunction()
