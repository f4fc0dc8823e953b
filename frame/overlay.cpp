#include "frame/overlay.hpp"

#include <cmath>

#include "base/origin.hpp"
#include "frame/leave.hpp"
#include "frame/site_dialogs.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

using shell::kMainWindow;
using shell::kOverlayView;
using shell::kOverlayWindow;

namespace {

constexpr std::string_view kOverlayTitle = "青舟弹窗";
constexpr std::string_view kPendingVariable = "pendingOverlay";

Status create_overlay_window(platform::Platform& platform) {
  // The owner is the shell window; without its native window there is
  // nothing to keep the overlay above.
  if (auto handle = platform.windows.native_handle(kMainWindow); !handle)
    return std::unexpected(handle.error());
  auto client = shell::logical_client_size(platform, kMainWindow);
  if (!client)
    return std::unexpected(client.error());

  platform::WindowOptions window;
  window.label = kOverlayWindow;
  window.title = kOverlayTitle;
  window.size = *client;
  window.centred = false;
  window.resizable = false;
  window.shadow = false;
  window.transparent = true;
  window.taskbar = false;
  window.owner = kMainWindow;
  return platform.windows.create(window);
}

// A page of its own for each dialog. The engine draws a see-through page
// without its compositor (which would cost the program pages' process about
// 70 MB) by blending each update over the view's old pixels, so a dialog
// that went away, or made room for another, would stay visible under the
// next one.
Status create_overlay_page(platform::Platform& platform, const nlohmann::ordered_json& options) {
  if (platform.views.exists(kOverlayView)) {
    if (auto closed = platform.views.close(kOverlayView); !closed)
      return closed;
  }
  auto client = shell::logical_client_size(platform, kOverlayWindow);
  if (!client)
    return std::unexpected(client.error());
  platform::WebViewOptions view;
  view.label = kOverlayView;
  view.window = kOverlayWindow;
  view.address = base::app_url("index.html");
  view.bounds = {0, 0, client->width, client->height};
  // The page finds its request waiting when its script starts.
  view.scripts.push_back({shell::page_variable_script(kPendingVariable, options)});
  view.program_page = true;
  view.transparent = true;
  return platform.views.create(view);
}

}  // namespace

nlohmann::ordered_json overlay_options_json(const OverlayOptions& options) {
  nlohmann::ordered_json json;
  json["kind"] = options.kind;
  json["theme"] = options.theme ? nlohmann::ordered_json(*options.theme) : nullptr;
  if (options.request)
    json["request"] = *options.request;
  return json;
}

Status show_overlay(platform::Platform& platform, Dialogs& dialogs, const OverlayOptions& options) {
  const auto json = overlay_options_json(options);
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    drop_leave_question(dialogs);
    // A website's dialog replaced by another (the next site dialog is its
    // own business) counts as 取消: the page stops waiting.
    if (options.kind != kSiteDialogKind)
      drop_site_dialog(dialogs);
    if (!platform.windows.exists(kOverlayWindow)) {
      if (auto created = create_overlay_window(platform); !created)
        return created;
    }
    const bool site_only = options.kind == kSiteDialogKind;
    // Where the desktop cannot blend windows, the overlay shows a still
    // picture of what it lies over, taken as it comes on screen. A dialog
    // that covers another part of the window (the close confirmation over a
    // site's dialog) comes on screen afresh, or the bar would be missing
    // from the picture.
    if (auto up = platform.windows.is_visible(kOverlayWindow);
        up && *up && dialogs.over_site_only != site_only) {
      if (auto hidden = platform.windows.hide(kOverlayWindow); !hidden)
        return hidden;
    }
    dialogs.over_site_only = site_only;
    if (auto placed = place_overlay(platform, dialogs); !placed)
      return placed;
    if (auto page = create_overlay_page(platform, json); !page)
      return page;
    dialogs.shown_request = json;
    if (auto shown = platform.windows.show(kOverlayWindow); !shown)
      return shown;
    // A window manager may put a window it maps again where it last had
    // it (before the shell window was restored from maximised): placed once
    // more, now that it is mapped.
    if (auto placed = place_overlay(platform, dialogs); !placed)
      return placed;
    // The keyboard goes to the dialog's page (Escape, Tab).
    if (auto focused = platform.windows.focus(kOverlayWindow); !focused)
      return focused;
    if (auto focused = platform.views.focus(kOverlayView); !focused)
      return focused;
    return platform.windows.set_enabled(kMainWindow, site_only);
  });
}

Status dismiss_overlay(platform::Platform& platform, Dialogs& dialogs) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    drop_leave_question(dialogs);
    drop_site_dialog(dialogs);
    dialogs.over_site_only = false;
    dialogs.shown_request.reset();
    if (auto enabled = platform.windows.set_enabled(kMainWindow, true); !enabled)
      return enabled;
    if (platform.windows.exists(kOverlayWindow)) {
      if (auto hidden = platform.windows.hide(kOverlayWindow); !hidden)
        return hidden;
    }
    // The page goes with its dialog; its memory with it.
    if (platform.views.exists(kOverlayView)) {
      if (auto closed = platform.views.close(kOverlayView); !closed)
        return closed;
    }
    return platform.windows.focus(kMainWindow);
  });
}

Status restore_overlay(platform::Platform& platform, Dialogs& dialogs) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    if (!dialogs.shown_request || !platform.views.exists(kOverlayView))
      return {};
    if (auto up = platform.windows.is_visible(kOverlayWindow); !up || !*up)
      return {};
    // A copy: the page's creation must not see the request change under it.
    const nlohmann::ordered_json request = *dialogs.shown_request;
    if (auto page = create_overlay_page(platform, request); !page)
      return page;
    return platform.views.focus(kOverlayView);
  });
}

Status place_overlay(platform::Platform& platform, const Dialogs& dialogs) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    if (!platform.windows.exists(kOverlayWindow))
      return {};
    auto position = platform.windows.inner_position(kMainWindow);
    if (!position)
      return std::unexpected(position.error());
    auto size = platform.windows.inner_size(kMainWindow);
    if (!size)
      return std::unexpected(size.error());
    // In full screen the bar is out of sight: the dialog covers it all.
    if (dialogs.over_site_only && !dialogs.full_screen.site) {
      auto scale = platform.windows.scale_factor(kMainWindow);
      const auto bar = static_cast<decltype(size->height)>(
          std::lround(shell::kBarHeight * (scale ? *scale : 1.0)));
      position->y += bar;
      size->height = size->height > bar + 1 ? size->height - bar : 1;
    }
    if (auto moved = platform.windows.set_position(kOverlayWindow, *position); !moved)
      return moved;
    return platform.windows.set_size(kOverlayWindow, *size);
  });
}

Status fit_overlay_page(platform::Platform& platform) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    auto client = shell::logical_client_size(platform, kOverlayWindow);
    if (!client)
      return std::unexpected(client.error());
    if (client->width < 1 || client->height < 1 || !platform.views.exists(kOverlayView))
      return {};
    return platform.views.set_bounds(kOverlayView, {0, 0, client->width, client->height});
  });
}

}  // namespace pelt::frame
