/*
 * Turns the bar's look into a small JSON file and back, and decides when that file needs writing.
 * Reading goes from load_look to read_look, which takes a file whole or not at all. Writing goes
 * through one slot: offer fills it, write_pending empties it to disk, and mutex_ guards the slot,
 * the flag and the last written look.
 */
#include "shell/look.hpp"

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"

namespace pelt::shell {
namespace {

// Titles longer than the site probe's cut are not a look the program wrote.
constexpr std::size_t kTitleBytesLimit = 4 * 512;

bool is_theme(std::string_view theme) {
  return theme.empty() || theme == "dark" || theme == "light";
}

// The bar shows inline icons only as SVG; the picture shows what the bar will.
bool is_kept_icon(std::string_view icon) {
  return icon.size() <= kLookIconLimit && icon.starts_with("data:image/svg+xml");
}

}  // namespace

// Mends where read_look refuses: a title of 3000 bytes is cut to 2048, an unknown theme becomes
// empty, and an icon of 16385 bytes is dropped.
Look look_of(std::string_view title, std::string_view theme, std::string_view icon) {
  Look look;
  look.title = std::string{title.substr(0, kTitleBytesLimit)};
  look.theme = is_theme(theme) ? std::string{theme} : std::string{};
  if (is_kept_icon(icon))
    look.icon = std::string{icon};
  return look;
}

std::optional<Look> read_look(std::string_view text, std::string_view site) {
  if (text.size() > kLookFileLimit)
    return std::nullopt;
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so fails
  // the next test.
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object())
    return std::nullopt;
  auto string_at = [&](const char* name) -> std::optional<std::string> {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_string())
      return std::nullopt;
    return found->get<std::string>();
  };
  const auto owner = string_at("site");
  const auto title = string_at("title");
  const auto theme = string_at("theme");
  const auto icon = string_at("icon");
  if (!owner || !title || !theme || !icon || site.empty() || *owner != site)
    return std::nullopt;
  if (title->size() > kTitleBytesLimit || !is_theme(*theme) ||
      !(icon->empty() || is_kept_icon(*icon)))
    return std::nullopt;
  return Look{*title, *theme, *icon};
}

std::string write_look(std::string_view site, const Look& look) {
  nlohmann::ordered_json json;
  json["site"] = site;
  json["title"] = look.title;
  json["theme"] = look.theme;
  json["icon"] = look.icon;
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Look load_look(const std::filesystem::path& folder, std::string_view site) {
  if (folder.empty())
    return {};
  auto bytes = base::read_small_file(folder / kLookFile);
  if (!bytes || !*bytes)
    return {};
  return read_look(**bytes, site).value_or(Look{});
}

LookKeeper::LookKeeper(std::filesystem::path folder) : folder_(std::move(folder)) {}

void LookKeeper::known(std::string site, Look look) {
  std::lock_guard lock{mutex_};
  written_.emplace(std::move(site), std::move(look));
}

// The caller that gets true must have write_pending run, since later offers return false until it
// clears scheduled_. Looks A, B and C offered before that give true, false, false, and only C is
// written.
bool LookKeeper::offer(std::string site, Look look) {
  std::lock_guard lock{mutex_};
  pending_.emplace(std::move(site), std::move(look));
  if (scheduled_)
    return false;
  scheduled_ = true;
  return true;
}

Status LookKeeper::write_pending() {
  // One writer at a time, each taking the newest look once the one before
  // has finished: an older look never lands after a newer one.
  std::lock_guard writing{writing_};
  std::pair<std::string, Look> next;
  {
    std::lock_guard lock{mutex_};
    // Cleared before the write, so an offer made during it schedules another run.
    scheduled_ = false;
    if (!pending_)
      return {};
    next = std::move(*pending_);
    pending_.reset();
    if (written_ == next)
      return {};
  }
  if (folder_.empty() || next.first.empty())
    return {};
  // mutex_ is free here, so offer does not wait for the disk. After a failure written_ stays as it
  // was, and the same look offered again is tried again.
  auto stored = base::replace_file(folder_, kLookFile, write_look(next.first, next.second));
  if (stored) {
    std::lock_guard lock{mutex_};
    written_ = std::move(next);
  }
  return stored;
}

}  // namespace pelt::shell
