#include "platform/gtk/gtk_view_process.hpp"

#include <memory>

#include "platform/gtk/gtk_view_sleep.hpp"
#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

ProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessEnd::memory_limit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return ProcessEnd::ended_by_program;
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
  }
  return ProcessEnd::crashed;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr)
    return;
  forget_web_process(*entry);
  // What ran in the page went with its process: a program page has to make
  // its first call again before the host's scripts can reach it.
  if (entry->program_page)
    entry->page_started = false;
  if (!entry->hooks.process.terminated)
    return;
  auto hook = entry->hooks.process.terminated;  // the hook may close the view
  hook(end_of(reason));
}

void on_responsive(WebKitWebView* view, GParamSpec*, gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr || !entry->hooks.process.responsive_changed)
    return;
  auto hook = entry->hooks.process.responsive_changed;
  hook(webkit_web_view_get_is_web_process_responsive(view) != FALSE);
}

}  // namespace

void watch_process(Shared& shared, ViewEntry& entry) {
  connect(shared, entry.label, entry.view, "web-process-terminated", on_terminated);
  connect(shared, entry.label, entry.view, "notify::is-web-process-responsive", on_responsive);
}

void end_web_process(ViewEntry& entry) {
  webkit_web_view_terminate_web_process(entry.view);
}

void ping_page(ViewEntry& entry, std::function<void()> answered) {
  // The page's script thread runs it only when it is free; a process that
  // ends first fails it, and nobody is told.
  webkit_web_view_evaluate_javascript(
      entry.view, "0", -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done{static_cast<std::function<void()>*>(data)};
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr)
          return;
        g_object_unref(value);
        (*done)();
      },
      new std::function<void()>(std::move(answered)));
}

}  // namespace pelt::platform::gtk
