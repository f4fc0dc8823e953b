/*
 * Chooses GPU rendering when a render node under /dev/dri has no virtual driver and opens for this
 * process; a forced software GL setting decides before any device is looked at.
 */
#include "platform/gtk/rendering.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace pelt::platform::gtk {
namespace {

// Kernel drivers that expose a render node without a GPU behind it.
bool is_virtual_driver(std::string_view driver) {
  return driver == "vgem" || driver == "vkms";
}

std::string driver_of(const std::filesystem::path& node) {
  std::error_code error;
  // A link ending in "/i915" gives "i915"; an unreadable one gives an empty name, which does not
  // count as virtual, so the node is still tried.
  const auto link = std::filesystem::read_symlink(
      std::filesystem::path{"/sys/class/drm"} / node.filename() / "device" / "driver", error);
  return error ? std::string{} : link.filename().string();
}

}  // namespace

RenderingChoice choose_site_rendering() {
  if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      forced != nullptr && *forced != '\0' && std::string_view{forced} != "0") {
    return {false, "software GL is forced (LIBGL_ALWAYS_SOFTWARE)"};
  }
  std::error_code error;
  // With `error` passed, a missing directory yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator{"/dev/dri", error}) {
    const auto node = entry.path();
    if (!node.filename().string().starts_with("renderD"))
      continue;
    const std::string driver = driver_of(node);
    if (is_virtual_driver(driver))
      continue;
    // Opening shows whether this process has access; on failure the next node is tried.
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
      continue;
    ::close(fd);
    return {true, "GPU render node " + node.string() + (driver.empty() ? "" : " (" + driver + ")")};
  }
  return {false, "no usable GPU render node"};
}

}  // namespace pelt::platform::gtk
