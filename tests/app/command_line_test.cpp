#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line_answer.hpp"

namespace pelt::app {
namespace {

CommandLine parse(std::vector<std::string_view> args) {
  return parse_command_line(args);
}

TEST(CommandLine, ReadsEachOption) {
  struct Case {
    std::vector<std::string_view> args;
    Request request;
    StartMode start;
    AutostartChange autostart;
  };
  using enum Request;
  constexpr auto normal = StartMode::normal, background = StartMode::background,
                 toggle = StartMode::toggle;
  constexpr auto on = AutostartChange::on, off = AutostartChange::off;
  const Case cases[] = {
      {{}, run, normal, on},
      // Unknown arguments change nothing, as they never did.
      {{"--some", "argument", "-x", "https://example.com"}, run, normal, on},
      {{"--background"}, run, background, on},
      {{"file", "--background"}, run, background, on},
      {{"--toggle"}, run, toggle, on},
      {{"--show"}, run, normal, on},
      // Asking for the window wins over the login entry's --background;
      // between --show and --toggle the last one counts.
      {{"--toggle", "--background"}, run, toggle, on},
      {{"--background", "--show"}, run, normal, on},
      {{"--show", "--toggle"}, run, toggle, on},
      {{"--toggle", "--show"}, run, normal, on},
      {{"--toggle", "--version"}, version, normal, on},
      {{"--", "--toggle"}, run, normal, on},
      {{"--toggle=yes", "--Show"}, run, normal, on},
      {{"--help"}, help, normal, on},
      {{"-h"}, help, normal, on},
      {{"--version"}, version, normal, on},
      // The questions win over everything, wherever they stand; the first
      // one asked is answered.
      {{"--background", "--version"}, version, normal, on},
      {{"--autostart", "on", "--help"}, help, normal, on},
      {{"--version", "--help"}, version, normal, on},
      {{"--autostart", "--help"}, help, normal, on},
      {{"--autostart", "on"}, autostart, normal, on},
      {{"--autostart", "off"}, autostart, normal, off},
      {{"--autostart=on"}, autostart, normal, on},
      {{"--autostart=off"}, autostart, normal, off},
      {{"--autostart", "on", "--autostart", "off"}, autostart, normal, off},
      {{"--background", "--autostart", "off"}, autostart, background, off},
      // After "--" nothing is an option.
      {{"--", "--version"}, run, normal, on},
      {{"--", "--autostart", "on"}, run, normal, on},
      {{"--background", "--", "--help"}, run, background, on},
      // Only exact names count.
      {{"--Version", "--helpme", "--autostartx", "--background=yes"}, run, normal, on},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.request, c.request) << name;
    EXPECT_EQ(line.start, c.start) << name;
    if (c.request == autostart) {
      EXPECT_EQ(line.autostart, c.autostart) << name;
    }
    EXPECT_EQ(line.problem, "") << name;
  }
}

TEST(CommandLine, AWrongAutostartValueIsRefused) {
  const std::vector<std::string_view> cases[] = {
      {"--autostart"},   {"--autostart", "yes"},          {"--autostart", "ON"}, {"--autostart="},
      {"--autostart=1"}, {"--autostart", "--background"}, {"--autostart", "--"},
  };
  for (const auto& args : cases) {
    const CommandLine line = parse(args);
    EXPECT_EQ(line.request, Request::misuse) << ::testing::PrintToString(args);
    EXPECT_EQ(line.problem, "--autostart 只接受 on 或 off");
  }
}

TEST(CommandLine, TheAnswersThatEndAtOnce) {
  EXPECT_EQ(answer_command_line(parse({})), std::nullopt);
  EXPECT_EQ(answer_command_line(parse({"--background"})), std::nullopt);
  EXPECT_EQ(answer_command_line(parse({"--toggle"})), std::nullopt);
  EXPECT_EQ(answer_command_line(parse({"--show"})), std::nullopt);

  const auto version = answer_command_line(parse({"--version"}));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->exit_code, 0);
  EXPECT_EQ(version->out, "Pelt " PELT_VERSION "\n");
  EXPECT_EQ(version->err, "");

  const auto help = answer_command_line(parse({"--help"}));
  ASSERT_TRUE(help);
  EXPECT_EQ(help->exit_code, 0);
  EXPECT_EQ(help->out, usage_text());
  for (const char* option :
       {"--help", "--version", "--autostart on", "--autostart off", "--background", "--toggle",
        "--show", "--new-app", "--app", "--list-apps", "--remove-app", "--yes"}) {
    EXPECT_NE(help->out.find(option), std::string::npos) << option;
  }

  const auto misuse = answer_command_line(parse({"--autostart", "maybe"}));
  ASSERT_TRUE(misuse);
  EXPECT_EQ(misuse->exit_code, kMisuseExit);
  EXPECT_EQ(misuse->out, "");
  EXPECT_EQ(misuse->err, "pelt: --autostart 只接受 on 或 off\n用 pelt --help 查看用法。\n");
}

TEST(CommandLine, ReadsTheAppsOptions) {
  struct Case {
    std::vector<std::string_view> args;
    Request request;
    StartMode start;
    std::string_view app;
    std::string_view name;
    std::string_view url;
    bool yes;
  };
  using enum Request;
  constexpr auto normal = StartMode::normal, toggle = StartMode::toggle,
                 background = StartMode::background;
  const Case cases[] = {
      {{"--app", "app.ferrow.desktop.mail"}, run, normal, "app.ferrow.desktop.mail", "", "", false},
      {{"--app=app.ferrow.desktop.mail", "--toggle"},
       run,
       toggle,
       "app.ferrow.desktop.mail",
       "",
       "",
       false},
      {{"--background", "--app", "x"}, run, background, "x", "", "", false},
      // What a launcher passes for %U is read over.
      {{"--app", "a", "https://example.com/x"}, run, normal, "a", "", "", false},
      {{"--app", "a", "--autostart", "off"}, autostart, normal, "a", "", "", false},
      {{"--new-app", "邮件"}, new_app, normal, "", "邮件", "", false},
      {{"--new-app", "邮件", "https://mail.example.com"},
       new_app,
       normal,
       "",
       "邮件",
       "https://mail.example.com",
       false},
      {{"--new-app", "My Mail", "--show"}, new_app, normal, "", "My Mail", "", false},
      {{"--new-app=Chat", "chat.example.com"},
       new_app,
       normal,
       "",
       "Chat",
       "chat.example.com",
       false},
      // The name is read as given; it is checked when the app is made.
      {{"--new-app", ""}, new_app, normal, "", "", "", false},
      {{"--list-apps"}, list_apps, normal, "", "", "", false},
      {{"--remove-app", "app.ferrow.desktop.mail"},
       remove_app,
       normal,
       "app.ferrow.desktop.mail",
       "",
       "",
       false},
      {{"--yes", "--remove-app", "app.ferrow.desktop.mail"},
       remove_app,
       normal,
       "app.ferrow.desktop.mail",
       "",
       "",
       true},
      {{"--list-apps", "--help"}, help, normal, "", "", "", false},
      {{"--", "--list-apps"}, run, normal, "", "", "", false},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.request, c.request) << name << " " << line.problem;
    EXPECT_EQ(line.start, c.start) << name;
    EXPECT_EQ(line.app, c.app) << name;
    EXPECT_EQ(line.new_app_name, c.name) << name;
    EXPECT_EQ(line.new_app_url, c.url) << name;
    EXPECT_EQ(line.yes, c.yes) << name;
  }
}

TEST(CommandLine, AppsOptionsWithoutTheirValueOrTogetherAreRefused) {
  const std::vector<std::string_view> cases[] = {
      {"--app"},
      {"--app="},
      {"--app", "--"},
      {"--remove-app"},
      {"--new-app"},
      {"--new-app", "--"},
      {"--app", "a", "--new-app", "b"},
      {"--new-app", "b", "--autostart", "on"},
      {"--list-apps", "--autostart", "on"},
  };
  for (const auto& args : cases) {
    const CommandLine line = parse(args);
    EXPECT_EQ(line.request, Request::misuse) << ::testing::PrintToString(args);
    EXPECT_FALSE(line.problem.empty());
  }
  EXPECT_NE(parse({"--app"}).problem.find("--list-apps"), std::string::npos);
}

}  // namespace
}  // namespace pelt::app
