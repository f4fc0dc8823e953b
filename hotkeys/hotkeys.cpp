#include "hotkeys/hotkeys.hpp"

#include <pthread.h>

#include <string>
#include <system_error>

#include "hotkeys/messages.hpp"
#include "hotkeys/shortcut_watch.hpp"

namespace pelt::hotkeys {

// The sending end shared by the copies of one handle: when the last copy
// goes, the thread learns that no request will follow.
struct Hotkeys::Sender {
  explicit Sender(std::shared_ptr<RequestChannel> channel) : channel(std::move(channel)) {}
  ~Sender() { channel->close_sending(); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  std::shared_ptr<RequestChannel> channel;
};

Status Hotkeys::update(KeyCodeList keys) const {
  if (!sender_)
    return fail(std::string{kServiceClosed});
  std::promise<Status> reply;
  std::future<Status> answer = reply.get_future();
  if (!sender_->channel->send(HotkeyRequest{std::move(keys), std::move(reply)}))
    return fail(std::string{kServiceClosed});
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return fail(std::string{kServiceClosed});  // the thread ended before answering
  }
}

ShortcutThread::ShortcutThread(std::unique_ptr<platform::KeyboardConnection> keyboard,
                               std::function<void()> toggle,
                               std::shared_ptr<RequestChannel> channel)
    : keyboard_(std::move(keyboard)), toggle_(std::move(toggle)), channel_(std::move(channel)) {
  thread_ = std::thread([this] { run(); });  // may throw std::system_error
}

ShortcutThread::~ShortcutThread() {
  channel_->close_sending();
  if (thread_.joinable())
    thread_.join();
}

void ShortcutThread::run() {
  pthread_setname_np(pthread_self(), "pelt-shortcut");
  try {
    ShortcutWatch watch{*keyboard_, toggle_};
    for (;;) {
      RequestChannel::Received received = channel_->try_receive();
      if (received.request) {
        HotkeyRequest& request = *received.request;
        request.reply.set_value(watch.change(std::move(request.keys)));
      } else if (received.closed) {
        break;
      }
      watch.check_keys();
      if (!received.request)
        keyboard_->wait(watch.next_check());
    }
  } catch (...) {
    // Out of memory, most likely. The thread ends; every caller of update
    // from now on hears that the service is gone.
  }
  channel_->close_receiving();
  ended_ = true;
}

Result<ShortcutService> ShortcutService::start(
    std::unique_ptr<platform::KeyboardConnection> keyboard, std::function<void()> toggle) {
  auto channel = std::make_shared<RequestChannel>(keyboard->waker());
  try {
    std::unique_ptr<ShortcutThread> thread{
        new ShortcutThread(std::move(keyboard), std::move(toggle), channel)};
    return ShortcutService{Hotkeys{std::make_shared<Hotkeys::Sender>(channel)}, std::move(thread)};
  } catch (const std::system_error& error) {
    return fail(std::string{kServiceNotStarted} + "：" + error.what());
  }
}

}  // namespace pelt::hotkeys
