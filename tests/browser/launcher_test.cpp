/*
 * Drives open_in_browser and report_browser_error against a FakePlatform, which records opened
 * addresses and message boxes instead of using a desktop. Each address in the table gets its own
 * fake, so what was opened for one can't show up in the next. Failures come back as the text meant
 * for the user.
 */
#include "browser/launcher.hpp"

#include <gtest/gtest.h>

#include "tests/fake/fake_platform.hpp"

namespace pelt::browser {
namespace {

using testing::FakePlatform;

TEST(OpenInBrowser, OpensTheCheckedAddressOnly) {
  struct Case {
    const char* address;
    const char* opened;  // what reaches the desktop, or nullptr
    const char* error;
  };
  // The first row covers tidying: outer spaces go, scheme and host turn lower case and an empty
  // path becomes "/". An address with no scheme gets its own message.
  const Case cases[] = {
      {"  HTTPS://Example.COM  ", "https://example.com/", nullptr},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x", nullptr},
      {"ftp://example.com/", nullptr, "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"mailto:someone@example.com", nullptr, "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"http://app.pelt.localhost/index.html", nullptr, "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"example.com", nullptr, "请输入完整网址，例如 https://example.com"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    auto p = fake.platform();
    auto opened = open_in_browser(p, c.address);
    EXPECT_EQ(opened.has_value(), c.error == nullptr) << c.address;
    if (c.error != nullptr) {
      EXPECT_EQ(opened.error(), c.error) << c.address;
      // Refusal comes before the launcher, so nothing may have been recorded.
      EXPECT_TRUE(fake.opened_addresses().empty()) << c.address;
    } else {
      EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{c.opened});
    }
  }
}

TEST(OpenInBrowser, ALauncherFailureKeepsItsOwnText) {
  FakePlatform fake;
  // Set before the call; its text must reappear inside the brackets of the user's message.
  fake.next_open_result = fail("Operation not supported");
  auto p = fake.platform();
  EXPECT_EQ(open_in_browser(p, "https://example.com").error(),
            "无法打开默认浏览器（Operation not supported）");
}

TEST(ReportBrowserError, ShowsOneBoxWithTheTitle) {
  FakePlatform fake;
  auto p = fake.platform();
  report_browser_error(p, "无法打开默认浏览器（x）");
  report_browser_error(p, "second");
  EXPECT_EQ(fake.message_boxes(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Pelt · 浏览器", "无法打开默认浏览器（x）"}, {"Pelt · 浏览器", "second"}}));
}

}  // namespace
}  // namespace pelt::browser
