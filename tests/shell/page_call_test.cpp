#include "shell/page_call.hpp"

#include <gtest/gtest.h>

#include "platform/web_views.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::shell {
namespace {

using nlohmann::ordered_json;

struct ScriptCase {
  const char* name;
  PageCall call;
  std::string script;
  friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class PageCallScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(PageCallScript, IsExactlyTheScriptThePageExpects) {
  EXPECT_EQ(page_call_script(GetParam().call), GetParam().script);
}

const ordered_json kConfirm = ordered_json::parse(R"({"kind":"confirm","theme":"dark"})");

INSTANTIATE_TEST_SUITE_P(
    Forms, PageCallScript,
    ::testing::Values(
        ScriptCase{"NoArguments", {.function = "requestClose"}, "window.requestClose?.()"},
        ScriptCase{"ObjectKeepsMemberOrder",
                   {.function = "applySaved",
                    .args = ordered_json::array({ordered_json::parse(
                        R"({"url":"","shortcut":"Ctrl+Alt+G","keys":[17]})")})},
                   R"(window.applySaved?.({"url":"","shortcut":"Ctrl+Alt+G","keys":[17]}))"},
        ScriptCase{"SeveralArguments",
                   {.function = "f", .args = ordered_json::array({1, "two", nullptr})},
                   R"(window.f?.(1,"two",null))"},
        ScriptCase{
            "PendingForAPageThatHasNotStarted",
            {.function = "presentOverlay",
             .args = ordered_json::array({kConfirm}),
             .pending_variable = "pendingOverlay"},
            R"(if(window.presentOverlay) window.presentOverlay({"kind":"confirm","theme":"dark"}); else window.pendingOverlay={"kind":"confirm","theme":"dark"})"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST(PageCallScript, TextCannotBreakOutOfItsString) {
  // Quotes, backslashes, line breaks and a closing tag all stay inside the
  // literal; bytes that are not UTF-8 become U+FFFD.
  const std::string text = "\"); alert(1); (\"\\\n</script>\xFF";
  EXPECT_EQ(page_call_script({.function = "f", .args = ordered_json::array({text})}),
            "window.f?.(\"\\\"); alert(1); (\\\"\\\\\\n</script>\xEF\xBF\xBD\")");
}

TEST(PageCallScript, VariableForm) {
  EXPECT_EQ(page_variable_script("pendingOverlay",
                                 ordered_json::parse(R"({"kind":"settings","theme":null})")),
            R"(window.pendingOverlay={"kind":"settings","theme":null})");
}

TEST(PageCallScript, ANameThatIsNotAnIdentifierIsAFaultOfTheProgram) {
  EXPECT_DEATH((void)page_call_script({.function = "a(); b"}), "");
  EXPECT_DEATH((void)page_variable_script("x.y", nullptr), "");
}

TEST(CallPage, RunsTheScriptInTheNamedViewOnly) {
  testing::FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));

  ASSERT_TRUE(call_page(p, "shell", {.function = "openSettings"}));
  EXPECT_EQ(fake.view("shell")->scripts_run, std::vector<std::string>{"window.openSettings?.()"});

  auto missing = call_page(p, "overlay", {.function = "openSettings"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no web view labelled `overlay`");
}

TEST(CallPage, FromAWorkerItCostsOneTripToTheUiThread) {
  testing::FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  fake.start_ui_thread();
  std::thread{[&] { ASSERT_TRUE(call_page(p, "shell", {.function = "requestClose"})); }}.join();
  EXPECT_EQ(fake.ui_trips(), 1u);
}

}  // namespace
}  // namespace pelt::shell
