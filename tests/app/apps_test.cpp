/*
 * Checks how separate web apps are made, listed, started and removed, each with its own
 * identifier, settings, data and launcher entry. The first tests compare the text of entries and
 * touch no disk. The Apps fixture passes in a set of folders under one temporary folder, so what a
 * call makes or leaves can be looked up on disk. The remaining tests call functions that take no
 * folders, so they redirect the user's folders before the first call.
 */
#include "app/apps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/app_entry.hpp"
#include "app/autostart.hpp"
#include "settings/apps.hpp"
#include "settings/settings_file.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string and no error, so a search in the result
// finds nothing and the calling check fails.
std::string read(const fs::path& file) {
  std::stringstream text;
  text << std::ifstream{file}.rdbuf();
  return text.str();
}

// What desktop-file-validate says of `file`: empty when it finds nothing.
std::string validate(const fs::path& file) {
  const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return "cannot run desktop-file-validate";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose gives the wait status, not the plain exit code: on Linux an exit code of 1 arrives as
  // 256.
  const int status = ::pclose(pipe);
  // Output is returned even with status 0, so a mere warning also fails a test that expects an
  // empty string.
  return status == 0 ? out : "status " + std::to_string(status) + ": " + out;
}

TEST(AppEntry, NamesTheAppItsStartAndItsWindowClass) {
  // The identifier stays ASCII while the shown name is 邮件. StartupWMClass has to equal the
  // identifier after --app, because desktops use it to match a window to its launcher.
  const base::AppIdentity mail{"app.ferrow.desktop.you_jian", "邮件"};
  EXPECT_EQ(*app_entry("/usr/bin/pelt", mail, "app.ferrow.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=邮件\n"
            "Comment=A web app of Pelt\n"
            "Comment[zh_CN]=青舟网页应用\n"
            "Exec=/usr/bin/pelt --app app.ferrow.desktop.you_jian %U\n"
            "TryExec=/usr/bin/pelt\n"
            "Icon=app.ferrow.desktop\n"
            "Terminal=false\n"
            "Categories=Network;\n"
            "StartupNotify=true\n"
            "StartupWMClass=app.ferrow.desktop.you_jian\n");
}

TEST(AppEntry, NameAndExecAreEscapedAsLaunchersReadThem) {
  // Name is a plain string, not a command line, so only the file's own escaping applies: a space
  // becomes \s and a backslash is doubled, while quotes, $ and % stay as they are. "My Mail" is
  // written My\sMail.
  const std::pair<std::string, std::string> names[] = {
      {"My Mail", "Name=My\\sMail\n"},
      {R"(a\b)", R"(Name=a\\b)"
                 "\n"},
      {"\"q\" 'r' $HOME; `id` %U &|<>", "Name=\"q\"\\s'r'\\s$HOME;\\s`id`\\s%U\\s&|<>\n"},
  };
  for (const auto& [name, line] : names) {
    const auto entry =
        app_entry("/opt/my apps/pelt", {"app.ferrow.desktop.x", name}, "/a b/icon.png");
    ASSERT_TRUE(entry) << name;
    EXPECT_NE(entry->find("\n" + line), std::string::npos) << *entry;
    // In Exec a space is handled by quotes around the program instead, and the arguments have to
    // stay outside those quotes.
    EXPECT_NE(entry->find("\nExec=\"/opt/my apps/pelt\" --app app.ferrow.desktop.x %U\n"),
              std::string::npos)
        << *entry;
    EXPECT_NE(entry->find("\nIcon=/a\\sb/icon.png\n"), std::string::npos) << *entry;
  }
  // A path no entry can start is refused, as for the login entry.
  EXPECT_FALSE(app_entry("pelt", {"app.ferrow.desktop.x", "x"}, "i"));
  EXPECT_FALSE(app_entry("/100%/pelt", {"app.ferrow.desktop.x", "x"}, "i"));
}

TEST(AppEntry, TheLoginEntryOfAFurtherAppStartsThatApp) {
  const auto entry = autostart_entry("/usr/bin/pelt", {"app.ferrow.desktop.mail", "My Mail"});
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\nName=My\\sMail\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nExec=/usr/bin/pelt --app app.ferrow.desktop.mail --background\n"),
            std::string::npos)
      << *entry;
  EXPECT_EQ(autostart_file_name({"app.ferrow.desktop.mail", "My Mail"}),
            "app.ferrow.desktop.mail.desktop");
  EXPECT_EQ(autostart_file_name({}), kAutostartFileName);
}

class Apps : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // The fields are filled by position, and temp must be declared first because its path is used
  // here. As in the XDG layout, applications lies inside the data folder and autostart inside the
  // config folder.
  const AppFolders folders{temp.path() / "config", temp.path() / "data",
                           temp.path() / "data" / "applications",
                           temp.path() / "config" / "autostart", temp.path() / "run"};
  const fs::path program = "/usr/bin/pelt";

  // Counts folders as well as files, at every depth. With the error code, a folder that does not
  // exist gives a count of 0 instead of an exception.
  std::size_t files_under(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code ignored;
    for (fs::recursive_directory_iterator it{folder, ignored}, end; it != end;
         it.increment(ignored))
      ++count;
    return count;
  }
};

TEST_F(Apps, ANewAppHasItsFoldersItsSiteAndAValidLauncherEntry) {
  const auto app = make_app(folders, program, "  邮件 ", " HTTPS://Mail.Example.com ");
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->id, "app.ferrow.desktop.you_jian");
  const auto config = settings::load_config(folders.config_home / app->id);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->url, "https://mail.example.com/");
  const fs::path entry = folders.applications / "app.ferrow.desktop.you_jian.desktop";
  EXPECT_EQ(validate(entry), "");
  EXPECT_NE(read(entry).find("\nIcon=app.ferrow.desktop\n"), std::string::npos);

  // Without an address the app opens on its first-run form.
  const auto notes = make_app(folders, program, "Notes \"&\" $HOME", "");
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_EQ(settings::load_config(folders.config_home / notes->id)->url, "");
  EXPECT_EQ(validate(folders.applications / (notes->id + ".desktop")), "");
  // Once the app's own icon is there, the entry names it.
  fs::create_directories(folders.data_home / notes->id);
  // Three letters are no real image; it is enough that a file of this name exists in the app's
  // data folder.
  std::ofstream{folders.data_home / notes->id / kAppIconFile} << "png";
  ASSERT_TRUE(
      write_app_entry(folders.applications, program, *notes, folders.data_home / notes->id));
  EXPECT_NE(read(folders.applications / (notes->id + ".desktop"))
                .find("\nIcon=" + (folders.data_home / notes->id / "icon.png").string() + "\n"),
            std::string::npos);
}

TEST_F(Apps, ARefusedNameOrAddressMakesNothing) {
  // The names fail for being empty, blank, on two lines or 500 characters long, the addresses for
  // an unsupported scheme or for being no address. An empty address is allowed by make_app, so in
  // rows two to four the name alone is at fault.
  const std::pair<std::string, std::string> refused[] = {
      {"", "https://example.com"},
      {"   ", ""},
      {"a\nb", ""},
      {std::string(500, 'n'), ""},
      {"Mail", "ftp://example.com"},
      {"Mail", "not an address"},
  };
  for (const auto& [name, url] : refused) {
    EXPECT_FALSE(make_app(folders, program, name, url)) << name << " " << url;
  }
  EXPECT_FALSE(make_app(folders, "relative/pelt", "Mail", ""));
  // Folders count too, so a refused app may leave neither a file nor an empty folder behind.
  EXPECT_EQ(files_under(temp.path()), 0u);
}

TEST_F(Apps, TheListSaysEachAppsSiteAndWhetherItRuns) {
  ASSERT_TRUE(make_app(folders, program, "Mail", "https://mail.example.com"));
  // Each row holds identifier, name, site and running state, parted by tabs. The default app comes
  // first although nothing was stored for it, with a placeholder for its unchosen site.
  EXPECT_EQ(apps_listing(folders),
            "app.ferrow.desktop\t青舟\t（未选网站）\t未运行\n"
            "app.ferrow.desktop.mail\tMail\thttps://mail.example.com/\t未运行\n");
}

TEST_F(Apps, RemovingEndsTheAppAndLeavesTheOthersAlone) {
  const auto mail = make_app(folders, program, "Mail", "https://mail.example.com");
  const auto chat = make_app(folders, program, "Chat", "https://chat.example.com");
  ASSERT_TRUE(mail && chat);
  ASSERT_TRUE(enable_autostart(folders.autostart, program, *mail));
  fs::create_directories(folders.data_home / mail->id / "cache");
  std::ofstream{folders.data_home / mail->id / "cookies.sqlite"} << "x";
  fs::create_directories(folders.data_home / chat->id);
  std::ofstream{folders.data_home / chat->id / "cookies.sqlite"} << "y";
  std::vector<std::string> ended;
  const auto end = [&](std::string_view id) {
    ended.emplace_back(id);
    return Status{};
  };
  // These answer the question put to the user before a removal. When the third argument of
  // remove_app is true the answer does not matter, so the stuck case gets past never.
  const auto never = [](const std::string&) { return false; };
  const auto always = [](const std::string&) { return true; };

  // Asked and declined: nothing happens.
  EXPECT_EQ(remove_app(folders, mail->id, false, never, end).exit_code, 1);
  EXPECT_TRUE(ended.empty());
  EXPECT_TRUE(fs::exists(folders.config_home / mail->id));
  // The app could not be ended: nothing is removed.
  const auto stuck = remove_app(folders, mail->id, true, never,
                                [](std::string_view) -> Status { return fail("busy"); });
  EXPECT_EQ(stuck.exit_code, 1);
  EXPECT_NE(stuck.err.find("busy"), std::string::npos);
  // Ending comes before deleting, so a failure leaves the app whole instead of half removed under
  // a running process.
  EXPECT_TRUE(fs::exists(folders.applications / (mail->id + ".desktop")));

  const auto removed = remove_app(folders, mail->id, false, always, end);
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(ended, std::vector<std::string>{mail->id});
  for (const fs::path& gone : {folders.config_home / mail->id, folders.data_home / mail->id,
                               folders.applications / (mail->id + ".desktop"),
                               folders.autostart / (mail->id + ".desktop")})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  for (const fs::path& kept : {folders.config_home / chat->id / "settings.json",
                               folders.data_home / chat->id / "cookies.sqlite",
                               folders.applications / (chat->id + ".desktop")})
    EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(Apps, TheDefaultAppAndUnknownIdentifiersAreNotRemoved) {
  fs::create_directories(folders.config_home / "app.ferrow.desktop");
  std::ofstream{folders.config_home / "app.ferrow.desktop" / "settings.json"} << "{}";
  // A call here fails the test: the identifier has to be judged before anything is ended.
  const auto end = [](std::string_view) -> Status {
    ADD_FAILURE() << "nothing is to be ended";
    return {};
  };
  const auto always = [](const std::string&) { return true; };
  EXPECT_NE(remove_app(folders, "app.ferrow.desktop", true, always, end).exit_code, 0);
  EXPECT_TRUE(fs::exists(folders.config_home / "app.ferrow.desktop" / "settings.json"));
  // One has the right form but was not made, one would climb out of the folder when joined to a
  // path, and one lacks the prefix.
  for (const std::string_view id : {"app.ferrow.desktop.none", "../x", "mail"}) {
    const auto answer = remove_app(folders, id, true, always, end);
    EXPECT_EQ(answer.exit_code, kMisuseExit) << id;
    EXPECT_NE(answer.err.find("pelt --list-apps"), std::string::npos) << answer.err;
  }
}

TEST(AddApp, TheSettingsDialogsAppIsMadeAndStartedOnItsOwn) {
  testing::TempHome home;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  const auto made = add_app(p, "邮件", "https://mail.example.com");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, R"({"id":"app.ferrow.desktop.you_jian","name":"邮件"})");
  const auto log = fake.log();
  EXPECT_NE(std::ranges::find(log, "start_program --app app.ferrow.desktop.you_jian"), log.end());
  EXPECT_TRUE(fs::exists(home.data() / "applications" / "app.ferrow.desktop.you_jian.desktop"));
  EXPECT_EQ(settings::load_config(home.config() / "app.ferrow.desktop.you_jian")->url,
            "https://mail.example.com/");

  // As in the first-run form, the site is required; nothing is made or started.
  fake.clear_log();
  for (const auto& [name, url] : std::vector<std::pair<std::string, std::string>>{
           {"Chat", ""}, {"Chat", "  "}, {"", "https://chat.example.com"}, {"Chat", "mailto:x"}}) {
    EXPECT_FALSE(add_app(p, name, url)) << name << " " << url;
  }
  EXPECT_TRUE(fake.log().empty());
  // One app was made, and the count is two because the default app is listed as well. The four
  // refusals above added nothing.
  EXPECT_EQ(settings::list_apps(home.config()).size(), 2u);

  // Made, but the start failed: the user is told, and the app stays.
  fake.fail_next("start_program", "no such file");
  const auto unstarted = add_app(p, "Chat", "https://chat.example.com");
  ASSERT_FALSE(unstarted);
  EXPECT_EQ(unstarted.error(), "已创建「Chat」，但无法启动：no such file");
}

TEST(AppEntry, ARunningAppsEntryNamesItsIconOnceItIsThere) {
  testing::TempHome home;
  // rewrite_app_entry takes only the app, so the folders have to be found without arguments here
  // too, or the test would look in another place.
  const auto folders = user_app_folders();
  ASSERT_TRUE(folders);
  auto program = base::executable_path();
  ASSERT_TRUE(program);
  const auto app = make_app(*folders, *program, "Notes", "");
  ASSERT_TRUE(app) << app.error();
  const fs::path entry = folders->applications / (app->id + ".desktop");
  const fs::path icon = home.data() / app->id / kAppIconFile;
  ASSERT_TRUE(rewrite_app_entry(*app));
  EXPECT_NE(read(entry).find("\nIcon=app.ferrow.desktop\n"), std::string::npos);
  fs::create_directories(icon.parent_path());
  std::ofstream{icon} << "png";
  ASSERT_TRUE(rewrite_app_entry(*app));
  EXPECT_NE(read(entry).find("\nIcon=" + icon.string() + "\n"), std::string::npos) << read(entry);
  // An entry the user took away is not made again, nor the default app's.
  fs::remove(entry);
  ASSERT_TRUE(rewrite_app_entry(*app));
  EXPECT_FALSE(fs::exists(entry));
  ASSERT_TRUE(rewrite_app_entry({}));
  EXPECT_FALSE(fs::exists(folders->applications / "app.ferrow.desktop.desktop"));
}

TEST(ChooseApp, AnUnknownAppStartsNothing) {
  testing::TempFolder temp;
  testing::ScopedVariable config{"XDG_CONFIG_HOME", (temp.path() / "config").string()};
  testing::ScopedVariable data{"XDG_DATA_HOME", (temp.path() / "data").string()};
  for (const std::string_view id : {"app.ferrow.desktop.mail", "nonsense"}) {
    const CommandLine line{.app = std::string{id}};
    std::string out;
    const auto answer = choose_app(line, out);
    ASSERT_TRUE(answer) << id;
    EXPECT_EQ(answer->exit_code, kMisuseExit);
    EXPECT_NE(answer->err.find("pelt --list-apps"), std::string::npos) << answer->err;
    EXPECT_TRUE(base::current_app().is_default());
  }
  // Without --app the run is the default app's.
  std::string out;
  // No answer means that the run goes on; an answer, as above, ends it with an exit code.
  EXPECT_FALSE(choose_app(CommandLine{}, out));
  EXPECT_TRUE(base::current_app().is_default());
}

}  // namespace
}  // namespace pelt::app
