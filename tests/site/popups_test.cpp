/*
 * Tests how a site's window.open calls turn into popup windows of the program, into addresses
 * handed to the browser, or into nothing. Two tests check the plain functions for a popup's size
 * and for the text of its bar; the others share a fixture that opens a site view on a fake
 * platform, with the user's part played by recorded answers. Such a test sets the remembered
 * permission first, opens a window through the fake, then runs a kept answer or moves the fake
 * clock, and finally looks at the windows and the browser addresses. Permission, free popup slots
 * and whether the window has content yet decide the outcome together.
 */
#include "site/popups.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/scripts.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using base::LogicalSize;
using platform::PermissionKind;
using platform::PermissionState;
using platform::PopupChance;
using testing::FakePlatform;

constexpr const char* kSite = "http://127.0.0.1:8080";
// Another origin than kSite, as a sign-in provider would be, so a mix-up between the opener's
// origin and the popup's own address shows up in the checks.
constexpr const char* kSignIn = "http://localhost:9090/sign-in?client=chat";

// The asked size is raised to at least 400 by 400, then cut to the room less 32 of height for the
// bar. 5000x5000 in 1920x1050 gives 1920x1018. The cut has the last word: in 300x250 the result is
// 300x218, although that is below the minimum.
TEST(PopupSize, WhatThePageAskedForWithinTheScreenAndNeverTooSmall) {
  struct Case {
    LogicalSize asked;
    LogicalSize room;
    LogicalSize expected;
  };
  const std::vector<Case> cases{
      {{500, 600}, {1920, 1050}, {500, 600}},
      {{200, 200}, {1920, 1050}, {400, 400}},      // the engine's default, or a tiny ask
      {{0, 0}, {1920, 1050}, {400, 400}},          // nothing known
      {{5000, 5000}, {1920, 1050}, {1920, 1018}},  // the bar fits too
      {{500, 600}, {300, 250}, {300, 218}},        // a screen smaller than the smallest popup
  };
  for (const auto& c : cases) {
    EXPECT_EQ(popup_size(c.asked, c.room), c.expected)
        << c.asked.width << "x" << c.asked.height << " in " << c.room.width << "x" << c.room.height;
  }
}

// The host keeps a port that differs from the scheme's default, so 8443 stays and 443 on https is
// dropped. The security text follows the connection state, except that an address without https
// counts as not secure even when the state says verified. A page without a host, such as
// about:blank, gives an empty host and the same text.
TEST(PopupBar, NamesTheHostInFullAndWhetherTheConnectionIsSecure) {
  using enum ConnectionState;
  struct Case {
    const char* address;
    ConnectionState connection;
    const char* host;
    const char* security;
    bool secure;
    // Shares its name with an enumerator brought in by the using enum above. The member is in
    // scope inside Case only, so the bare name in the table below is the enumerator.
    bool trusted_manually;
  };
  const std::vector<Case> cases{
      {"https://accounts.example.com/o/oauth2?x=1", verified, "accounts.example.com", "安全连接",
       true, false},
      {"https://accounts.example.com/", refused, "accounts.example.com", "证书有误 · 连接不安全",
       false, false},
      {"https://nas.home.arpa:8443/", trusted_manually, "nas.home.arpa:8443", "已手动信任的证书",
       false, true},
      {"http://localhost:9090/sign-in", plain, "localhost:9090", "连接不安全", false, false},
      // A plain page is never secure, whatever it is said to be.
      {"http://localhost:9090/sign-in", verified, "localhost:9090", "连接不安全", false, false},
      {"https://login.example.com:8443/", verified, "login.example.com:8443", "安全连接", true,
       false},
      {"https://example.com:443/", verified, "example.com", "安全连接", true, false},
      // A look-alike host is shown as the engine resolves it, in ASCII.
      {"https://аpple.com/", verified, "xn--pple-43d.com", "安全连接", true, false},
      {"https://a.very.long.sub.domain.of.an.identity.provider.example.co.uk/", verified,
       "a.very.long.sub.domain.of.an.identity.provider.example.co.uk", "安全连接", true, false},
      {"about:blank", verified, "", "连接不安全", false, false},
  };
  for (const auto& c : cases) {
    const auto bar = popup_bar(c.address, c.connection);
    EXPECT_EQ(bar.host, c.host) << c.address;
    EXPECT_EQ(bar.security, c.security) << c.address;
    EXPECT_EQ(bar.secure, c.secure) << c.address;
    EXPECT_EQ(bar.trusted_manually, c.trusted_manually) << c.address;
  }
}

// The user's answers as the broker would keep them, and the questions put.
struct Answers {
  // Keyed by origin. An origin without an entry has not been asked about yet and reads as prompt.
  std::map<std::string, PermissionState> remembered;
  struct Asked {
    platform::PermissionRequest request;
    // Kept rather than called at once, so a test can look at the state while the question is still
    // open and then reply true or false itself.
    platform::PermissionAnswer answer;
  };
  std::vector<Asked> asked;
  std::vector<platform::SiteNotification> notified;
  std::vector<std::string> clicked;
  std::vector<std::string> dialogs;  // the views that opened one

  // The page-request hooks the site view gets: popups are asked about by
  // kind; other kinds are remembered as granted.
  platform::PageRequestHooks requests() {
    platform::PageRequestHooks hooks;
    // Called with the origin of the asking page. Answering granted for the other kinds keeps them
    // out of the way, so the map needs entries for popups alone.
    hooks.permission_state = [this](std::string_view origin,
                                    PermissionKind kind) -> std::optional<PermissionState> {
      if (kind != PermissionKind::popups)
        return PermissionState::granted;
      // The map compares std::string keys and has no lookup by string_view, hence the copy.
      auto found = remembered.find(std::string{origin});
      return found == remembered.end() ? PermissionState::prompt : found->second;
    };
    hooks.permission = [this](const platform::PermissionRequest& request,
                              platform::PermissionAnswer answer) {
      asked.push_back({request, std::move(answer)});
    };
    hooks.notification = [this](const platform::SiteNotification& notification) {
      notified.push_back(notification);
      return std::optional{notification.text};
    };
    hooks.notification_clicked = [this](std::string_view view) { clicked.emplace_back(view); };
    // Notes the view and drops the answer callback, so a dialog opened in a test is not replied
    // to. The leave question below does the same and writes to the same list.
    hooks.script_dialog = [this](const platform::ScriptDialog& dialog,
                                 platform::ScriptDialogAnswer) { dialogs.push_back(dialog.view); };
    hooks.leave_question = [this](std::string_view view, std::function<void(bool)>) {
      dialogs.emplace_back(view);
    };
    return hooks;
  }
};

class Popups : public ::testing::Test {
 protected:
  // The window has to exist before the shell view is put in it, and the hooks must be in the
  // session before open_site, which makes the site view from them. The ASSERTs stop the test body
  // from running on a half-built fixture.
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.show("main"));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
    session.requests = answers.requests();
    ASSERT_TRUE(open_site(p, session, "main", settings::check_site_url(kSite).value(),
                          SiteChange::keep_page));
    // Drops what the set-up itself recorded, so a test starts from an empty log.
    fake.clear_log();
  }

  // Acts as the site's page calling window.open with a 480x640 request. With keeps_opener false it
  // stands for an ordinary link or a noopener window instead.
  PopupChance open(const std::string& address = kSignIn, bool keeps_opener = true) {
    return fake.open_popup(shell::kSiteView, kSite, address, {480, 640}, keeps_opener);
  }
  // Finds the open popups by probing labels in number order, which gives the tests a fixed order
  // to compare with. Numbers are not reused after a close, so the range must cover the opens made,
  // not the windows left; the loop test tries 52 times, within the 60 probed here.
  std::vector<std::string> popups() {
    std::vector<std::string> labels;
    for (int i = 1; i <= 60; ++i) {
      const std::string label = "popup-" + std::to_string(i);
      if (fake.window(label) != nullptr)
        labels.push_back(label);
    }
    return labels;
  }

  testing::TempHome home;
  FakePlatform fake;
  // Members are built in the order they are declared: the platform comes from the fake, the
  // downloads need the platform, and the session takes the four members above it. Moving one of
  // them below its user would hand over an object that is not built yet.
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  Answers answers;
};

// The opener hears possible while the user has yet to decide, so that result promises no window.
// The window appears within the call to the answer.
TEST_F(Popups, TheFirstSignInWindowAsksTheUserAndNothingOpensBeforeTheAnswer) {
  EXPECT_EQ(open(), PopupChance::possible);

  // Stops the test here if nothing was asked, since the next line indexes the first question.
  ASSERT_EQ(answers.asked.size(), 1u);
  const auto& request = answers.asked[0].request;
  EXPECT_EQ(request.view, shell::kSiteView);
  EXPECT_EQ(request.origin, kSite);
  EXPECT_EQ(request.kinds, std::vector{PermissionKind::popups});
  EXPECT_TRUE(popups().empty());
  EXPECT_TRUE(fake.opened_addresses().empty());

  answers.asked[0].answer(true);
  ASSERT_EQ(popups(), std::vector<std::string>{"popup-1"});
  const auto& window = *fake.window("popup-1");
  // The main window as owner is what ties the popup to it when it is hidden and shown again.
  EXPECT_EQ(window.options.owner, shell::kMainWindow);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.options.size, (LogicalSize{480, 640}));
  const auto& view = *fake.view("popup-1");
  EXPECT_EQ(view.address, kSignIn);
  // The browser is asked for nothing: the page signs in inside the program.
  EXPECT_TRUE(fake.opened_addresses().empty());
}

// Both ways of saying no reach the program as the same answer of false, and the address then goes
// to the browser. A remembered refusal gives none at once, without a question.
TEST_F(Popups, RefusedOrDismissedTheAddressGoesToTheBrowserAsBefore) {
  for (bool remembered_deny : {false, true}) {
    SCOPED_TRACE(remembered_deny ? "拒绝" : "Escape");
    answers.asked.clear();
    ASSERT_EQ(open(), PopupChance::possible);
    ASSERT_EQ(answers.asked.size(), 1u);
    answers.asked[0].answer(false);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(fake.opened_addresses().back(), kSignIn);
  }
  // The broker remembers a refusal: from then on nothing is made or asked.
  answers.remembered[kSite] = PermissionState::denied;
  // Forgets the question from the loop, so the check for emptiness below covers the new open
  // alone.
  answers.asked.clear();
  EXPECT_EQ(open(), PopupChance::none);
  EXPECT_TRUE(answers.asked.empty());
  // Two addresses from the refusals in the loop and one from the remembered refusal.
  EXPECT_EQ(fake.opened_addresses().size(), 3u);
  EXPECT_TRUE(popups().empty());
}

TEST_F(Popups, AnAllowedSiteGetsItsPopupWithoutAQuestion) {
  answers.remembered[kSite] = PermissionState::granted;
  EXPECT_EQ(open(), PopupChance::possible);
  EXPECT_TRUE(answers.asked.empty());
  EXPECT_EQ(popups(), std::vector<std::string>{"popup-1"});
  EXPECT_TRUE(fake.opened_addresses().empty());
}

TEST_F(Popups, LinksAndNoopenerWindowsStillGoToTheBrowser) {
  // A window that keeps no opener goes to the browser whether the site is allowed or not yet asked
  // about, and in the second case it must not raise a question.
  for (auto state : {PermissionState::granted, PermissionState::prompt}) {
    answers.remembered[kSite] = state;
    ASSERT_EQ(open("https://docs.example.com/page", false), PopupChance::possible);
  }
  EXPECT_TRUE(answers.asked.empty());
  EXPECT_TRUE(popups().empty());
  EXPECT_EQ(fake.opened_addresses(), (std::vector<std::string>{"https://docs.example.com/page",
                                                               "https://docs.example.com/page"}));
  // Nothing was kept for them: the site still has all its popups.
  answers.remembered[kSite] = PermissionState::granted;
  // Filling the site up to its limit proves that the two windows sent to the browser gave their
  // slots back; one leaked slot would make the last open fail.
  for (std::size_t i = 0; i < kPopupsPerSite; ++i) EXPECT_EQ(open(), PopupChance::possible);
  EXPECT_EQ(popups().size(), kPopupsPerSite);
}

// The open itself still reports possible for such an address, so the result alone does not tell
// that it was dropped. Being allowed popups does not widen the schemes a site may use.
TEST_F(Popups, AddressesOutsideTheWebAreNeitherOpenedNorHandedOn) {
  answers.remembered[kSite] = PermissionState::granted;
  for (const char* address :
       {"pelt://app.pelt.localhost/index.html", "file:///etc/passwd", "ftp://example.com/"}) {
    EXPECT_EQ(open(address), PopupChance::possible) << address;
  }
  EXPECT_TRUE(popups().empty());
  EXPECT_TRUE(fake.opened_addresses().empty());
  EXPECT_EQ(open(), PopupChance::possible);
  EXPECT_EQ(popups().size(), 1u);
}

TEST_F(Popups, ALoopOfOpensGetsAFewPopupsAndNothingElse) {
  answers.remembered[kSite] = PermissionState::granted;
  // The results are ignored on purpose: opens past the limit are expected to be refused, and the
  // checks below count what is left.
  for (int i = 0; i < 50; ++i) open();
  EXPECT_EQ(popups().size(), kPopupsPerSite);
  // Neither the browser nor the user is bothered with the rest.
  EXPECT_TRUE(fake.opened_addresses().empty());
  EXPECT_TRUE(answers.asked.empty());

  // One closes (window.close() or its close button): one more may open.
  fake.close_popup("popup-2");
  // Closing popup-2 frees exactly one slot: the first open takes it and the second is over the
  // limit again.
  EXPECT_EQ(open(), PopupChance::possible);
  EXPECT_EQ(open(), PopupChance::refused);
  EXPECT_EQ(popups().size(), kPopupsPerSite);
}

// A window waiting for its answer holds a slot just as an open one does. Past the limit the
// outcome depends on the permission: a site not yet allowed gets none and its address goes to the
// browser, while an allowed one is refused and nothing is handed on.
TEST_F(Popups, WhileTheUserIsAskedTheWaitingWindowsCountAndMoreGoToTheBrowser) {
  for (std::size_t i = 0; i < kPopupsPerSite; ++i) open();
  ASSERT_EQ(answers.asked.size(), kPopupsPerSite);
  // Not allowed yet: beyond the limit the address goes on as before.
  EXPECT_EQ(open(), PopupChance::none);
  EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{kSignIn});
  // Answering must not put a new question, because adding to the vector during this loop would
  // invalidate its iterators.
  for (auto& asked : answers.asked) asked.answer(true);
  EXPECT_EQ(popups().size(), kPopupsPerSite);
}

TEST_F(Popups, HidingTheWindowTakesItsPopupsAlongAndWakingBringsThemBack) {
  answers.remembered[kSite] = PermissionState::granted;
  open();
  open();
  fake.close_popup("popup-2");
  open();
  // The third open becomes popup-3 although popup-2 is closed. With a gap in the numbers, the
  // checks below also catch code that would count labels up from one instead of following the open
  // windows.
  ASSERT_EQ(popups(), (std::vector<std::string>{"popup-1", "popup-3"}));

  ASSERT_TRUE(p.windows.hide("main"));
  EXPECT_FALSE(fake.window("popup-1")->visible);
  EXPECT_FALSE(fake.window("popup-3")->visible);
  ASSERT_TRUE(p.windows.show("main"));
  EXPECT_TRUE(fake.window("popup-1")->visible);
  EXPECT_TRUE(fake.window("popup-3")->visible);
}

TEST_F(Popups, ThePopupsPageMayGoAnywhereOnTheWebButItsNewWindowsGoToTheBrowser) {
  answers.remembered[kSite] = PermissionState::granted;
  open();
  // A copy of the hooks the popup's view was made with; calling them directly plays the engine's
  // part for that view.
  const auto hooks = fake.view("popup-1")->options.hooks;
  struct Case {
    const char* address;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"https://accounts.example.com/consent", true},
                                         {"http://localhost:9090/done", true},
                                         {"pelt://app.pelt.localhost/index.html", false},
                                         {"file:///home/user/.ssh/id_rsa", false},
                                         {"javascript:alert(1)", false}}) {
    EXPECT_EQ(hooks.navigation.approve({c.address, platform::FrameKind::main_frame}), c.allowed)
        << c.address;
  }
  // Its own window.open and its ordinary links: the browser.
  EXPECT_FALSE(hooks.popups.wanted);
  hooks.navigation.new_window("https://help.example.com/");
  EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{"https://help.example.com/"});
  // Its downloads take the site's way.
  EXPECT_TRUE(hooks.downloads.started);
}

// A window opened without an address gives nothing to judge by, so the decision waits until the
// page writes into it or sends it somewhere. Written content cannot be moved to the browser, so
// when refused it is not handed on; an address can be, provided it is a web address.
TEST_F(Popups, ABlankWindowWaitsForItsContentAndThenFollowsTheSitesAnswer) {
  constexpr const char* kNotebook = "http://127.0.0.1:8080/notebooks/Untitled.ipynb";
  struct Case {
    const char* name;
    std::optional<PermissionState> remembered;  // none: not asked yet
    const char* sent_to;                        // empty: the page writes into it
    // Read only when no state is remembered; in the other cases it is false and has no effect.
    bool allow;                                 // the user's answer, when asked
    bool popup;
    std::vector<std::string> browser;
  };
  const std::vector<Case> cases{
      {"allowed, written", PermissionState::granted, "", false, true, {}},
      {"allowed, sent", PermissionState::granted, kNotebook, false, true, {}},
      {"asked, allowed, written", std::nullopt, "", true, true, {}},
      {"asked, allowed, sent", std::nullopt, kNotebook, true, true, {}},
      {"asked, refused, sent", std::nullopt, kNotebook, false, false, {kNotebook}},
      {"asked, refused, written", std::nullopt, "", false, false, {}},
      {"refused, sent (a download too)",
       PermissionState::denied,
       kNotebook,
       false,
       false,
       {kNotebook}},
      {"refused, written", PermissionState::denied, "", false, false, {}},
      {"refused, sent outside the web",
       PermissionState::denied,
       "file:///etc/passwd",
       false,
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remembered)
      answers.remembered[kSite] = *c.remembered;
    else
      answers.remembered.erase(kSite);
    answers.asked.clear();
    // The fake's list keeps growing over the cases, so each case compares just the part added
    // after this count.
    const auto before = fake.opened_addresses().size();

    // Possible even for a refused site, where an open with an address gives none: the refusal can
    // be applied only once the content is known.
    ASSERT_EQ(fake.open_blank(shell::kSiteView, kSite), PopupChance::possible);
    // Held: nothing is asked, shown or handed on before it has content.
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_TRUE(popups().empty());
    ASSERT_TRUE(fake.fill_blank(c.sent_to));
    if (!c.remembered) {
      ASSERT_EQ(answers.asked.size(), 1u);
      EXPECT_EQ(answers.asked[0].request.kinds, std::vector{PermissionKind::popups});
      EXPECT_TRUE(popups().empty());
      answers.asked[0].answer(c.allow);
    } else {
      EXPECT_TRUE(answers.asked.empty());
    }
    const auto shown = popups();
    EXPECT_EQ(shown.size(), c.popup ? 1u : 0u);
    if (c.popup) {
      // A written page is the site's own: its bar names the site.
      const std::string address = c.sent_to[0] == '\0' ? std::string{kSite} + "/" : c.sent_to;
      EXPECT_EQ(fake.view(shown[0])->address, address);
      // Gives the slot back, as an open popup would count against the cases that follow.
      fake.close_popup(shown[0]);
    }
    const auto opened = fake.opened_addresses();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + static_cast<long>(before), opened.end()),
              c.browser);
    // Nothing is kept for it afterwards: the cases outnumber the popups a
    // site may have, and each still gets its window.
  }
}

// A refused site's written window has nowhere to go but the program: it
// waits while the bar says it was blocked, and 允许 there opens it.
TEST_F(Popups, ARefusedSitesWrittenWindowWaitsForTheBarsAllow) {
  answers.remembered[kSite] = PermissionState::denied;
  // Reads the notice the shell was last told about. It goes through the scripts from the newest
  // back and parses what follows the assignment as JSON, so the script must end with the value; a
  // trailing semicolon would make the parse throw. A null means the notice was taken down and
  // gives no id, the same as no notice at all.
  const auto notice_id = [&]() -> std::optional<std::uint64_t> {
    const auto& scripts = fake.view("shell")->scripts_run;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      constexpr std::string_view kPending = "window.pendingBarNotice=";
      const auto at = it->find(kPending);
      if (at == std::string::npos)
        continue;
      const auto value = nlohmann::json::parse(it->substr(at + kPending.size()));
      if (value.is_null())
        return std::nullopt;
      EXPECT_EQ(value["text"], "已拦截弹出窗口");
      return value["id"].get<std::uint64_t>();
    }
    return std::nullopt;
  };
  // The round left alone runs first and must clean up after itself, because both rounds share one
  // session and its slots.
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "允许" : "left alone");
    ASSERT_EQ(fake.open_blank(shell::kSiteView, kSite), PopupChance::possible);
    ASSERT_TRUE(fake.fill_blank(""));
    EXPECT_TRUE(popups().empty());
    EXPECT_TRUE(answers.asked.empty());
    const auto id = notice_id();
    ASSERT_TRUE(id);
    if (!allow) {
      // Its time over, it goes, and counts no more.
      fake.advance(kBarNoticeTime);
      EXPECT_FALSE(notice_id());
      EXPECT_TRUE(popups().empty());
      // The full number of blank windows fits again, which shows that the expired one holds no
      // slot.
      for (std::size_t i = 0; i < kPopupsPerSite; ++i)
        EXPECT_EQ(fake.open_blank(shell::kSiteView, kSite), PopupChance::possible) << i;
      // Lets these unfilled windows run out, so that the second round finds free slots.
      fake.advance(kBlankWait);
      continue;
    }
    // The app allows the site popups, then the bar's press follows.
    answers.remembered[kSite] = PermissionState::granted;
    // The press carries nothing but the notice's id, which leads back to the waiting window; that
    // window then opens with the content written before.
    session.bar_notices->pressed(*id);
    const auto shown = popups();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(fake.view(shown[0])->address, std::string{kSite} + "/");
  }
  EXPECT_TRUE(fake.opened_addresses().empty());
}

TEST_F(Popups, ABlankWindowThatGetsNothingIsClosedAndALoopOfThemStaysBounded) {
  for (auto state : {PermissionState::granted, PermissionState::denied}) {
    SCOPED_TRACE(state == PermissionState::granted ? "allowed" : "refused");
    answers.remembered[kSite] = state;
    for (int i = 0; i < 50; ++i) fake.open_blank(shell::kSiteView, kSite);
    // No more wait at once than a site may have popups.
    EXPECT_EQ(fake.blanks_held(), kPopupsPerSite);
    // One millisecond short of the wait they must all still be held; the next millisecond reaches
    // it exactly and closes them.
    fake.advance(kBlankWait - std::chrono::milliseconds{1});
    EXPECT_EQ(fake.blanks_held(), kPopupsPerSite);
    fake.advance(std::chrono::milliseconds{1});
    EXPECT_EQ(fake.blanks_held(), 0u);
    EXPECT_TRUE(popups().empty());
    EXPECT_TRUE(fake.opened_addresses().empty());
    EXPECT_TRUE(answers.asked.empty());
    // Closed, they count no more: the site may open its windows again.
    EXPECT_EQ(fake.open_blank(shell::kSiteView, kSite), PopupChance::possible);
    ASSERT_TRUE(fake.fill_blank(""));
    // Filled in time, the window shows for the allowed site. For the refused one it stays hidden,
    // waiting for the bar's answer.
    EXPECT_EQ(popups().size(), state == PermissionState::granted ? 1u : 0u);
    // Walks over a list made before the first close, so closing windows does not disturb the loop.
    for (const auto& label : popups()) fake.close_popup(label);
    // A window filled in time is not closed by the wait running out.
    fake.advance(kBlankWait);
    // Runs work still queued, so that a late close would happen in this round and not in the next.
    fake.run_posted();
  }
}

// The popup's page asks through its opener's hooks: its permission
// requests and notifications take the site's way, naming the popup's view
// and page; its own dialogs and its leave question stay the engine's.
TEST_F(Popups, APopupsPageAsksThroughItsOpenersHooks) {
  // The origin of kSignIn, without its path: requests and notifications name the page's own origin
  // and not the opener's.
  constexpr const char* kProvider = "http://localhost:9090";
  answers.remembered[kSite] = PermissionState::granted;
  open();
  ASSERT_EQ(popups(), std::vector<std::string>{"popup-1"});

  EXPECT_EQ(fake.permission_state("popup-1", kProvider, PermissionKind::camera),
            PermissionState::granted);
  // The view is left blank in the request, yet the hook must receive popup-1: it is filled in on
  // the way.
  fake.request_permission("popup-1", {"", kProvider, {PermissionKind::camera}}, [](bool) {});
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].request.view, "popup-1");
  EXPECT_EQ(answers.asked[0].request.origin, kProvider);
  EXPECT_EQ(answers.asked[0].request.kinds, std::vector{PermissionKind::camera});

  EXPECT_TRUE(fake.send_notification("popup-1", kProvider, {"已登录", "欢迎"}));
  ASSERT_EQ(answers.notified.size(), 1u);
  EXPECT_EQ(answers.notified[0].view, "popup-1");
  EXPECT_EQ(answers.notified[0].origin, kProvider);
  fake.close_popup("popup-1");
  fake.click_notification(0);
  // The click reports the view's label, which has to be kept with the notification because the
  // view itself is closed by then.
  EXPECT_EQ(answers.clicked, std::vector<std::string>{"popup-1"}) << "after its view has gone";

  open();
  // False means that no hook took the dialog. The popup shares the opener's permission and
  // notification hooks but not these two.
  EXPECT_FALSE(fake.open_script_dialog("popup-2", {}, [](bool, std::string) {}));
  EXPECT_FALSE(fake.ask_leave_question("popup-2", [](bool) {}));
  EXPECT_TRUE(fake.open_script_dialog(shell::kSiteView, {}, [](bool, std::string) {}));
  EXPECT_TRUE(fake.ask_leave_question(shell::kSiteView, [](bool) {}));
  // One entry from the dialog and one from the leave question, both by the site's view. The
  // popup's two attempts left no trace.
  EXPECT_EQ(answers.dialogs, (std::vector<std::string>{"site", "site"}));
}

// With no hook to tell the permission, the site is treated like a refused one: no window, no
// question, and the address goes to the browser.
TEST_F(Popups, WithoutThePermissionServiceNoSiteGetsPopups) {
  // A site view made without the program's handlers.
  ASSERT_TRUE(p.views.close(shell::kSiteView));
  session.requests = {};
  ASSERT_TRUE(open_site(p, session, "main", settings::check_site_url(kSite).value(),
                        SiteChange::keep_page));
  EXPECT_EQ(open(), PopupChance::none);
  EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{kSignIn});
}

}  // namespace
}  // namespace pelt::site
