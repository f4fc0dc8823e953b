/*
 * The tests play the engine, the user and the dialog's page against a permission service on a fake
 * platform. A request brings a callback and is answered at once if the answer is known; otherwise
 * it waits, and the overlay shows one dialog at a time. The user's reply names the dialog by its
 * id and yields a change, which store_permissions() then writes to the file as a step of its own.
 * Requests held back by a hidden window or another dialog are taken up when present_waiting() is
 * called.
 */
#include "permissions/broker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "frame/overlay.hpp"
#include "permissions/notification_click.hpp"
#include "shell/labels.hpp"
#include "shell/save_failure.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::permissions {
namespace {

using platform::PermissionKind;
using platform::PermissionState;
using testing::FakePlatform;
using testing::TempFolder;

constexpr const char* kChat = "https://chat.example.com";
// The port belongs to the origin, so it has to show up both in the dialog's host and in the stored
// key.
constexpr const char* kMeet = "https://meet.example.com:8443";

// A file that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in{path};
  return {std::istreambuf_iterator<char>{in}, {}};
}

// Answers as the engine sees them: none yet, or what the host said.
struct Answers {
  // One slot for each request in the order of asking, empty until its answer arrives.
  std::vector<std::optional<bool>> given;
  platform::PermissionAnswer next() {
    given.emplace_back();
    // The slot is kept by its index because a later request can make the vector grow and move its
    // elements. The callback also holds this object's address, so the object must stay in place
    // while an answer can still come.
    return [this, at = given.size() - 1](bool allowed) {
      ASSERT_FALSE(given[at]) << "answered twice";
      given[at] = allowed;
    };
  }
  std::size_t count(std::optional<bool> value) const { return std::ranges::count(given, value); }
};

class Broker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
    // The main window has to count as visible, as no dialog is shown over a hidden one.
    fake.window("main")->visible = true;
  }

  // Remembered answers are read from the folder here, so a test that needs an existing file writes
  // it before this call.
  void start() { service.broker.start(folder.path()); }

  void ask(std::string origin, std::vector<PermissionKind> kinds, Answers& answers) {
    service.broker.request({"site", std::move(origin), std::move(kinds)}, answers.next());
  }

  // The user's answer to the dialog on screen, as the page sends it.
  void answer(PromptAnswer reply) {
    ASSERT_TRUE(service.broker.shown()) << "no dialog on screen";
    // The change is empty when there is nothing to store, for example when the id is not that of
    // the dialog on screen.
    if (auto change = service.broker.answer(*service.broker.shown(), reply)) {
      ASSERT_TRUE(store_permissions(service, *change));
    }
  }

  bool overlay_up() {
    // The overlay window may not exist before the first dialog, so a missing one counts as not
    // shown.
    auto* overlay = fake.window(shell::kOverlayWindow);
    return overlay != nullptr && overlay->visible;
  }

  // What the overlay's page (a new one for each dialog) was asked to show.
  nlohmann::ordered_json presented() {
    auto* view = fake.view(shell::kOverlayView);
    if (view == nullptr)
      return nullptr;
    // The page gets its content from its first script. The last assignment to the marker counts,
    // and the text after it must be JSON to the very end, or the parse throws.
    const std::string script = view->options.scripts.front().source;
    const std::string marker = "window.pendingOverlay=";
    return nlohmann::ordered_json::parse(script.substr(script.rfind(marker) + marker.size()));
  }

  std::size_t presentations() {
    // Each dialog gets a new view even when the overlay window stays open, so counting these log
    // entries counts dialogs.
    return std::ranges::count(fake.log(), std::string{"view.create overlay"});
  }

  std::filesystem::path file() const { return folder.path() / kPermissionsFileName; }

  // Members are built in this order, and the service comes last because it uses those above it,
  // including the log its callback writes to.
  FakePlatform fake;
  platform::Platform p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  shell::SaveFailures save_failures;
  TempFolder folder;
  std::vector<std::string> logged;
  PermissionService service{p, dialogs, save_failures, folder.path(),
                            [this](std::string_view line) { logged.emplace_back(line); }};
};

TEST_F(Broker, AHundredRequestsForOneThingMakeOneDialogAndShareItsAnswer) {
  start();
  Answers answers;
  for (int i = 0; i < 100; ++i) ask(kChat, {PermissionKind::notifications}, answers);

  EXPECT_EQ(presentations(), 1u);
  // Requests with the same origin and the same kinds join the dialog that is already there, so a
  // page that asks in a loop cannot stack up dialogs.
  EXPECT_EQ(service.broker.dialogs_waiting(), 1u);
  EXPECT_EQ(answers.count(std::nullopt), 100u) << "nothing is answered without the user";
  EXPECT_TRUE(overlay_up());
  EXPECT_FALSE(fake.window("main")->enabled) << "the dialog is modal like the others";
  // The ordered JSON type keeps the order of the fields, which makes the comparison with a literal
  // string possible. The host is shown without its scheme.
  EXPECT_EQ(
      presented().dump(),
      R"({"kind":"permission","theme":null,"request":{"id":1,"host":"chat.example.com","kinds":["notifications"]}})");

  answer(PromptAnswer::allow);
  EXPECT_EQ(answers.count(true), 100u);
  EXPECT_FALSE(overlay_up());
  EXPECT_TRUE(fake.window("main")->enabled);
  EXPECT_EQ(
      parse_permissions(read_text(file())).value().at(kChat).at(PermissionKind::notifications),
      Decision::allow);
  // A notification answer is passed on to the engine as well as written to the file.
  EXPECT_EQ(fake.notification_permissions().allowed, std::vector<std::string>{kChat});

  // Remembered: the next hundred are answered at once, with no dialog.
  for (int i = 0; i < 100; ++i) ask(kChat, {PermissionKind::notifications}, answers);
  EXPECT_EQ(answers.count(true), 200u);
  EXPECT_EQ(presentations(), 1u);
}

TEST_F(Broker, OtherRequestsQueueBehindTheDialogOneAtATime) {
  start();
  Answers chat_mic, meet_camera, chat_notes;
  ask(kChat, {PermissionKind::microphone}, chat_mic);
  ask(kMeet, {PermissionKind::camera, PermissionKind::microphone}, meet_camera);
  ask(kChat, {PermissionKind::notifications}, chat_notes);
  // This asks for the same two devices as the request before last, only in the other order, and
  // joins it: four requests make three dialogs.
  ask(kMeet, {PermissionKind::microphone, PermissionKind::camera}, meet_camera);
  EXPECT_EQ(service.broker.dialogs_waiting(), 3u);
  EXPECT_EQ(presentations(), 1u);
  EXPECT_EQ(presented()["request"]["kinds"], nlohmann::ordered_json::array({"microphone"}));

  answer(PromptAnswer::deny);
  EXPECT_EQ(chat_mic.given, std::vector<std::optional<bool>>{false});
  // The next one takes the same dialog's place without closing it.
  EXPECT_TRUE(overlay_up());
  EXPECT_EQ(presentations(), 2u);
  EXPECT_EQ(presented()["request"]["host"], "meet.example.com:8443");
  // The kinds are shown in a fixed order, microphone first, although the first of these requests
  // named the camera first.
  EXPECT_EQ(presented()["request"]["kinds"],
            nlohmann::ordered_json::array({"microphone", "camera"}));

  answer(PromptAnswer::allow);
  // Both requests that share the dialog are answered by one click.
  EXPECT_EQ(meet_camera.count(true), 2u);
  answer(PromptAnswer::dismiss);  // Escape
  EXPECT_EQ(chat_notes.given, std::vector<std::optional<bool>>{false});
  EXPECT_FALSE(overlay_up());
  EXPECT_EQ(service.broker.dialogs_waiting(), 0u);

  // Escape kept nothing: the site is asked again. The others are kept.
  const auto table = parse_permissions(read_text(file())).value();
  // The site's notifications were dismissed and leave no entry beside the microphone.
  EXPECT_EQ(table.at(kChat).size(), 1u);
  EXPECT_EQ(table.at(kChat).at(PermissionKind::microphone), Decision::deny);
  EXPECT_EQ(table.at(kMeet).at(PermissionKind::camera), Decision::allow);
  EXPECT_EQ(table.at(kMeet).at(PermissionKind::microphone), Decision::allow);
  Answers again;
  ask(kChat, {PermissionKind::notifications}, again);
  EXPECT_EQ(again.given, std::vector<std::optional<bool>>{std::nullopt});
  EXPECT_TRUE(overlay_up());
}

TEST_F(Broker, AnAnswerForBothDevicesCoversARequestForOneThatWaitedBehindIt) {
  start();
  Answers both, microphone, camera_and_screen;
  ask(kMeet, {PermissionKind::microphone, PermissionKind::camera}, both);
  ask(kMeet, {PermissionKind::microphone}, microphone);
  answer(PromptAnswer::allow);
  // The answer is kept for each kind by itself, so the waiting request finds the microphone
  // allowed and is settled without its own dialog.
  EXPECT_EQ(microphone.given, std::vector<std::optional<bool>>{true});
  EXPECT_FALSE(overlay_up()) << "no second dialog";

  // One refused kind refuses a request that asks for it among others.
  ask(kMeet, {PermissionKind::screen}, camera_and_screen);
  answer(PromptAnswer::deny);
  Answers mixed;
  ask(kMeet, {PermissionKind::camera, PermissionKind::screen}, mixed);
  // The camera is already allowed and the screen refused. A request has one answer for all its
  // kinds, so the refusal decides, at once and without a dialog.
  EXPECT_EQ(mixed.given, std::vector<std::optional<bool>>{false});
}

TEST_F(Broker, ARequestWhileTheWindowIsAwayWaitsUntilTheUserIsBack) {
  start();
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> away;
    std::function<void(FakePlatform&)> back;
  };
  const Case cases[] = {
      {"hidden in the tray", [](FakePlatform& f) { f.window("main")->visible = false; },
       [](FakePlatform& f) { f.window("main")->visible = true; }},
      {"minimised", [](FakePlatform& f) { f.window("main")->minimised = true; },
       [](FakePlatform& f) { f.window("main")->minimised = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.away(fake);
    Answers answers;
    ask(kChat, {PermissionKind::geolocation}, answers);
    EXPECT_FALSE(overlay_up());
    EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{std::nullopt});
    // Calling this too early is harmless: it looks at the window again and leaves the request
    // waiting.
    service.broker.present_waiting();  // a focus event while still away
    EXPECT_FALSE(overlay_up());

    c.back(fake);
    service.broker.present_waiting();  // the window took the focus
    EXPECT_TRUE(overlay_up());
    // Dismissed and not allowed, because a remembered answer would settle the next case's request
    // without any dialog.
    answer(PromptAnswer::dismiss);
    EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{false});
  }
}

TEST_F(Broker, AnotherDialogKeepsTheOverlayAndADialogItReplacesCountsAsClosed) {
  start();
  // The settings dialog is up: the request waits for it to close.
  ASSERT_TRUE(frame::show_overlay(p, dialogs, {"settings", std::nullopt, std::nullopt}));
  // The settings dialog has made an overlay view of its own, so the count is compared with this
  // value and not with zero.
  const auto before = presentations();
  Answers first, second;
  ask(kChat, {PermissionKind::camera}, first);
  ask(kMeet, {PermissionKind::camera}, second);
  EXPECT_EQ(presentations(), before);
  ASSERT_TRUE(frame::dismiss_overlay(p, dialogs));
  // Closing the other dialog does not show the waiting one by itself; this call does, starting
  // with the oldest request.
  service.broker.present_waiting();
  EXPECT_EQ(presented()["kind"], "permission");
  EXPECT_EQ(presented()["request"]["host"], "chat.example.com");

  // The close confirmation takes the overlay (Alt+F4 on it): the dialog's
  // page is gone, and the broker leaves the overlay to the confirmation.
  ASSERT_TRUE(frame::show_overlay(p, dialogs, {"confirm", std::nullopt, std::nullopt}));
  service.broker.present_waiting();
  EXPECT_EQ(presented()["kind"], "confirm");
  // The replaced request stays open for as long as the confirmation is up.
  EXPECT_EQ(first.given, std::vector<std::optional<bool>>{std::nullopt});

  // Once it is closed, the replaced dialog counts as closed: denied, not
  // remembered; the next request is asked.
  ASSERT_TRUE(frame::dismiss_overlay(p, dialogs));
  service.broker.present_waiting();
  // That one call did two things: it denied the request whose dialog was replaced, then showed the
  // next one in the queue.
  EXPECT_EQ(first.given, std::vector<std::optional<bool>>{false});
  EXPECT_EQ(presented()["request"]["host"], "meet.example.com:8443");
  EXPECT_FALSE(std::filesystem::exists(file())) << "nothing is remembered";
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::camera), PermissionState::prompt);
}

// The bar's 允许 on a blocked window: the site has popups from then on, as
// the dialog's 允许 would give them, kept in the file beside its other
// answers.
TEST_F(Broker, AGrantOutsideTheDialogIsRememberedAsItsAllowWouldBe) {
  start();
  Answers answers;
  ask(kChat, {PermissionKind::microphone}, answers);
  answer(PromptAnswer::deny);
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::popups), PermissionState::prompt);
  // A grant needs no request and no dialog, but it yields the same kind of change as an answer and
  // is stored the same way. It must leave the microphone's refusal as it was.
  ASSERT_TRUE(store_permissions(service, service.broker.grant(kChat, PermissionKind::popups)));
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::popups), PermissionState::granted);
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::microphone), PermissionState::denied);
  EXPECT_FALSE(overlay_up());
  // Both sides are parsed, so spacing and the order of the fields in the file do not matter.
  EXPECT_EQ(nlohmann::json::parse(read_text(file())),
            nlohmann::json::parse(
                R"({"https://chat.example.com":{"microphone":"deny","popups":"allow"}})"));
  // Asked again, it is answered at once.
  Answers later;
  ask(kChat, {PermissionKind::popups}, later);
  EXPECT_EQ(later.given, std::vector<std::optional<bool>>{true});
}

TEST_F(Broker, AnswersToADialogNoLongerShownChangeNothing) {
  start();
  Answers answers;
  ask(kChat, {PermissionKind::camera}, answers);
  const auto id = *service.broker.shown();
  // An id that is not on screen must not settle the current dialog: a late click meant for one
  // site could otherwise allow another.
  EXPECT_EQ(service.broker.answer(id + 1, PromptAnswer::allow), std::nullopt);
  EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{std::nullopt});
  answer(PromptAnswer::deny);
  EXPECT_EQ(service.broker.answer(id, PromptAnswer::allow), std::nullopt) << "answered already";
  EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{false});
}

TEST_F(Broker, PagesThatAreNotWebsitesAreDeniedWithoutAsking) {
  start();
  Answers answers;
  for (const char* origin : {"", "null", "file:///tmp/a.html", "pelt://app.pelt.localhost"})
    ask(origin, {PermissionKind::notifications}, answers);
  // A request for no kinds at all is denied too, even from a real website, which makes the fifth
  // refusal.
  ask(kChat, {}, answers);
  EXPECT_EQ(answers.count(false), 5u);
  EXPECT_EQ(fake.view(shell::kOverlayView), nullptr);
}

TEST_F(Broker, RememberedAnswersReachTheEngineAtStartAndItsQueries) {
  // Written before start(), which is when the file is read.
  std::ofstream{file()}
      << R"({"https://chat.example.com": {"notifications": "allow", "camera": "deny"},
                              "https://meet.example.com:8443": {"notifications": "deny"}})";
  start();
  EXPECT_TRUE(logged.empty());
  EXPECT_EQ(fake.notification_permissions().allowed, std::vector<std::string>{kChat});
  // Only notification answers go to the engine; the refused camera of the first site is not among
  // them.
  EXPECT_EQ(fake.notification_permissions().denied, std::vector<std::string>{kMeet});

  EXPECT_EQ(service.broker.state(kChat, PermissionKind::notifications), PermissionState::granted);
  // Origins are compared in their normal form: capitals in the host and the default port 443 make
  // no difference, so this is the first site again.
  EXPECT_EQ(service.broker.state("https://CHAT.example.com:443", PermissionKind::camera),
            PermissionState::denied);
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::microphone), PermissionState::prompt);
  // For a page that is no website there is no state at all, which is different from "prompt",
  // where the user could still be asked.
  EXPECT_EQ(service.broker.state("file:///x", PermissionKind::camera), std::nullopt);
}

TEST_F(Broker, AnUnusableFileIsLoggedAskedAgainAndKeptUntilANewAnswer) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  // A directory in the file's place can be neither read nor overwritten as a file, whichever user
  // runs the test, so it also serves for the failed save below.
  const Case cases[] = {
      {"corrupt",
       [](const auto& path) { std::ofstream{path} << "{\"https://chat.example.com\": "; },
       "内容不是有效的 JSON"},
      {"unreadable", [](const auto& path) { std::filesystem::create_directory(path); },
       "无法读取："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file());
    c.make(file());
    // This local name hides the fixture's folder, which is why the lines below write this->folder.
    const bool folder = std::filesystem::is_directory(file());
    const std::string before = folder ? "" : read_text(file());
    logged.clear();
    // Each case needs a service of its own, since the fixture's service was never started on this
    // file.
    PermissionService fresh{p, dialogs, save_failures, this->folder.path(),
                            [this](std::string_view line) { logged.emplace_back(line); }};
    fresh.broker.start(this->folder.path());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(file().string()), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find(c.reason), std::string::npos) << logged[0];

    Answers answers;
    // The ask() helper would go to the fixture's service, so the request is made directly here.
    fresh.broker.request({"site", kChat, {PermissionKind::notifications}}, answers.next());
    EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{std::nullopt}) << "asked again";
    if (!folder) {
      EXPECT_EQ(read_text(file()), before) << "untouched while nothing new is stored";
    }

    auto change = fresh.broker.answer(*fresh.broker.shown(), PromptAnswer::allow);
    ASSERT_TRUE(change);
    const auto stored = store_permissions(fresh, *change);
    if (folder) {
      // Still nothing can be written there: the answer holds for this run
      // and the log says why it was not kept.
      EXPECT_FALSE(stored);
      EXPECT_EQ(logged.size(), 2u);
      EXPECT_EQ(fresh.broker.state(kChat, PermissionKind::notifications), PermissionState::granted);
      // The screen says it too, in the same words, once in the run.
      const std::string said = "无法保存网站权限文件 " + file().string() + "：";
      EXPECT_TRUE(logged[1].starts_with(said)) << logged[1];
      EXPECT_EQ(stored.error(), logged[1]);
      // Every failed save is logged, which makes the third line, but the user sees the message box
      // only for the first one.
      EXPECT_FALSE(store_permissions(fresh, *change));
      EXPECT_EQ(logged.size(), 3u);
      const auto boxes = fake.message_boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(boxes[0].second.starts_with(logged[1])) << boxes[0].second;
    } else {
      ASSERT_TRUE(stored);
      // The new answer replaces the corrupt content, so the file holds this one site only.
      EXPECT_EQ(parse_permissions(read_text(file())).value().size(), 1u);
    }
  }
}

TEST_F(Broker, ForgettingRemovesEveryAnswerAndTheFile) {
  start();
  Answers answers;
  ask(kChat, {PermissionKind::notifications}, answers);
  answer(PromptAnswer::allow);
  ASSERT_TRUE(std::filesystem::exists(file()));

  // forget() empties the broker's own table, and storing the resulting change removes the file and
  // takes the answers back from the engine.
  ASSERT_TRUE(store_permissions(service, service.broker.forget()));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(fake.notification_permissions().allowed.empty());
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::notifications), PermissionState::prompt);
  ask(kChat, {PermissionKind::notifications}, answers);
  EXPECT_EQ(answers.given.back(), std::nullopt) << "asked again";
  EXPECT_TRUE(overlay_up());
}

TEST_F(Broker, ADialogThatCannotBeShownDeniesWithoutRemembering) {
  start();
  // The overlay window does not exist yet, so the first dialog has to create it and runs into this
  // failure.
  fake.fail_next("window.create", "no overlay today");
  Answers answers;
  ask(kChat, {PermissionKind::camera}, answers);
  // The page gets a refusal and is not left waiting for a dialog that will never appear. It is not
  // stored, because the user decided nothing.
  EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{false});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("no overlay today"), std::string::npos);
  EXPECT_EQ(service.broker.dialogs_waiting(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST(NotificationClick, BringsTheHiddenWindowBackWithTheSiteFocused) {
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  show_site_for_notification(p, "site");
  const auto log = fake.log();
  EXPECT_TRUE(fake.window("main")->visible);
  // Only the last two entries are compared, as showing the window adds others before them. The
  // window has to take the focus before the view inside it.
  EXPECT_EQ(std::vector(log.end() - 2, log.end()),
            (std::vector<std::string>{"window.focus main", "view.focus site"}));

  // With a dialog up, the dialog keeps the focus.
  ASSERT_TRUE(frame::show_overlay(p, dialogs, {"settings", std::nullopt, std::nullopt}));
  ASSERT_TRUE(p.windows.hide("main"));
  // Clearing the log leaves only what the click does, so its last entry tells who ended up with
  // the focus.
  fake.clear_log();
  show_site_for_notification(p, "site");
  EXPECT_TRUE(fake.window("main")->visible);
  EXPECT_EQ(fake.log().back(), "window.focus overlay");
}

}  // namespace
}  // namespace pelt::permissions

namespace pelt::permissions {
namespace {

TEST_F(Broker, PopupsAreAskedAndRememberedLikeAnyKindButNeverReachTheEngine) {
  start();
  // A snapshot of what the engine was told at the start; it must still hold after the popup answer
  // has been stored and read back.
  const auto told = fake.notification_permissions();
  EXPECT_EQ(service.broker.state(kChat, PermissionKind::popups), PermissionState::prompt);
  Answers answers;
  ask(kChat, {PermissionKind::popups}, answers);
  ASSERT_TRUE(overlay_up());
  EXPECT_EQ(presented()["request"]["kinds"], nlohmann::ordered_json::array({"popups"}));
  EXPECT_EQ(presented()["request"]["host"], "chat.example.com");
  answer(PromptAnswer::allow);
  EXPECT_EQ(answers.given, std::vector<std::optional<bool>>{true});
  EXPECT_EQ(nlohmann::json::parse(read_text(file())),
            nlohmann::json::parse(R"({"https://chat.example.com": {"popups": "allow"}})"));

  // A new run reads it back: allowed without asking, and the engine's
  // notification answers are untouched.
  PermissionService again{p, dialogs, save_failures, folder.path(), [](std::string_view) {}};
  // This second service shares only the folder with the first, so what it knows can come from the
  // file alone.
  again.broker.start(folder.path());
  EXPECT_EQ(again.broker.state(kChat, PermissionKind::popups), PermissionState::granted);
  EXPECT_EQ(again.broker.state(kChat, PermissionKind::notifications), PermissionState::prompt);
  EXPECT_EQ(fake.notification_permissions().allowed, told.allowed);
  Answers later;
  again.broker.request({"site", kChat, {PermissionKind::popups}}, later.next());
  EXPECT_EQ(later.given, std::vector<std::optional<bool>>{true});
}

}  // namespace
}  // namespace pelt::permissions
