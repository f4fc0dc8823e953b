/*
 * Compares key combinations with those in the apps' settings files. app_holding() walks the apps
 * and answers with the first match; free_shortcut() puts its candidates through the same test, so
 * both judge by the same rule.
 */
#include "hotkeys/app_shortcuts.hpp"

#include "hotkeys/shortcut_text.hpp"
#include "hotkeys/shortcut_watch.hpp"
#include "settings/apps.hpp"

namespace pelt::hotkeys {

std::optional<std::string> app_holding(const std::filesystem::path& config_home,
                                       std::string_view self, const KeyCodeList& keys) {
  // Both sides go through normalise(), so the plain comparison below ignores order and repeats.
  const KeyCodeList wanted = normalise(keys);
  if (wanted.empty())
    return std::nullopt;
  for (const base::AppIdentity& app : settings::list_apps(config_home)) {
    if (app.id == self)
      continue;
    // A file that cannot be read holds nothing: its app starts on the
    // defaults, and the grab says so if they clash.
    const auto config = settings::load_app_config(config_home, app.id);
    if (config && normalise(keys_of(*config)) == wanted)
      return app.is_default() ? std::string{settings::kDefaultAppName} : app.name;
  }
  return std::nullopt;
}

std::string taken_by_app_text(std::string_view name) {
  return "此快捷键已被「" + std::string{name} + "」使用";
}

std::optional<FreeShortcut> free_shortcut(const std::filesystem::path& config_home) {
  for (char digit = '1'; digit <= '9'; ++digit) {
    // A digit's key code equals its character code: '3' gives "Ctrl+Alt+3" with codes 17, 18 and
    // 51. The lowest free digit wins.
    FreeShortcut shortcut{std::string{"Ctrl+Alt+"} + digit,
                          {17, 18, static_cast<std::uint8_t>(digit)}};
    if (!app_holding(config_home, {}, shortcut.keys))
      return shortcut;
  }
  return std::nullopt;
}

}  // namespace pelt::hotkeys
