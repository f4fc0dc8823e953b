#pragma once

#include <span>

#include "base/embedded_file.hpp"

namespace pelt::ui {

// The shell page's files (index.html, its script modules, style.css,
// mark.svg), served to the shell and overlay web views from the program's
// own origin.
std::span<const pelt::EmbeddedFile> embedded_files();

}  // namespace pelt::ui
