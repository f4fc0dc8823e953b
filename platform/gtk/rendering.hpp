#pragma once

// Whether the site view composites its layers. Compositing pays off where a
// GPU draws the layers; without one the engine loads a software GL stack
// into the web process (tens of MB, and CPU on every frame), so the site
// then draws without it. Decided once at start from what the machine has.

#include <string>

namespace pelt::platform::gtk {

struct RenderingChoice {
  bool gpu = false;    // a GPU render node the engine can use
  std::string reason;  // one line for the start-up log
};

RenderingChoice choose_site_rendering();

}  // namespace pelt::platform::gtk
