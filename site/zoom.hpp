#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::site {

// Zoom levels as a browser steps through them, 1 for 100 %.
inline constexpr double kZoomSteps[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;
inline constexpr double kDefaultZoom = 1.0;

// The next step above or below `level` (which need not be a step), held at
// the limits.
double zoom_in(double level);
double zoom_out(double level);

// The name of the zoom file in the program's data folder.
inline constexpr std::string_view kZoomFile = "zoom.json";

// Levels by site origin, as the file holds them.
using ZoomLevels = std::map<std::string, double, std::less<>>;

// Reads the file's text: a JSON object of levels. An entry that is no level
// within the limits costs only that site its level; anything but an
// object is an error, in the program's words.
Result<ZoomLevels> parse_zoom_levels(std::string_view text);
std::string format_zoom_levels(const ZoomLevels& levels);

// The zoom of each site origin ("https://example.com"), kept in a small
// JSON file, {"origin": level, …}, holding only levels other than 100 %.
// Read once, at the first question; written whole, atomically, on every
// change. A file that cannot be read or understood is reported on the
// standard error stream and left as it is until a new level is stored:
// until then every site shows at 100 %. A store that fails is reported
// there too, and answered in the program's words. Not thread-safe: the
// site view's hooks use it on the UI thread only.
class ZoomStore {
 public:
  // `folder` empty: nothing is kept across runs.
  explicit ZoomStore(std::filesystem::path folder);

  double level_for(const std::string& origin);
  Status store(const std::string& origin, double level);

 private:
  void load();

  std::filesystem::path folder_;
  bool loaded_ = false;
  ZoomLevels levels_;
};

// The program's data folder, or empty when the user's data folder is
// unknown.
std::filesystem::path zoom_folder();

}  // namespace pelt::site
