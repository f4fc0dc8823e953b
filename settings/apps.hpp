#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_identity.hpp"
#include "base/result.hpp"
#include "settings/config.hpp"

namespace pelt::settings {

// What the default app is called where apps are listed.
inline constexpr std::string_view kDefaultAppName = "青舟";
// A further app's name, in its configuration folder.
inline constexpr std::string_view kAppFileName = "app.json";
// Names longer than this are refused: a window title, a tray item and a
// launcher entry show none of it.
inline constexpr std::size_t kMaxAppName = 64;

// The name the user gave, trimmed of spaces at either end; refused when
// empty, longer than kMaxAppName characters, not UTF-8, or holding a line
// break or another control character.
Result<std::string> check_app_name(std::string_view name);

// The slug a checked name gives: transliterated to Latin letters (Chinese
// by its pinyin), lower case, every run of other characters one '_', cut to
// 32 characters; "app" when nothing is left, "app_" before a leading digit.
std::string slug_for_name(std::string_view name);

// The identifier of the app with `slug`.
std::string app_id_for(std::string_view slug);

// Says why `id` names no app in `config_home`, or gives that app: the
// default one, or a further one whose folder holds its name.
Result<base::AppIdentity> find_app(const std::filesystem::path& config_home, std::string_view id);

// Every app: the default one first, then the further ones by identifier.
std::vector<base::AppIdentity> list_apps(const std::filesystem::path& config_home);

// Makes a new app named `name`: its configuration folder is created with
// one mkdir, which fails where the folder exists, so two creations at once
// never share one; a taken slug moves on to "<slug>_2", "<slug>_3", …
Result<base::AppIdentity> create_app(const std::filesystem::path& config_home,
                                     std::string_view name);

// The app's settings, as its own run reads them (defaults without a file).
Result<Config> load_app_config(const std::filesystem::path& config_home, std::string_view id);

// The text that ends a refused identifier's error: where to find the right one.
inline constexpr std::string_view kListAppsHint = "（用 pelt --list-apps 查看已有的应用）";

}  // namespace pelt::settings
