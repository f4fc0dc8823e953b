#include "app/application.hpp"

#include <chrono>
#include <cstdio>

#include "app/app_entry.hpp"
#include "app/config_thread.hpp"
#include "app/enter_site.hpp"
#include "app/network_proxy.hpp"
#include "app/sleep_settings.hpp"
#include "app/spelling.hpp"
#include "app/task_pool.hpp"
#include "base/folders.hpp"
#include "base/leftover_temp_files.hpp"
#include "base/start_trace.hpp"
#include "browser/staging.hpp"
#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "frame/site_dialogs.hpp"
#include "frame/window_events.hpp"
#include "hotkeys/desktop_route.hpp"
#include "hotkeys/messages.hpp"
#include "hotkeys/shortcut_text.hpp"
#include "packaging/icons.hpp"
#include "permissions/broker.hpp"
#include "permissions/notification_click.hpp"
#include "platform/ui_thread.hpp"
#include "settings/identity.hpp"
#include "settings/settings_file.hpp"
#include "shell/labels.hpp"
#include "shell/look.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "shell/toggle.hpp"
#include "shell/wake.hpp"
#include "site/metadata.hpp"
#include "site/page_loads.hpp"
#include "tray/menu_handler.hpp"
#include "tray/tray_icon.hpp"
#include "ui/assets.hpp"

namespace pelt::app {
namespace {

using namespace std::chrono_literals;

// Two workers: the commands mostly wait on the UI thread or the engine.
constexpr std::size_t kCommandWorkers = 2;

// How long the shell page waits at most for the website to get its title
// before it loads. Two engine processes starting at once share the cores
// through their start; the website is what the user waits for, and the bar,
// a small page, follows a moment later. A slow website holds it no longer.
constexpr auto kSiteFirstAtMost = 1000ms;

std::string mime_type_for(std::string_view path) {
  if (path.ends_with(".html"))
    return "text/html";
  if (path.ends_with(".js"))
    return "text/javascript";
  if (path.ends_with(".css"))
    return "text/css";
  if (path.ends_with(".svg"))
    return "image/svg+xml";
  if (path.ends_with(".png"))
    return "image/png";
  return "application/octet-stream";
}

// A failed start shows nothing: the report goes to standard error.
int report_startup_failure(const std::string& error) {
  std::fprintf(stderr, "无法启动 Pelt: %s\n", error.c_str());
  return 1;
}

// The loop's final event, before the tray icon and the windows go. Every
// way out (the tray's quit, the title bar's quit, a polite signal) ends
// here: every staged download goes with the program.
void clean_up_at_exit(AppState& state) {
  browser::close_downloads(state.downloads);
  // A move in the last moments is kept too.
  if (state.window_place != nullptr)
    state.window_place->flush();
}

// Hidden at start only where the user has a site to come back to and a
// tray icon to come back by; anywhere else the window shows as usual, so a
// start never leaves the user with nothing on screen to find.
bool stays_in_tray(StartMode start, const settings::SettingsRead& saved, platform::Tray& tray) {
  return start == StartMode::background && saved.site.has_value() && tray.host_present();
}

// What this start asks of an instance that runs already.
platform::HandOver hand_over_for(StartMode start) {
  switch (start) {
    case StartMode::background:
      return platform::HandOver::quiet;
    case StartMode::toggle:
      return platform::HandOver::toggle;
    case StartMode::normal:
      break;
  }
  return platform::HandOver::wake;
}

// The bar's look as the saved site last had it, and the keeping of its
// changes: each new look is written on a worker, the newest one only, and
// only when it differs from the file's. UI thread.
shell::Look remembered_look(AppState& state, const settings::SettingsRead& saved) {
  const auto& site = saved.site;
  const auto folder = settings::data_folder();
  if (!site || !folder)
    return {};
  const std::string address = site->href();
  shell::Look look = shell::load_look(*folder, address);
  auto keeper = std::make_shared<shell::LookKeeper>(*folder);
  keeper->known(address, look);
  site::remember_look(state.site.snapshot, address, look);
  site::keep_looks(state.site.snapshot, [keeper, &state, file = *folder / shell::kLookFile](
                                            const std::string& site, const shell::Look& next) {
    if (!keeper->offer(site, next))
      return;
    state.tasks.spawn([keeper, &state, file] {
      if (auto written = keeper->write_pending(); !written) {
        const std::string text = shell::save_failure_text("标题栏外观记录", file, written.error());
        std::fprintf(stderr, "Pelt: %s\n", text.c_str());
        shell::show_save_failure_once(state.platform.dialogs, state.save_failures, text);
      }
    });
  });
  return look;
}

// What the website's pages ask of the user, as every site view (and through
// it each of its popups) gets it: permissions to the broker, which asks in
// the overlay and remembers (sign-in windows are one of them),
// notifications through the gate, and the page's own dialogs and its leave
// question to the overlay.
platform::PageRequestHooks page_requests(AppState& state) {
  platform::PageRequestHooks hooks;
  hooks.permission = [&state](const platform::PermissionRequest& request,
                              platform::PermissionAnswer answer) {
    state.permissions->broker.request(request, std::move(answer));
  };
  hooks.permission_state = [&state](std::string_view origin, platform::PermissionKind kind) {
    return state.permissions->broker.state(origin, kind);
  };
  hooks.notification = [&state](const platform::SiteNotification& notification) {
    return state.permissions->notifications.admit(notification);
  };
  hooks.notification_clicked = [&state](std::string_view view) {
    permissions::show_site_for_notification(state.platform, view);
  };
  hooks.leave_question = [&state](std::string_view, std::function<void(bool leave)> answer) {
    frame::ask_leave_question(state.platform, state.dialogs, std::move(answer));
  };
  hooks.script_dialog = [&state](const platform::ScriptDialog& dialog,
                                 platform::ScriptDialogAnswer answer) {
    frame::ask_site_dialog(state.platform, state.dialogs, dialog, std::move(answer));
  };
  return hooks;
}

// The bar's look as the site's last snapshot gives it.
shell::Look current_look(platform::Platform& platform, site::SnapshotSlot& slot) {
  const auto snapshot = nlohmann::json::parse(site::site_metadata(platform, slot), nullptr, false);
  if (!snapshot.is_object())
    return {};
  const auto text = [&](const char* name) {
    const auto found = snapshot.find(name);
    return found != snapshot.end() && found->is_string() ? found->get<std::string>() : "";
  };
  return shell::look_of(text("title"), text("theme"), text("icon"));
}

}  // namespace

Result<platform::RuntimeConfig> assemble_runtime_config() {
  platform::RuntimeConfig config;
  const base::AppIdentity& app = base::current_app();
  config.identifier = app.id;
  if (!app.is_default())
    config.name = app.name;
  for (const EmbeddedFile& file : ui::embedded_files()) {
    config.assets.emplace(std::string{file.path},
                          platform::Asset{file.bytes, mime_type_for(file.path)});
  }
  auto data = settings::data_folder();
  if (!data)
    return std::unexpected(data.error());
  config.data_folder = data->string();
  // A further app's launcher entry names the site's icon once it is known;
  // the default app's installed entry names the installed icon.
  if (!app.is_default())
    config.icon_file = (*data / kAppIconFile).string();
  for (const EmbeddedFile& icon : packaging::icon_images())
    config.icon_images.push_back(icon.bytes);
  return config;
}

Result<Services> startup_hook(platform::Runtime& runtime, AppState& state, StartMode start) {
  platform::require_ui_thread(state.platform.loop);
  // The one read of the settings on the way to the site's first load: the
  // shell page's `configuration` and `enter_site` take it over unless the
  // file changes meanwhile. Without readable settings the defaults apply,
  // silently: the page shows a corrupt file's error itself.
  const auto saved = state.settings.read();
  const settings::Config config = saved->config.value_or(settings::default_config());
  state.site.keep_site_links.store(config.keep_site_links, std::memory_order_relaxed);
  if (state.site.sleep)
    state.site.sleep->configure(sleep_settings_of(config));
  // Before the site's first request.
  state.platform.views.set_network_proxy(network_proxy_of(config));
  // Taken up when the checker starts, after the first website has loaded.
  state.platform.views.set_spelling_languages(checker_languages_of(config));

  // Without the keyboard's connection there is no shortcut service, and no
  // start: nothing is built.
  auto keyboard = runtime.open_keyboard();
  if (!keyboard)
    return fail(std::string{hotkeys::kServiceNotStarted} + "：" + keyboard.error());

  // The engine learns the remembered answers before any website loads.
  if (state.permissions != nullptr)
    state.permissions->broker.start(state.permissions->file.folder());

  const shell::Look look = remembered_look(state, *saved);
  if (auto created = shell::create_shell_window(state.platform); !created)
    return fail(created.error());
  base::trace_start("shell-window");
  // Back where the user left it, if that place is still on a monitor;
  // otherwise centred, as at a first start.
  if (state.window_place != nullptr)
    (void)state.window_place->put_back();
  // The window's edge matches the bar from the first frame.
  (void)state.platform.windows.set_frame_theme(
      shell::kMainWindow,
      look.theme == "dark" ? platform::FrameTheme::dark : platform::FrameTheme::light);
  // The site starts loading at once rather than when the shell page asks
  // for it; the page still decides what it shows and calls `enter_site`,
  // which finds the view in place and leaves its page alone. The website's
  // page is the one the user waits for, so the shell page lets it go first.
  // Filters compiled at an earlier start block from the site's first page.
  if (state.ad_blocking)
    state.ad_blocking->start(config.block_ads);
  if (saved->site)
    app::preload_site(state.platform, state.site, shell::kMainWindow, *saved->site);
  base::trace_start("site-view");
  // The service starts before the window shows, but after the website's
  // load has begun: the site's engine process starts meanwhile, and the
  // service's thread and first grab are not on the way to the site.
  // In a Wayland session the desktop may run the shortcut itself, with a
  // `--toggle` start of this very program.
  const auto executable = base::executable_path();
  const std::string program = executable ? executable->string() : std::string{"pelt"};
  // The user is told to bind `pelt --toggle` only where that runs this
  // very binary; a build run from its folder is named by its path.
  const bool found_as_pelt = executable && base::on_path_as("pelt", *executable);
  auto route = std::make_shared<hotkeys::DesktopRoute>(
      runtime.desktop_shortcuts(),
      hotkeys::WakeProgram{program, hotkeys::wake_command(program, found_as_pelt)},
      [platform = state.platform, &full_screen = state.full_screen] {
        shell::toggle_shell(platform, full_screen);
      });
  auto service = hotkeys::ShortcutService::start(
      std::move(*keyboard), [platform = state.platform, &full_screen = state.full_screen, route] {
        // Where the desktop runs the shortcut, a press the grab sees too
        // would toggle twice.
        if (route->key_grab_acts())
          shell::toggle_shell(platform, full_screen);
      });
  if (!service)
    return fail(service.error());
  const hotkeys::KeyCodeList keys = hotkeys::keys_of(config);
  const Status shortcut = service->hotkeys.update(keys);
  base::trace_start("shortcut-service");
  state.hotkeys = service->hotkeys;
  state.desktop_route = route;

  if (auto created =
          shell::create_shell_page(state.platform, kSiteFirstAtMost, look, state.bar->hooks());
      !created) {
    return fail(created.error());
  }
  base::trace_start("shell-page");
  const bool hidden = stays_in_tray(start, *saved, state.platform.tray);
  // A start that stays in the tray counts as hidden from the first moment.
  if (hidden && state.site.sleep)
    state.site.sleep->window_hidden();
  if (!hidden) {
    if (auto shown = state.platform.windows.show(shell::kMainWindow); !shown)
      return fail(shown.error());
  }
  base::trace_start("shown");
  // The tray icon fails only where the desktop has no message bus at all.
  // Such a desktop has no notification area to show it in either, and the
  // window is still reached by the shortcut and by a second start, which
  // need no bus: the program runs on without the icon rather than refusing
  // to start.
  if (auto tray = tray::create_tray(state.platform); !tray) {
    std::fprintf(stderr, "无法创建托盘图标: %s\n", tray.error().c_str());
    // A window hidden for the tray shows after all.
    if (hidden) {
      if (auto shown = state.platform.windows.show(shell::kMainWindow); !shown)
        return fail(shown.error());
    }
  }
  if (!shortcut) {
    state.platform.dialogs.post_message_box(hotkeys::kReportTitle,
                                            hotkeys::shortcut_report(shortcut.error()));
  }
  base::trace_start("tray");
  // The desktop's portal may take seconds to answer, or ask the user first:
  // start-up does not wait for it. Outside a Wayland session the way is
  // found at once (the grab), and the settings form, which asks for the
  // way's note, has its answer.
  state.tasks.spawn([route, keys] {
    const hotkeys::WakeRoute found = route->follow(keys);
    if (!found.note.empty())
      std::fprintf(stderr, "Pelt: %s\n", found.note.c_str());
  });
  // The filters come after the window: a compile takes seconds, and even
  // the engine's load of compiled ones is no reason to wait.
  if (state.ad_blocking)
    state.ad_blocking->want(config.block_ads);
  return Services{std::move(service->thread)};
}

int run_application(platform::Runtime& runtime, const CommandTable& commands, StartMode start) {
  TaskPool tasks{kCommandWorkers};

  auto config = run_on_config_thread<Result<platform::RuntimeConfig>>(assemble_runtime_config);
  base::trace_start("config");
  if (!config) {
    std::fprintf(stderr, "Pelt: cannot assemble its configuration: %s\n", config.error().c_str());
    return 101;
  }

  // The guard acts before anything visible exists: a second start only
  // wakes the running instance and ends. The login entry's start finds a
  // program the user started already and leaves its window as it is.
  auto role = runtime.claim_instance(base::current_app().id, hand_over_for(start));
  if (!role)
    return report_startup_failure(role.error());
  if (*role == platform::InstanceRole::handed_over)
    return 0;

  // What a run that was killed or crashed left in the temporary folder goes
  // now, off the UI thread; this run's own staging folder is locked as
  // soon as it exists, so the clean-up never takes it.
  tasks.spawn([] { browser::remove_abandoned_staging(base::temp_folder()); });
  // Likewise the temporary files of a store a killed run never finished,
  // in the folders whose files the program writes. The guard above keeps
  // out a second instance of this session; one in another session sharing
  // these folders may be storing right now, and the age bound spares it.
  tasks.spawn([] {
    for (const auto& folder : {settings::settings_folder(), settings::data_folder()}) {
      if (!folder)
        continue;
      if (const std::size_t removed = base::remove_leftover_temp_files(*folder); removed > 0) {
        std::fprintf(stderr, "Pelt: 已删除 %s 中 %zu 个中断的保存留下的临时文件\n", folder->c_str(),
                     removed);
      }
    }
  });
  // The registry is assembled empty before anything can download; the
  // run's end empties it, which deletes every staged file.
  browser::DownloadService downloads{runtime.platform()};
  AppState state{runtime.platform(), tasks, {}, downloads};
  // The answers live beside the browsing data, in the program's data folder.
  permissions::PermissionService permissions{state.platform, state.dialogs, state.save_failures,
                                             config->data_folder};
  state.permissions = &permissions;
  frame::WindowPlaceKeeper window_place{state.platform, state.full_screen, state.save_failures,
                                        config->data_folder, std::string{shell::kMainWindow}};
  state.window_place = &window_place;
  state.ad_blocking = std::make_shared<AdBlocking>(
      state.platform, [&tasks](std::function<void()> task) { tasks.spawn(std::move(task)); },
      filter_store_folder(), site::block_list_paths());
  // So do the certificates the user chose to trust; the file is written
  // off the UI thread.
  site::LoadTroubles troubles{
      config->data_folder, [&tasks](std::function<void()> task) { tasks.spawn(std::move(task)); },
      state.save_failures, state.full_screen, state.site.snapshot};
  state.site.troubles = &troubles;
  state.site.requests = page_requests(state);
  platform::Events events;
  events.window = [&state](const platform::WindowEvent& event) {
    // A bar drawn in place of a page that keeps ending still closes as the
    // page's would: with the confirmation.
    if (event.kind == platform::WindowEventKind::close_requested &&
        event.label == shell::kMainWindow && state.bar->given_up()) {
      (void)frame::show_overlay(state.platform, state.dialogs,
                                {"confirm", std::nullopt, std::nullopt});
      return platform::CloseResponse::prevent;
    }
    const auto response = frame::handle_window_event(state.platform, state.dialogs, event);
    using Kind = platform::WindowEventKind;
    if (event.label == shell::kMainWindow &&
        (event.kind == Kind::moved || event.kind == Kind::resized))
      state.window_place->window_changed();
    if (event.label == shell::kMainWindow && event.kind == Kind::hidden)
      state.site.sleep->window_hidden();
    if (event.label == shell::kMainWindow && event.kind == Kind::shown)
      state.site.sleep->window_shown();
    // The user is back at the window: a request that waited (the window
    // was hidden, or another dialog was up) is asked now.
    if (event.kind == platform::WindowEventKind::focused && event.label == shell::kMainWindow) {
      state.permissions->broker.present_waiting();
      frame::present_waiting_site_dialog(state.platform, state.dialogs);
      state.badge.window_back(state.platform);
      state.site.troubles->window_back();
    }
    return response;
  };
  events.command = [&state, &commands](const platform::Caller& caller, const std::string& name,
                                       const std::string& args, platform::CommandReply reply) {
    dispatch_command(state, commands, caller, name, args, std::move(reply));
  };
  events.tray.menu = [&state](std::string_view item_id) {
    tray::handle_menu(state.platform, state.dialogs, item_id);
  };
  events.tray.activate = [&state] { tray::handle_tray_click(state.platform); };
  events.process.second_instance = [&state](platform::HandOver what) {
    // Asked to toggle, the running instance does exactly what the shortcut
    // does, so a desktop's own shortcut running `pelt --toggle` feels the same.
    if (what == platform::HandOver::toggle)
      shell::toggle_shell(state.platform, state.full_screen);
    else if (what == platform::HandOver::quit)
      frame::quit(state.platform, state.dialogs);  // `--remove-app` ends the app it removes
    else
      shell::wake_shell(state.platform);
  };
  events.process.exit = [&state] { clean_up_at_exit(state); };
  events.process.icon_saved = [&state] {
    state.tasks.spawn([] {
      if (auto rewritten = rewrite_app_entry(base::current_app()); !rewritten)
        std::fprintf(stderr, "Pelt: %s\n", rewritten.error().c_str());
    });
  };
  // A site that could not be reached is tried again when the network
  // comes back.
  events.network.changed = [&state](bool available) {
    state.site.troubles->network_changed(available);
  };
  // The drawn bar that stands in for a page that ended looks as the page
  // did: the site's title, icon and theme.
  state.bar->look = [&state] { return current_look(state.platform, state.site.snapshot); };
  // The site's page, when its process ends or hangs. A site that may notify
  // is reloaded by itself when its page ends, so that its messages keep
  // arriving.
  state.site.page_care = std::make_shared<site::PageCare>(
      state.platform, state.site.troubles->notices(), state.site.snapshot);
  state.site.sleep = std::make_shared<site::SiteSleep>(state.platform, state.badge);
  // The drawn bar covers its page's return with the site's.
  state.site.sleep->asleep_changed = [&state](bool asleep) {
    if (asleep)
      state.bar->sleep();
    else
      state.bar->wake();
  };
  state.site.page_care->notifications_allowed = [&state](std::string_view origin) {
    return state.permissions->broker.state(origin, platform::PermissionKind::notifications) ==
           platform::PermissionState::granted;
  };

  if (auto started = runtime.start(std::move(*config), std::move(events)); !started) {
    return report_startup_failure(started.error());
  }
  auto services = startup_hook(runtime, state, start);
  if (!services)
    return report_startup_failure(services.error());

  const int code = runtime.run();
  // Commands still running get "event loop ended" answers from the platform
  // and finish; wait for them before the state goes away. The shortcut
  // thread goes after them, since a command may be waiting for its answer.
  tasks.join();
  services->shortcut_thread.reset();
  return code;
}

}  // namespace pelt::app
