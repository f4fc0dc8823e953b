#pragma once

// A page's icons: what the engine reports of the icon links a page names,
// and the bounds within which it fetches and reads the one the host chose.
// Which icon, from where and how large is the host's to say; the engine
// fetches and decodes as told.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/image.hpp"

namespace pelt::platform {

// One `<link rel="icon">` of the page: its resolved address and its
// `sizes` and `type` attributes as written.
struct IconLink {
  std::string address;
  std::string sizes;
  std::string type;
};

struct PageIconLinks {
  std::vector<IconLink> links;  // in document order
  // The site's root icon (origin + "/favicon.ico"), which browsers try when
  // a page names none; empty for pages that have no origin of their own.
  std::string fallback;
};

// How a page icon is fetched and read.
struct IconLimits {
  // The schemes fetched from, in lower case ("https", "data").
  std::vector<std::string> schemes;
  // A file larger than this is not read at all.
  std::size_t largest_file = 0;
  // How long the connection may stay silent before the fetch gives up.
  std::chrono::seconds timeout{0};
  // A raster picture whose header names more pixels than this a side is
  // refused before its pixels are decoded.
  int largest_side = 0;
  // The square sizes the icon is drawn at, smallest first; a scalable
  // picture is drawn straight at the largest.
  std::vector<int> sizes;
  // The kind of picture `bytes` hold, told from the bytes themselves, as a
  // MIME type; empty for bytes that are not read. Called off the UI thread.
  std::function<std::string(std::span<const std::uint8_t> bytes)> kind_of;
};

// A fetched icon as square images (IconLimits::sizes), or why it is not used.
using IconHandler = std::function<void(Result<std::vector<Image>> icon)>;

}  // namespace pelt::platform
