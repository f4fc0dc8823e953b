# Script mode helper of Palette.cmake: writes OUTPUT from the colour table
# PALETTE (named NAME in the comment), as the shell page's custom properties
# (KIND css) or as a C++ header of constants (KIND hpp).
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${PALETTE} lines ENCODING UTF-8)
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z][a-z-]*)[ \t]+#([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])[ \t]+#([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])[ \t]*$")
    message(FATAL_ERROR "${NAME}: not a colour line (name #rrggbb #rrggbb): ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  if(name IN_LIST names)
    message(FATAL_ERROR "${NAME}: ${name} is given twice")
  endif()
  list(APPEND names ${name})
  set(light_${name} ${CMAKE_MATCH_2})
  set(dark_${name} ${CMAKE_MATCH_3})
endforeach()

if(KIND STREQUAL "css")
  set(light "")
  set(dark "")
  foreach(name IN LISTS names)
    string(APPEND light "  --${name}: #${light_${name}};\n")
    string(APPEND dark "  --${name}: #${dark_${name}};\n")
  endforeach()
  set(text "/* Generated from ${NAME}; do not edit. Light by default, dark when the root says so. */
:root {
  color-scheme: light;
${light}}

:root[data-theme=\"dark\"] {
  color-scheme: dark;
${dark}}
")
elseif(KIND STREQUAL "hpp")
  set(members "")
  set(light "")
  set(dark "")
  set(entries "")
  foreach(name IN LISTS names)
    string(REPLACE "-" "_" member ${name})
    string(APPEND members "  std::uint32_t ${member};\n")
    string(APPEND light "    .${member} = 0x${light_${name}},\n")
    string(APPEND dark "    .${member} = 0x${dark_${name}},\n")
    string(APPEND entries "    {\"${member}\", 0x${light_${name}}, 0x${dark_${name}}},\n")
  endforeach()
  set(text "// Generated from ${NAME}; do not edit.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelt::platform {

// The program's colours in one theme, each as 0xRRGGBB.
struct Palette {
${members}};

inline constexpr Palette kLightPalette{
${light}};

inline constexpr Palette kDarkPalette{
${dark}};

// The same colours by name, for what names them itself (a style sheet).
struct PaletteColour {
  std::string_view name;
  std::uint32_t light;
  std::uint32_t dark;
};

inline constexpr PaletteColour kPaletteColours[] = {
${entries}};

}  // namespace pelt::platform
")
else()
  message(FATAL_ERROR "KIND must be css or hpp, not ${KIND}")
endif()

file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
