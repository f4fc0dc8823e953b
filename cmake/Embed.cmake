# pelt_embed_files(<target> NAMESPACE <ns> FUNCTION <fn> FILES <file>...)
#
# Adds a static library <target> with one generated source that defines
#   std::span<const pelt::EmbeddedFile> <ns>::<fn>();
# holding the bytes of each file (paths relative to the calling folder).
# Declare the function in a header of your own.
function(pelt_embed_files target)
  cmake_parse_arguments(EMBED "" "NAMESPACE;FUNCTION" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  set(inputs)
  foreach(file IN LISTS EMBED_FILES)
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DOUTPUT=${output}
      -DNAMESPACE=${EMBED_NAMESPACE}
      -DFUNCTION=${EMBED_FUNCTION}
      -DBASE=${CMAKE_CURRENT_SOURCE_DIR}
      "-DFILES=${EMBED_FILES}"
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake
    COMMENT "Embedding ${EMBED_FILES}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC pelt::base)
endfunction()
