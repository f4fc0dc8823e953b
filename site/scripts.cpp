/*
 * Hands out the scripts embedded in the program, looked up by file name on first use and kept in
 * function statics afterwards. A name that is not embedded ends the program.
 */
#include "site/scripts.hpp"

#include <cstdlib>

namespace pelt::site {
namespace {

std::string_view embedded_text(std::string_view path) {
  for (const auto& file : embedded_scripts()) {
    if (file.path == path) {
      return file.text();
    }
  }
  // The build embeds every file; a missing one is a build fault, not a runtime state.
  std::abort();
}

}  // namespace

std::string_view link_script() {
  static const std::string_view text = embedded_text("link_script.js");
  return text;
}

std::string_view probe_script() {
  static const std::string_view text = embedded_text("probe.js");
  return text;
}

std::string_view badge_script() {
  static const std::string_view text = embedded_text("badge.js");
  return text;
}

const std::string& watch_script() {
  // The pieces join into (post, badge) => { (watch)(probe, post); (relay)(badge); }, so watch.js
  // and badge_relay.js must each be a single function expression.
  static const std::string text = "(post, badge) => { (" + std::string{embedded_text("watch.js")} +
                                  ")(" + std::string{probe_script()} + ", post); (" +
                                  std::string{embedded_text("badge_relay.js")} + ")(badge); }";
  return text;
}

}  // namespace pelt::site
