#include "site/zoom.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "settings/settings_file.hpp"
#include "shell/save_failure.hpp"

namespace pelt::site {
namespace {

// Steps are compared with room for the rounding of stored levels.
constexpr double kSlack = 0.005;

void report(const std::string& text) {
  std::fprintf(stderr, "Pelt: %s\n", text.c_str());
}

}  // namespace

double zoom_in(double level) {
  for (double step : kZoomSteps) {
    if (step > level + kSlack)
      return step;
  }
  return kMaxZoom;
}

double zoom_out(double level) {
  double below = kMinZoom;
  for (double step : kZoomSteps) {
    if (step < level - kSlack)
      below = step;
  }
  return below;
}

Result<ZoomLevels> parse_zoom_levels(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object())
    return fail("不是缩放记录（应为 JSON 对象）");
  ZoomLevels levels;
  // A single odd entry costs only that site its level.
  for (const auto& [origin, level] : json.items()) {
    if (level.is_number() && level.get<double>() >= kMinZoom && level.get<double>() <= kMaxZoom)
      levels[origin] = level.get<double>();
  }
  return levels;
}

std::string format_zoom_levels(const ZoomLevels& levels) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [name, value] : levels) json[name] = value;
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

ZoomStore::ZoomStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

void ZoomStore::load() {
  loaded_ = true;
  if (folder_.empty())
    return;
  const auto path = folder_ / kZoomFile;
  auto bytes = base::read_small_file(path);
  std::string problem;
  if (!bytes) {
    problem = bytes.error();
  } else if (!*bytes) {
    return;  // no file yet: every site at 100 %
  } else {
    auto levels = parse_zoom_levels(**bytes);
    if (levels) {
      levels_ = std::move(*levels);
      return;
    }
    problem = levels.error();
  }
  report("忽略缩放记录 " + path.string() + "（" + problem +
         "），各网站按 100% 显示，调整缩放后重写此文件");
}

double ZoomStore::level_for(const std::string& origin) {
  if (!loaded_)
    load();
  auto found = levels_.find(origin);
  return found == levels_.end() ? kDefaultZoom : found->second;
}

Status ZoomStore::store(const std::string& origin, double level) {
  if (!loaded_)
    load();
  if (level > kDefaultZoom - kSlack && level < kDefaultZoom + kSlack) {
    levels_.erase(origin);
  } else {
    levels_[origin] = level;
  }
  if (folder_.empty())
    return fail("没有保存缩放的数据文件夹");
  auto stored = base::replace_file(folder_, kZoomFile, format_zoom_levels(levels_));
  if (stored)
    return stored;
  const std::string text =
      shell::save_failure_text("缩放记录", folder_ / kZoomFile, stored.error());
  report(text);
  return fail(text);
}

std::filesystem::path zoom_folder() {
  return settings::data_folder().value_or(std::filesystem::path{});
}

}  // namespace pelt::site
