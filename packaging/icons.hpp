#pragma once

#include <span>

#include "base/embedded_file.hpp"

namespace pelt::packaging {

// The program icon as PNG images of 16 to 256 pixels.
std::span<const EmbeddedFile> icon_images();

}  // namespace pelt::packaging
