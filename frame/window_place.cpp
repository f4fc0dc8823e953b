/*
 * Turns a window's place into JSON text and back, and carries it from one run to the next. The
 * keeper's constructor reads the file into `last_`; put_back() tests that place against the
 * monitors present and applies it. Later, window_changed() restarts a delay, and settle() at its
 * end compares current() with `last_` and writes the file only when they differ. flush() runs the
 * same step early. `last_` links the two halves: it is the place to restore, the value a new one
 * is compared with, and the source of a maximised window's normal size.
 */
#include "frame/window_place.hpp"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "platform/desktop_services.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"

namespace pelt::frame {
namespace {

// Far beyond any desktop, and small enough that sums stay within an int.
constexpr int kLimit = 1 << 20;

// The value is compared as 64 bits and narrowed only afterwards: 4294967297 is refused as out of
// range, where a direct read into an int could give 1. A number written as 3.0 is a floating-point
// value to the JSON library and is refused too.
Result<int> whole_number(const nlohmann::json& object, const char* name, int least) {
  const auto found = object.find(name);
  if (found == object.end())
    return fail(std::string{"缺少成员 "} + name);
  if (!found->is_number_integer())
    return fail(std::string{"成员 "} + name + " 应为整数");
  const auto value = found->get<std::int64_t>();
  if (value < least || value > kLimit)
    return fail(std::string{"成员 "} + name + " 超出范围");
  return static_cast<int>(value);
}

// Finds only names too many. A missing member passes here and is caught where its value is read.
Status only_members(const nlohmann::json& object, std::initializer_list<std::string_view> names) {
  for (const auto& [name, value] : object.items()) {
    bool known = false;
    for (auto allowed : names) known = known || name == allowed;
    if (!known)
      return fail("未知的成员 " + name);
  }
  return {};
}

// The rectangle's four members of `object`, which may hold others.
Result<base::PhysicalRect> rect_of(const nlohmann::json& object) {
  auto x = whole_number(object, "x", -kLimit);
  auto y = whole_number(object, "y", -kLimit);
  auto width = whole_number(object, "width", 1);
  auto height = whole_number(object, "height", 1);
  // All four are read before any is tested, so with several bad members the error names the first
  // in this order.
  for (const auto* part : {&x, &y, &width, &height}) {
    if (!*part)
      return std::unexpected(part->error());
  }
  return base::PhysicalRect{*x, *y, *width, *height};
}

// The right and bottom edges are outside: an area at x 0 with width 1920 holds 0 to 1919, and 1920
// belongs to the monitor beside it.
bool contains(const base::PhysicalRect& area, int x, int y) {
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

void report(const std::string& line) {
  std::fprintf(stderr, "pelt: %s\n", line.c_str());
}

}  // namespace

Result<WindowPlace> parse_window_place(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is no object either, so
  // both cases end in the error below.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object())
    return fail("不是窗口位置记录（应为 JSON 对象）");
  if (auto members = only_members(json, {"x", "y", "width", "height", "maximised", "monitor"});
      !members)
    return std::unexpected(members.error());
  auto window = rect_of(json);
  if (!window)
    return std::unexpected(window.error());
  const auto maximised = json.find("maximised");
  if (maximised == json.end() || !maximised->is_boolean())
    return fail("成员 maximised 应为 true 或 false");
  const auto monitor = json.find("monitor");
  if (monitor == json.end() || !monitor->is_object())
    return fail("成员 monitor 应为对象");
  // The prefix tells the monitor's `x` or `width` from the window's members of the same names.
  if (auto members = only_members(*monitor, {"x", "y", "width", "height"}); !members)
    return std::unexpected("monitor：" + members.error());
  auto area = rect_of(*monitor);
  if (!area)
    return std::unexpected("monitor：" + area.error());
  return WindowPlace{
      {window->x, window->y}, {window->width, window->height}, maximised->get<bool>(), *area};
}

std::string format_window_place(const WindowPlace& place) {
  // The ordered type writes the members in the order given here; the plain one would sort them by
  // name.
  nlohmann::ordered_json json{
      {"x", place.position.x},
      {"y", place.position.y},
      {"width", place.size.width},
      {"height", place.size.height},
      {"maximised", place.maximised},
      {"monitor",
       {{"x", place.monitor.x},
        {"y", place.monitor.y},
        {"width", place.monitor.width},
        {"height", place.monitor.height}}},
  };
  return json.dump(2) + "\n";
}

std::optional<WindowPlace> restored_place(const WindowPlace& saved,
                                          std::span<const base::PhysicalRect> monitors) {
  for (const auto& monitor : monitors) {
    // Position and size must both match. A monitor that changed its resolution or moved in the
    // arrangement counts as gone.
    if (monitor != saved.monitor)
      continue;
    // The bar must be within reach: both ends of the window's top edge, a
    // little inside, lie on the monitor, so the window can be dragged.
    const int top = saved.position.y + 8;
    // The inset is 48 pixels, or half the width of a narrow window. At x 100, a width of 800 tests
    // 148 and 852; a width of 60 tests 130 twice, so the two points never cross.
    const int left = saved.position.x + std::min(48, saved.size.width / 2);
    const int right = saved.position.x + saved.size.width - std::min(48, saved.size.width / 2);
    if (contains(monitor, left, top) && contains(monitor, right, top))
      return saved;
    return std::nullopt;
  }
  return std::nullopt;
}

WindowPlaceKeeper::WindowPlaceKeeper(platform::Platform platform,
                                     const shell::FullScreen& full_screen,
                                     shell::SaveFailures& failures, std::filesystem::path folder,
                                     std::string window)
    : platform_(platform),
      full_screen_(full_screen),
      failures_(failures),
      folder_(std::move(folder)),
      window_(std::move(window)) {
  if (folder_.empty())
    return;
  const auto path = folder_ / kWindowPlaceFile;
  auto bytes = base::read_small_file(path);
  std::string problem;
  // Two layers: an error means the read failed, an empty value inside a good result means there is
  // no file. Only the first is reported.
  if (!bytes) {
    problem = bytes.error();
  } else if (!*bytes) {
    return;  // a first start
  } else if (auto place = parse_window_place(**bytes)) {
    last_ = *place;
    return;
  } else {
    problem = place.error();
  }
  report("忽略窗口位置记录 " + path.string() + "（" + problem +
         "），窗口居中显示，移动窗口后重写此文件");
}

std::optional<WindowPlace> WindowPlaceKeeper::saved() const {
  return last_;
}

bool WindowPlaceKeeper::put_back() {
  if (!last_)
    return false;
  const auto moved = platform::run_on_ui(platform_.loop, [&]() -> Result<bool> {
    const auto monitors = platform_.windows.monitors();
    if (!monitors)
      return false;
    const auto place = restored_place(*last_, *monitors);
    if (!place)
      return false;
    auto& windows = platform_.windows;
    if (!windows.set_size(window_, place->size) || !windows.set_position(window_, place->position))
      return false;
    // Maximising comes last, once the normal size and place are set for the window to go back to.
    // If it fails, the window has still been moved, so the result stays true.
    if (place->maximised)
      (void)windows.maximise(window_);
    return true;
  });
  // An error from the UI-thread call counts as not moved.
  return moved.value_or(false);
}

std::optional<WindowPlace> WindowPlaceKeeper::current() const {
  auto& windows = platform_.windows;
  const auto visible = windows.is_visible(window_);
  const auto minimised = windows.is_minimised(window_);
  // A state that cannot be queried is treated like a hidden window: no place is better than a
  // wrong one, and settle() then leaves `last_` and the file alone.
  if (!visible || !*visible || !minimised || *minimised || full_screen_.site)
    return std::nullopt;
  const auto maximised = windows.is_maximised(window_);
  const auto position = windows.inner_position(window_);
  const auto size = windows.inner_size(window_);
  const auto monitors = windows.monitors();
  if (!maximised || !position || !size || !monitors || monitors->empty())
    return std::nullopt;
  WindowPlace place{*position, *size, *maximised, monitors->front()};
  // The monitor under the middle of the bar, else the primary.
  const int x = position->x + size->width / 2;
  const int y = position->y + 8;
  for (const auto& monitor : *monitors) {
    if (contains(monitor, x, y)) {
      place.monitor = monitor;
      break;
    }
  }
  // Without an earlier place, the maximised window's own position and size are recorded.
  if (*maximised && last_) {
    // Maximised, the window keeps the size and place it goes back to.
    place.position = last_->position;
    place.size = last_->size;
    // The old position belongs to another monitor, and restored_place() could refuse it on this
    // one. The monitor's corner passes that test when the kept size fits: at 0,0 and 800 wide, the
    // points tested are 48 and 752 at height 8.
    if (last_->monitor != place.monitor)
      place.position = {place.monitor.x, place.monitor.y};
  }
  return place;
}

void WindowPlaceKeeper::window_changed() {
  platform::require_ui_thread(platform_.loop);
  if (folder_.empty())
    return;
  // Each change posts its own callback, and only the one with the newest number acts. Changes at
  // 0, 0.5 and 1 second post three, and the last settles at 3 seconds. The callbacks hold a bare
  // `this`, so the keeper must outlive them.
  const auto generation = ++generation_;
  waiting_ = true;
  platform_.loop.post_after(kSettle, [this, generation] {
    if (generation == generation_)
      settle();
  });
}

void WindowPlaceKeeper::flush() {
  // The posted callback stays in the loop and may settle again; it writes nothing if the place is
  // unchanged by then.
  if (waiting_)
    settle();
}

void WindowPlaceKeeper::settle() {
  waiting_ = false;
  const auto place = current();
  if (!place || place == last_)
    return;
  // Set before the write, whatever its outcome: after a failure, the next attempt comes only when
  // the place differs from this one.
  last_ = place;
  // A few hundred bytes, once a move has settled: written here, on the UI
  // thread, rather than handed to a worker with the window's state.
  auto stored = base::replace_file(folder_, kWindowPlaceFile, format_window_place(*place));
  if (!stored) {
    const auto text =
        shell::save_failure_text("窗口位置记录", folder_ / kWindowPlaceFile, stored.error());
    report(text);
    shell::show_save_failure_once(platform_.dialogs, failures_, text);
  }
}

}  // namespace pelt::frame
