# Script mode helper of Embed.cmake: writes OUTPUT from the files at PATHS,
# each served by its name in NAMES.
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS PATHS)
  list(GET NAMES ${index} file)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(8) const unsigned char file_${index}[] = {${bytes}0x00};\n")
  # The trailing zero is not counted in the span; it only keeps empty files legal.
  string(APPEND entries "      {\"${file}\", {file_${index}, sizeof(file_${index}) - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from ${NAMES}; do not edit.
#include <span>

#include \"base/embedded_file.hpp\"

namespace ${NAMESPACE} {
namespace {
${arrays}}  // namespace

std::span<const pelt::EmbeddedFile> ${FUNCTION}() {
  static const pelt::EmbeddedFile files[] = {
${entries}  };
  return files;
}

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
