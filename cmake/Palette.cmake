# pelt_palette(<output> KIND <css|hpp>)
#
# Makes <output> at build time from platform/palette.txt, the program's one
# table of colours: the shell page's custom properties (css) or a header of
# C++ constants (hpp). Name <output> among the sources of a target in the
# calling folder, so that the target waits for it.
function(pelt_palette output)
  cmake_parse_arguments(PALETTE "" "KIND" "" ${ARGN})
  set(table ${PROJECT_SOURCE_DIR}/platform/palette.txt)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DPALETTE=${table}
      -DNAME=platform/palette.txt
      -DKIND=${PALETTE_KIND}
      -DOUTPUT=${output}
      -P ${PROJECT_SOURCE_DIR}/cmake/PaletteGenerate.cmake
    DEPENDS ${table} ${PROJECT_SOURCE_DIR}/cmake/PaletteGenerate.cmake
    COMMENT "Making ${output} from the palette"
    VERBATIM)
endfunction()
