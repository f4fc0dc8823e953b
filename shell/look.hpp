#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/palette.hpp"

namespace pelt::shell {

// What the bar looked like the last time the site was shown, kept so that
// the next start draws its first frame with it instead of an empty strip.
inline constexpr std::string_view kLookFile = "look.json";

// The longest icon kept: an SVG data: address of at most this many bytes. Larger
// icons (and icons the site serves from an address) are not kept; the bar
// shows the program's mark until the site's own arrives.
inline constexpr std::size_t kLookIconLimit = 16 * 1024;
// A file larger than this is not a look file the program wrote.
inline constexpr std::size_t kLookFileLimit = 64 * 1024;

// The site area of a site remembered dark, until its page has painted: the
// dark bar's colour (0xRRGGBB), so the window does not flash white under it.
inline constexpr std::uint32_t kDarkSiteBackground = platform::kDarkPalette.bar;

struct Look {
  std::string title;  // empty: the program's own
  std::string theme;  // "dark", "light" or empty (the desktop's)
  std::string icon;   // a data:image/svg+xml address, or empty
  friend bool operator==(const Look&, const Look&) = default;
};

// The look a site's snapshot gives the bar: its title and theme as they are,
// its icon only when it is an inline SVG (the only inline icon the bar
// shows) within kLookIconLimit.
Look look_of(std::string_view title, std::string_view theme, std::string_view icon);

// The look `text` (a look file's bytes) keeps for `site`, or nothing when
// the text is not a look file, is too large, or was written for another
// site. Nothing is reported: the file is a cache.
std::optional<Look> read_look(std::string_view text, std::string_view site);

// The look file's bytes for `site`.
std::string write_look(std::string_view site, const Look& look);

// The look kept in `folder` for `site`; the program's defaults (an empty
// Look) when there is none for it or the file cannot be read. Any thread.
Look load_look(const std::filesystem::path& folder, std::string_view site);

// Keeps the look of the site shown in `folder`, writing the file only when
// the look changed since it was last written (or read). offer() is cheap and
// made on the UI thread; write_pending() does the writing, on a worker, and
// writes only the newest look offered meanwhile.
class LookKeeper {
 public:
  explicit LookKeeper(std::filesystem::path folder);
  // Notes the look of `site` as the one on disk already (read at start).
  void known(std::string site, Look look);
  // True when a write must be scheduled (none is pending yet).
  bool offer(std::string site, Look look);
  // Writes the newest offered look if it differs from the one on disk.
  Status write_pending();

 private:
  std::filesystem::path folder_;
  std::mutex writing_;
  std::mutex mutex_;
  std::optional<std::pair<std::string, Look>> written_;
  std::optional<std::pair<std::string, Look>> pending_;
  bool scheduled_ = false;
};

}  // namespace pelt::shell
