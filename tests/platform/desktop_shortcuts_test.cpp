// The desktop's shortcuts through GIO, against real services: a stand-in
// portal (portal_standin.py) on the private session bus this test runs on,
// and GNOME's settings schemas on GSettings' keyfile backend in a private
// configuration folder (both set up by the test's command, see
// CMakeLists.txt).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/gio_desktop_shortcuts.hpp"

namespace pelt::platform::gtk {
namespace {

using namespace std::chrono_literals;

// The strings are the id, the description and the preferred trigger, as the logged BindShortcuts
// call shows.
const PortalShortcut kWake{"wake", "唤醒青舟", "CTRL+ALT+g"};

// Polls every 20 ms and looks once more after the deadline, so that a condition met during the
// last sleep still counts.
template <class Check>
bool eventually(Check check, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (check())
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return check();
}

class Portal : public ::testing::Test {
 protected:
  // Also called by hand between the cases of the error test, so it has to bear being run twice:
  // out_ resets itself, the caller resets pid_, and removing a log that does not exist is no
  // error.
  void TearDown() override {
    if (out_ >= 0)
      ::close(std::exchange(out_, -1));
    // The check matters beyond tidiness: kill() with -1, the initial value, would signal every
    // process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      // The name must be free before the next test's stand-in asks for it.
      eventually([] { return !name_owned(); });
    }
    std::filesystem::remove(log_);
  }

  // Asks the bus daemon itself, so it works whether or not a portal is running. A call that fails
  // counts as not owned.
  static bool name_owned() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    // A gboolean is as wide as an int, and g_variant_get writes that full width, so a C++ bool
    // would be too small here.
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    // g_bus_get_sync hands out a new reference to the one shared connection, so this gives back
    // only that reference.
    g_object_unref(bus);
    return owned;
  }

  // Starts the stand-in in `mode` and waits until it owns the portal's name.
  void start(const std::string& mode) {
    // The child's standard output becomes this pipe, and its first line is the sign that it is
    // ready.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child goes straight to exec. If that fails it leaves through _exit, so that it does not
    // run the exit handlers it inherited from the test process.
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl("/usr/bin/python3", "python3", PELT_PORTAL_STANDIN, mode.c_str(), log_.c_str(),
              nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // Zeroed, and read one byte short of its size, so the text stays terminated.
    char line[16] = {};
    // Blocks until the child writes. The parent's copy of the write end is closed by now, so a
    // child that dies early gives end of file, got is 0, and the test fails instead of hanging.
    const ssize_t got = ::read(out[0], line, sizeof line - 1);
    // Kept open until the stand-in ends: it may still be writing the line.
    out_ = out[0];
    ASSERT_GT(got, 0) << "the stand-in portal did not start";
    // Compares five characters only, so the line ending does not matter. A shorter read leaves
    // zero bytes among them and fails.
    ASSERT_EQ(std::string(line, 5), "ready");
  }

  // The stand-in's record of the calls it got.
  std::vector<std::string> calls() const {
    // A log that was never created reads as no calls.
    std::ifstream in{log_};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void press(const std::string& id) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.pelt.Test",
        "Press", g_variant_new("(s)", id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    g_object_unref(bus);
  }

  pid_t pid_ = -1;
  int out_ = -1;
  // The process id keeps parallel test runs apart. Tests within one process share the path, which
  // is why TearDown removes the file.
  std::string log_ = std::filesystem::temp_directory_path() /
                     ("pelt-portal-" + std::to_string(::getpid()) + ".log");
};

bool has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos;
}

TEST_F(Portal, BindsOneShortcutWithItsTriggerAndEachPressToggles) {
  start("ok");
  auto desktop = make_desktop_shortcuts();
  // Atomic because the handler runs on another thread: the test only sleeps and polls here and
  // never turns a main loop itself.
  std::atomic<int> presses = 0;
  const Status bound = desktop->bind_portal_shortcut(
      kWake, [&] { ++presses; }, 3000ms);
  ASSERT_TRUE(bound) << bound.error();
  const auto log = calls();
  // Two records exactly: one session created and one binding made in it.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(has(log[0], R"("call": "CreateSession")"));
  EXPECT_TRUE(has(log[1], R"("call": "BindShortcuts")"));
  EXPECT_TRUE(
      has(log[1], R"("id": "wake", "description": "唤醒青舟", "preferred_trigger": "CTRL+ALT+g")"))
      << log[1];

  press("wake");
  EXPECT_TRUE(eventually([&] { return presses == 1; }));
  press("another");  // not ours
  press("wake");
  EXPECT_TRUE(eventually([&] { return presses == 2; }));
  // eventually() returns as soon as the count is 2, so a press wrongly counted for "another" could
  // still be on its way. The pause gives it time to show up as a 3.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(presses, 2);
}

TEST_F(Portal, ASaveBindsTheNewTriggerInTheSameSession) {
  start("ok");
  auto desktop = make_desktop_shortcuts();
  std::atomic<int> first = 0, second = 0;
  ASSERT_TRUE(desktop->bind_portal_shortcut(
      kWake, [&] { ++first; }, 3000ms));
  ASSERT_TRUE(desktop->bind_portal_shortcut(
      {"wake", "唤醒青舟", "CTRL+SHIFT+h"}, [&] { ++second; }, 3000ms));
  const auto log = calls();
  // Create, bind, bind: a second CreateSession would make it four.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(has(log[2], R"("preferred_trigger": "CTRL+SHIFT+h")"));
  const auto session = [](const std::string& line) {
    // 12 is the length of the searched text, from the quote before session to the quote that opens
    // the value, so at is the first character of the session's path.
    const auto at = line.find(R"("session": ")") + 12;
    return line.substr(at, line.find('"', at) - at);
  };
  EXPECT_EQ(session(log[1]), session(log[2]));
  press("wake");
  EXPECT_TRUE(eventually([&] { return second == 1; }));
  EXPECT_EQ(first, 0) << "only the latest binding's handler runs";
}

TEST_F(Portal, APortalThatBindsOncePerSessionGetsANewSessionForTheNewTrigger) {
  // In this mode a session accepts a single binding, so the second save cannot simply repeat the
  // call as in the test above.
  start("once");
  auto desktop = make_desktop_shortcuts();
  std::atomic<int> presses = 0;
  ASSERT_TRUE(desktop->bind_portal_shortcut(
      kWake, [] {}, 3000ms));
  ASSERT_TRUE(desktop->bind_portal_shortcut(
      {"wake", "唤醒青舟", "ALT+F1"}, [&] { ++presses; }, 3000ms));
  const auto log = calls();
  // The first two records are the first save's. Of the second save's four, the last three are
  // checked: the old session is closed at index 3 before a new one is created at 4 and bound at 5.
  // Left open, the old session could go on holding the shortcut.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(has(log[3], R"("call": "Session.Close")"));
  EXPECT_TRUE(has(log[4], R"("call": "CreateSession")"));
  EXPECT_TRUE(has(log[5], R"("preferred_trigger": "ALT+F1")"));
  press("wake");
  EXPECT_TRUE(eventually([&] { return presses == 1; }));
}

TEST_F(Portal, NoPortalOneWithoutTheInterfaceARefusalOrSilenceAreErrorsInBoundedTime) {
  struct Case {
    const char* mode;  // nullptr: nothing owns the portal's name
    const char* error;
  };
  // The last message quotes the limit passed to bind_portal_shortcut below, so the two numbers
  // have to change together.
  const Case cases[] = {
      {nullptr, "the portal has no org.freedesktop.portal.GlobalShortcuts"},
      {"no-interface", "the portal has no org.freedesktop.portal.GlobalShortcuts"},
      {"refuse", "BindShortcuts: the portal refused"},
      {"silent", "CreateSession: the portal did not answer within 500 ms"},
  };
  for (const auto& c : cases) {
    if (c.mode != nullptr)
      start(c.mode);
    auto desktop = make_desktop_shortcuts();
    const auto before = std::chrono::steady_clock::now();
    std::atomic<int> presses = 0;
    const Status bound = desktop->bind_portal_shortcut(
        kWake, [&] { ++presses; }, 500ms);
    const auto took = std::chrono::steady_clock::now() - before;
    // Fatal, because error() may be read only when the binding failed.
    ASSERT_FALSE(bound) << (c.mode ? c.mode : "none");
    EXPECT_TRUE(has(bound.error(), c.error)) << bound.error();
    // Leaves 1.5 seconds beyond the 500 ms limit for a slow machine, yet is far below GDBus's
    // default call timeout of 25 seconds, so a call made without the limit would be noticed.
    EXPECT_LT(took, 2s) << (c.mode ? c.mode : "none");
    // Frees the portal's name for the next mode. The process is reaped by then, so pid_ is cleared
    // to keep the fixture's own TearDown from signalling a number that may belong to another
    // process.
    TearDown();
    pid_ = -1;
  }
}

// GNOME's custom keybindings, on the keyfile backend of this test's own
// configuration folder.
class Gnome : public ::testing::Test {
 protected:
  // Entries live below this path as custom0/, custom1/ and so on. The closing slash is part of the
  // path, as GSettings requires.
  static constexpr char kFolder[] =
      "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

  void SetUp() override {
    // Checked before the first write, since with another backend the lines below would change the
    // settings of whoever runs the test.
    ASSERT_STREQ(g_getenv("GSETTINGS_BACKEND"), "keyfile");
    media_keys_ = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    // Another keybinding of the user's, and none of ours yet.
    set_list({std::string{kFolder} + "custom0/"});
    write_entry(std::string{kFolder} + "custom0/", "Terminal", "x-terminal-emulator", "<Super>t");
    // GSettings may write in the background; this waits until the writes are done.
    g_settings_sync();
  }
  void TearDown() override {
    // The entries are reset before the list, because the list is the only record of which paths
    // were used.
    for (const std::string& path : list()) {
      GSettings* entry = entry_at(path);
      for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
      g_object_unref(entry);
    }
    g_settings_reset(media_keys_, "custom-keybindings");
    g_settings_sync();
    g_object_unref(media_keys_);
  }

  // This schema is relocatable: it has no path of its own, so each entry needs an object made for
  // its path. The caller owns the reference.
  static GSettings* entry_at(const std::string& path) {
    return g_settings_new_with_path(
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path.c_str());
  }
  static void write_entry(const std::string& path, const char* name, const char* command,
                          const char* binding) {
    GSettings* entry = entry_at(path);
    g_settings_set_string(entry, "name", name);
    g_settings_set_string(entry, "command", command);
    g_settings_set_string(entry, "binding", binding);
    g_object_unref(entry);
  }
  static std::string read(const std::string& path, const char* key) {
    GSettings* entry = entry_at(path);
    gchar* value = g_settings_get_string(entry, key);
    // Copied before g_free releases GLib's string.
    std::string text = value;
    g_free(value);
    g_object_unref(entry);
    return text;
  }
  std::vector<std::string> list() const {
    gchar** paths = g_settings_get_strv(media_keys_, "custom-keybindings");
    std::vector<std::string> listed;
    for (gchar** path = paths; *path != nullptr; ++path) listed.emplace_back(*path);
    g_strfreev(paths);
    return listed;
  }
  void set_list(const std::vector<std::string>& paths) {
    // Holds pointers into paths, so it is valid only while paths is. The null added at the end is
    // how g_settings_set_strv finds the end of the array.
    std::vector<const gchar*> list;
    for (const auto& path : paths) list.push_back(path.c_str());
    list.push_back(nullptr);
    g_settings_set_strv(media_keys_, "custom-keybindings", list.data());
  }
  // The keyfile as GNOME would find it on disk.
  static std::string keyfile() {
    std::ifstream in{std::filesystem::path{g_get_user_config_dir()} / "glib-2.0" / "settings" /
                     "keyfile"};
    // A missing keyfile gives an empty string, which then fails the search for the binding.
    return {std::istreambuf_iterator<char>{in}, {}};
  }

  GSettings* media_keys_ = nullptr;
};

TEST_F(Gnome, WrittenOnceUpdatedWhenDifferentAndOthersLeftAlone) {
  auto desktop = make_desktop_shortcuts();
  const GnomeKeybinding ours{"青舟", "/usr/bin/pelt --toggle", "<Control><Alt>g"};
  ASSERT_EQ(desktop->write_gnome_keybinding(ours), KeybindingWrite::written);
  // custom0 is taken by the user's entry, so the first free number is 1.
  const std::string mine = std::string{kFolder} + "custom1/";
  EXPECT_EQ(list(), (std::vector<std::string>{std::string{kFolder} + "custom0/", mine}));
  EXPECT_EQ(read(mine, "name"), "青舟");
  EXPECT_EQ(read(mine, "command"), "/usr/bin/pelt --toggle");
  EXPECT_EQ(read(mine, "binding"), "<Control><Alt>g");
  // Nothing here calls g_settings_sync, so the write must have reached the disk by the time the
  // method returned. The keyfile stores values as GVariant text, hence the single quotes.
  EXPECT_NE(keyfile().find("binding='<Control><Alt>g'"), std::string::npos) << keyfile();

  // The same again: nothing written, nothing added.
  EXPECT_EQ(desktop->write_gnome_keybinding(ours), KeybindingWrite::unchanged);
  EXPECT_EQ(list().size(), 2u);

  // A new combination saved: the same entry changes.
  ASSERT_EQ(
      desktop->write_gnome_keybinding({"青舟", "/usr/bin/pelt --toggle", "<Control><Shift>h"}),
      KeybindingWrite::written);
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(read(mine, "binding"), "<Control><Shift>h");

  // The user's own keybinding is as it was.
  const std::string theirs = std::string{kFolder} + "custom0/";
  // Checked after two writes and one unchanged call, so that it covers both adding and updating.
  EXPECT_EQ(read(theirs, "name"), "Terminal");
  EXPECT_EQ(read(theirs, "command"), "x-terminal-emulator");
  EXPECT_EQ(read(theirs, "binding"), "<Super>t");
}

// The stored command differs from the new one, so the entry cannot be recognised by its command.
// The test above changes the binding and still expects the same entry, so the binding cannot be
// the mark either.
TEST_F(Gnome, AnEntryOfOursFromBeforeIsFoundWhereverItIs) {
  // The gap between custom0 and custom7 shows that the entry is looked for in the list and not at
  // the next free number.
  const std::string odd = std::string{kFolder} + "custom7/";
  set_list({std::string{kFolder} + "custom0/", odd});
  write_entry(odd, "青舟", "/old/place/pelt --toggle", "<Control><Alt>g");
  auto desktop = make_desktop_shortcuts();
  ASSERT_EQ(desktop->write_gnome_keybinding({"青舟", "/usr/bin/pelt --toggle", "<Control><Alt>g"}),
            KeybindingWrite::written);
  EXPECT_EQ(list().size(), 2u);
  EXPECT_EQ(read(odd, "command"), "/usr/bin/pelt --toggle");
}

// The variables are set for the whole process and are not put back afterwards.
TEST(DesktopSession, WaylandAndGnomeAsTheEnvironmentSays) {
  struct Case {
    const char* type;
    const char* display;
    const char* desktop;
    bool wayland;
    bool gnome;
  };
  // The third row has no session type, so the display decides, and its desktop is a
  // colon-separated list in which one element matches. In the fourth an empty display counts as
  // none.
  const Case cases[] = {
      {"x11", nullptr, "XFCE", false, false},
      {"wayland", nullptr, "GNOME", true, true},
      {nullptr, "wayland-0", "ubuntu:GNOME", true, true},
      {"tty", "", "KDE", false, false},
      {nullptr, nullptr, "sway", false, false},
  };
  // Made once, before the loop changes the environment, so session() has to read the variables
  // anew on each call.
  auto desktop = make_desktop_shortcuts();
  for (const auto& c : cases) {
    for (const auto& [name, value] :
         {std::pair{"XDG_SESSION_TYPE", c.type}, std::pair{"WAYLAND_DISPLAY", c.display},
          std::pair{"XDG_CURRENT_DESKTOP", c.desktop}}) {
      if (value != nullptr)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    const SessionInfo info = desktop->session();
    EXPECT_EQ(info.wayland, c.wayland) << c.desktop;
    EXPECT_EQ(info.gnome, c.gnome) << c.desktop;
  }
}

}  // namespace
}  // namespace pelt::platform::gtk
