#pragma once

// A small picture, as icons travel between the program and the desktop.

#include <cstdint>
#include <vector>

namespace pelt::platform {

// A small picture: straight (not premultiplied) RGBA, four bytes a pixel,
// row after row, `width` * `height` * 4 bytes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace pelt::platform
