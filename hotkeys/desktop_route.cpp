/*
 * Decides how the wake shortcut reaches the program. Outside Wayland the key grab does it; on
 * Wayland the desktop's portal is tried first, then on GNOME a keybinding that runs a command, and
 * what remains works only with focus. parts_of() reduces the key codes to modifiers and one key,
 * which portal_trigger() and gnome_accelerator() spell in their own syntax. DesktopRoute::follow()
 * runs the choice and publishes its note, for which settled_note() can wait.
 */
#include "hotkeys/desktop_route.hpp"

#include <algorithm>
#include <cstdio>

#include "base/app_identity.hpp"

namespace pelt::hotkeys {
namespace {

struct Named {
  std::uint8_t code;
  std::string_view name;  // the key symbol's xkb name
};

// Holds the keys that the ranges in key_name() do not cover. A code found in neither place has no
// name, and a combination with it ends as focus only.
constexpr Named kNamedKeys[] = {
    {8, "BackSpace"},      {9, "Tab"},          {13, "Return"},       {19, "Pause"},
    {27, "Escape"},        {32, "space"},       {33, "Page_Up"},      {34, "Page_Down"},
    {35, "End"},           {36, "Home"},        {37, "Left"},         {38, "Up"},
    {39, "Right"},         {40, "Down"},        {44, "Print"},        {45, "Insert"},
    {46, "Delete"},        {93, "Menu"},        {106, "KP_Multiply"}, {107, "KP_Add"},
    {109, "KP_Subtract"},  {110, "KP_Decimal"}, {111, "KP_Divide"},   {186, "semicolon"},
    {187, "equal"},        {188, "comma"},      {189, "minus"},       {190, "period"},
    {191, "slash"},        {192, "grave"},      {219, "bracketleft"}, {220, "backslash"},
    {221, "bracketright"}, {222, "apostrophe"},
};

std::optional<std::string> key_name(std::uint8_t code) {
  // Letters are named in lower case because Shift travels as a modifier of its own. The ranges
  // below count from their first code: 97 gives "KP_1", 112 "F1" and 135 "F24".
  if (code >= 'A' && code <= 'Z')
    return std::string(1, static_cast<char>(code - 'A' + 'a'));
  if (code >= '0' && code <= '9')
    return std::string(1, static_cast<char>(code));
  if (code >= 96 && code <= 105)
    return "KP_" + std::to_string(code - 96);
  if (code >= 112 && code <= 135)
    return "F" + std::to_string(code - 111);
  for (const auto& [named, name] : kNamedKeys) {
    if (named == code)
      return std::string{name};
  }
  return std::nullopt;
}

struct Parts {
  bool shift = false, control = false, alt = false, super = false;
  std::string key;
};

// Order and repeats do not matter: Ctrl, A, A gives control and "a". Ctrl, A, B gives none, as do
// modifiers alone. One ordinary key without modifiers is accepted.
std::optional<Parts> parts_of(const KeyCodeList& keys) {
  Parts parts;
  std::optional<std::uint8_t> main;
  for (std::uint8_t code : keys) {
    switch (code) {
      case kShiftCode:
        parts.shift = true;
        break;
      case kCtrlCode:
        parts.control = true;
        break;
      case kAltCode:
        parts.alt = true;
        break;
      case kLeftWinCode:
      case kRightWinCode:
        parts.super = true;
        break;
      default:
        if (main && *main != code)
          return std::nullopt;  // two ordinary keys
        main = code;
    }
  }
  if (!main)
    return std::nullopt;  // modifiers only
  auto name = key_name(*main);
  if (!name)
    return std::nullopt;
  parts.key = std::move(*name);
  return parts;
}

// GNOME splits the command as a shell would; a path with spaces or quotes
// in it goes in single quotes.
std::string shell_word(std::string_view text) {
  // The empty text needs its own test, since all_of() holds for it; it must become '' or the word
  // would vanish from the command.
  const bool plain = !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+';
  });
  if (plain)
    return std::string{text};
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string{"'\\''"} : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string focus_only_note(std::string_view command) {
  return "在这个 Wayland 会话中，唤醒快捷键只在青舟的窗口有焦点时有效；要在任何地方唤醒青舟，"
         "请在桌面的键盘设置中添加快捷键，命令为 " +
         std::string{command} + "。";
}

std::string cannot_express_note(bool gnome) {
  return gnome ? "桌面的全局快捷键服务和 GNOME "
                 "的快捷键设置只接受修饰键加一个普通键，无法使用这个组合键。"
               : "桌面的全局快捷键服务只接受修饰键加一个普通键，无法使用这个组合键。";
}

// A further app's commands name it: its own toggle, not the default app's.
std::string toggle_options() {
  const base::AppIdentity& app = base::current_app();
  // Both forms begin with a space, because callers append them directly to the program's word.
  return app.is_default() ? std::string{" --toggle"} : " --app " + app.id + " --toggle";
}

std::string wake_command(std::string_view program, bool found_as_pelt) {
  return (found_as_pelt ? std::string{"pelt"} : shell_word(program)) + toggle_options();
}

// Modifiers come out in a fixed order, whatever the order of `keys`: Shift, Ctrl, A gives
// "CTRL+SHIFT+a".
std::optional<std::string> portal_trigger(const KeyCodeList& keys) {
  const auto parts = parts_of(keys);
  if (!parts)
    return std::nullopt;
  std::string text;
  if (parts->control)
    text += "CTRL+";
  if (parts->alt)
    text += "ALT+";
  if (parts->shift)
    text += "SHIFT+";
  if (parts->super)
    text += "LOGO+";
  return text + parts->key;
}

// The same combination in GNOME's syntax: Shift, Ctrl, A gives "<Control><Shift>a".
std::optional<std::string> gnome_accelerator(const KeyCodeList& keys) {
  const auto parts = parts_of(keys);
  if (!parts)
    return std::nullopt;
  std::string text;
  if (parts->control)
    text += "<Control>";
  if (parts->alt)
    text += "<Alt>";
  if (parts->shift)
    text += "<Shift>";
  if (parts->super)
    text += "<Super>";
  return text + parts->key;
}

WakeRoute route_wake_shortcut(platform::DesktopShortcuts& desktop, const KeyCodeList& keys,
                              const WakeProgram& program, std::function<void()> toggle) {
  const platform::SessionInfo session = desktop.session();
  if (!session.wayland)
    return {WakePath::key_grab, {}};

  // Both spellings are made before the desktop is asked for anything, so a combination that cannot
  // be expressed leaves no half-made registration.
  const auto trigger = portal_trigger(keys);
  const auto accelerator = gnome_accelerator(keys);
  if (!trigger || !accelerator) {
    // Nothing is handed to the desktop half: the grab serves where it can.
    return {WakePath::focus_only,
            cannot_express_note(session.gnome) + focus_only_note(program.command)};
  }

  const base::AppIdentity& app = base::current_app();
  const platform::PortalShortcut shortcut{
      std::string{kPortalShortcutId},
      app.is_default() ? std::string{kPortalDescription} : "唤醒" + app.name, *trigger};
  auto bound = desktop.bind_portal_shortcut(shortcut, std::move(toggle), kPortalLimit);
  if (bound)
    return {WakePath::portal, {}};
  std::fprintf(stderr, "Pelt: the desktop's global-shortcut service cannot take the shortcut: %s\n",
               bound.error().c_str());

  // This path does not use `toggle`, which went to the portal attempt: GNOME starts the program
  // again with the toggle option, so the command needs its quoted path.
  if (session.gnome) {
    // Each app keeps a keybinding of its own name.
    const platform::GnomeKeybinding keybinding{
        app.is_default() ? std::string{kGnomeKeybindingName} : base::program_title(app),
        shell_word(program.path) + toggle_options(), *accelerator};
    auto written = desktop.write_gnome_keybinding(keybinding);
    if (written)
      return {WakePath::gnome_keybinding, {}};
    std::fprintf(stderr, "Pelt: cannot write GNOME's keybinding for the shortcut: %s\n",
                 written.error().c_str());
  }
  return {WakePath::focus_only, focus_only_note(program.command)};
}

WakeRoute DesktopRoute::follow(const KeyCodeList& keys) {
  // Held for the whole choice, so two changes of shortcut cannot interleave their calls to the
  // desktop. `note_mutex_` is taken only to store the result, so note() need not wait for those
  // calls.
  std::lock_guard serial{follow_mutex_};
  WakeRoute route = route_wake_shortcut(desktop_, keys, program_, toggle_);
  grab_acts_ = hotkeys::key_grab_acts(route.path);
  {
    std::lock_guard lock{note_mutex_};
    note_ = route.note;
    followed_ = true;
  }
  // Notified after the inner lock is released, so a woken waiter can take it at once.
  settled_.notify_all();
  return route;
}

std::string DesktopRoute::note() const {
  std::lock_guard lock{note_mutex_};
  return note_;
}

std::optional<std::string> DesktopRoute::settled_note(std::chrono::milliseconds limit) const {
  std::unique_lock lock{note_mutex_};
  // The predicate covers a route settled before the wait began, as well as spurious wake-ups. None
  // means the time ran out; an empty note means the route is settled with nothing to tell.
  if (!settled_.wait_for(lock, limit, [this] { return followed_; }))
    return std::nullopt;
  return note_;
}

}  // namespace pelt::hotkeys
