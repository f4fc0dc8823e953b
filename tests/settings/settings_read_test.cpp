#include "settings/settings_read.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "settings/configuration.hpp"
#include "settings/settings_file.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;
using pelt::testing::TempHome;

constexpr const char* kSite = R"({"url": " HTTPS://Example.com ", "shortcut": "Ctrl+Alt+G"})";
constexpr const char* kOther = R"({"url": "https://other.example/", "shortcut": "Alt+Q"})";
constexpr const char* kCorrupt = R"({"url": "https://example.com",)";

// A reader over the test's home that counts how often it loads the file.
class ReadingSettings : public ::testing::Test {
 public:
  void write(const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream{file, std::ios::binary | std::ios::trunc} << bytes;
  }

  // What the command would answer from the read: the same as a load afresh.
  void expect_as_loaded(const SettingsRead& read, const std::string& name) {
    const auto fresh = load_config(folder);
    ASSERT_EQ(read.config.has_value(), fresh.has_value()) << name;
    if (fresh)
      EXPECT_EQ(*read.config, *fresh) << name;
    else
      EXPECT_EQ(read.config.error(), fresh.error()) << name;
    EXPECT_EQ(configuration(read), configuration(read_settings(folder))) << name;
  }

  TempHome home;
  fs::path folder = home.config() / "app.ferrow.desktop";
  fs::path file = folder / "settings.json";
  std::atomic<int> loads = 0;
  SettingsReader reader{[this](const fs::path& in) {
    ++loads;
    return load_config(in);
  }};
};

TEST_F(ReadingSettings, AFileThatStaysAsItIsIsReadOnce) {
  struct Case {
    const char* name;
    std::function<void(ReadingSettings&)> make;
  };
  const Case cases[] = {
      {"no folder", [](ReadingSettings&) {}},
      {"no file", [](ReadingSettings& t) { fs::create_directories(t.folder); }},
      {"a record", [](ReadingSettings& t) { t.write(kSite); }},
      {"a stored record", [](ReadingSettings&) { ASSERT_TRUE(store_config(default_config())); }},
      {"a corrupt file", [](ReadingSettings& t) { t.write(kCorrupt); }},
      {"an empty file", [](ReadingSettings& t) { t.write(""); }},
      {"a folder in its place", [](ReadingSettings& t) { fs::create_directories(t.file); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(home.config());
    loads = 0;
    c.make(*this);
    SettingsReader each{[this](const fs::path& in) {
      ++loads;
      return load_config(in);
    }};
    const auto first = each.read();
    EXPECT_EQ(first->folder, folder) << c.name;
    expect_as_loaded(*first, c.name);
    for (int again = 0; again < 3; ++again)
      EXPECT_EQ(each.read(), first) << c.name << ": the same read, handed out again";
    EXPECT_EQ(loads, 1) << c.name;
  }
}

// Where the system cannot tell what the file is, nothing is kept: every
// use reads, and gets the system's text as a load afresh does.
TEST_F(ReadingSettings, AFileThatCannotBeLookedAtIsReadAtEveryUse) {
  fs::create_directories(folder.parent_path());
  std::ofstream{folder} << "a file where the folder should be";
  for (int use = 1; use <= 3; ++use) {
    const auto read = reader.read();
    EXPECT_FALSE(read->stamp);
    EXPECT_EQ(read->config.error(), "Not a directory (os error 20)");
    EXPECT_EQ(read->site.error(), "Not a directory (os error 20)");
    EXPECT_EQ(loads, use);
  }
}

TEST_F(ReadingSettings, AFileChangedSinceTheLastReadIsReadAgain) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    std::function<void(ReadingSettings&)> change;
  };
  const Case cases[] = {
      {"stored over", kSite,
       [](ReadingSettings&) {
         ASSERT_TRUE(store_config(Config{"https://other.example/", "Alt+Q", {}, false}));
       }},
      {"stored over with the same record", kSite,
       [](ReadingSettings& t) { ASSERT_TRUE(store_config(load_config(t.folder).value())); }},
      {"edited in place", kSite, [](ReadingSettings& t) { t.write(kOther); }},
      {"broken in place", kSite, [](ReadingSettings& t) { t.write(kCorrupt); }},
      // The same bytes, their time set apart: what a later edit in place of
      // the same size leaves.
      {"touched", kSite,
       [](ReadingSettings& t) {
         fs::last_write_time(t.file, fs::last_write_time(t.file) + std::chrono::seconds{5});
       }},
      {"created", nullptr, [](ReadingSettings& t) { t.write(kSite); }},
      {"removed", kSite, [](ReadingSettings& t) { fs::remove(t.file); }},
      {"its folder removed", kSite, [](ReadingSettings& t) { fs::remove_all(t.folder); }},
      {"mended", kCorrupt, [](ReadingSettings& t) { t.write(kSite); }},
      {"a folder in its place", kSite,
       [](ReadingSettings& t) {
         fs::remove(t.file);
         fs::create_directory(t.file);
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(home.config());
    fs::create_directories(folder);
    if (c.before != nullptr)
      write(c.before);
    loads = 0;
    SettingsReader each{[this](const fs::path& in) {
      ++loads;
      return load_config(in);
    }};
    const auto first = each.read();
    ASSERT_EQ(loads, 1) << c.name;
    c.change(*this);
    const auto second = each.read();
    EXPECT_EQ(loads, 2) << c.name;
    EXPECT_NE(second, first) << c.name;
    EXPECT_NE(second->stamp, first->stamp) << c.name;
    expect_as_loaded(*second, c.name);
    EXPECT_EQ(each.read(), second) << c.name << ": unchanged again, the new read is kept";
    EXPECT_EQ(loads, 2) << c.name;
  }
}

// The address is tested once, with the read: what start-up, `enter_site`
// and the tray's choice at start all take.
TEST_F(ReadingSettings, TheSitesAddressIsTestedWithTheRead) {
  struct Case {
    const char* settings;  // nullptr: no file
    std::string site;      // the href, or the error text
  };
  const Case cases[] = {
      {kSite, "https://example.com/"},
      {nullptr, "请输入完整网址，例如 https://example.com"},
      {R"({"url": "", "shortcut": "Ctrl+Alt+G"})", "请输入完整网址，例如 https://example.com"},
      {R"({"url": "mailto:a@b.c", "shortcut": "x"})", "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"null", "invalid type: null, expected struct Config at line 1 column 4"},
  };
  for (const auto& c : cases) {
    fs::remove_all(home.config());
    if (c.settings != nullptr)
      write(c.settings);
    const auto read = reader.read();
    EXPECT_EQ(read->site ? read->site->href() : read->site.error(), c.site)
        << (c.settings ? c.settings : "no file");
  }
}

// The shell page's `configuration` runs on the UI thread while `enter_site`
// runs on a worker; while the file stays as it is they share one read.
TEST_F(ReadingSettings, UsesFromSeveralThreadsShareOneRead) {
  write(kSite);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int use = 0; use < 50; ++use)
        EXPECT_EQ(reader.read()->site.value().href(), "https://example.com/");
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace pelt::settings
