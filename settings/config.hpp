#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelt::settings {

// The user's settings: the site to show, the wake/hide shortcut (both as the
// text the user sees and as Windows virtual-key codes), whether links to
// the site's own pages stay in the window, the site's proxy, the languages
// its text fields are spell-checked in, and whether ads and trackers are
// blocked.
struct Config {
  std::string url;                 // empty: no site chosen yet
  std::string shortcut;            // key names joined with "+", e.g. "Ctrl+Alt+G"
  std::vector<std::uint8_t> keys;  // may be empty: then derived from `shortcut` where needed
  bool keep_site_links = false;    // absent from older files: every link leaves
  // The site's proxy: empty for the desktop's, "direct" for none, else
  // "http://host:port" or "socks5://host:port" (settings/proxy_address.hpp).
  std::string proxy;
  // Language tags such as "en-US" (settings/language_tag.hpp), as the user
  // ticked them; none ticked: no checking. Absent: the locale's languages
  // that have a dictionary, else American English.
  std::optional<std::vector<std::string>> spell_languages;
  bool block_ads = false;  // absent from older files: nothing is blocked
  // Minutes the window may stay hidden in the tray before the site's page
  // is put to sleep (its web process ended); 0 for never.
  std::uint32_t sleep_when_hidden = 0;
  // While hidden, a site web process above this many MiB is reloaded
  // quietly; 0 for no limit.
  std::uint32_t memory_limit_mb = 0;

  friend bool operator==(const Config&, const Config&) = default;
};

// The largest values the file may hold: a week of hiding, a TiB of memory.
inline constexpr std::uint32_t kMaxSleepMinutes = 7 * 24 * 60;
inline constexpr std::uint32_t kMaxMemoryLimitMb = 1024 * 1024;

// The record in force while no settings file exists. The shell page assumes
// the same values until it has asked the host.
inline Config default_config() {
  return Config{"", "Ctrl+Alt+G", {17, 18, 71}, false, "", std::nullopt, false, 0, 0};
}

}  // namespace pelt::settings
