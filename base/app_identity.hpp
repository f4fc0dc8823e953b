#pragma once

#include <string>
#include <string_view>

namespace pelt::base {

// The identifier of the app that exists from the first install on. Every
// further app's identifier is this one, a dot and a slug.
inline constexpr std::string_view kDefaultAppId = "app.ferrow.desktop";

// One app: the identifier that keys its folders, its single running
// instance, its window class, tray item and desktop entries, and the name
// the user gave it (empty for the default app, which is called 青舟).
struct AppIdentity {
  std::string id{kDefaultAppId};
  std::string name;

  bool is_default() const { return id == kDefaultAppId; }
};

// The slug of a further app's identifier ("mail" in
// "app.ferrow.desktop.mail"); empty for the default app.
std::string_view slug_of(std::string_view id);

// Whether `id` is the default identifier or the default one with a slug:
// 1 to 40 characters of a-z, 0-9 and '_', not starting with a digit. Such
// an identifier is a D-Bus name, a desktop-entry id and a file name alike.
bool is_app_id(std::string_view id);

// The window's and the tray's title: "Pelt · 青舟" for the default app,
// "<name> · 青舟" for a further one.
std::string program_title(const AppIdentity& app);

// The app this run is. main() chooses it once from the command line,
// before the toolkit or any thread starts, and it never changes after:
// every folder, name and title of the run is read from it.
const AppIdentity& current_app();
void use_app(AppIdentity app);

}  // namespace pelt::base
