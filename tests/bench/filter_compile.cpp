// How long the ad and tracker lists take to become the engine's filters:
// the conversion (site/filter_rules) and the engine's compile into a filter
// store of its own, with what was kept and skipped, by reason.
//   pelt-filter-bench [list…]   (default: Debian's EasyList and EasyPrivacy)
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "site/block_lists.hpp"
#include "site/filter_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the measurement.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Shared by all the saves of one run: waiting counts the parts still unanswered, and failed stays
// set once any part is refused.
struct Compile {
  GMainLoop* loop = nullptr;
  std::size_t waiting = 0;
  bool failed = false;
};

// Runs once for each part, from the main loop. A refused part is reported but does not stop the
// others; it only turns the exit status to 1 at the end.
void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* compile = static_cast<Compile*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter == nullptr) {
    std::fprintf(stderr, "the engine refused a part: %s\n", error ? error->message : "?");
    compile->failed = true;
    g_clear_error(&error);
  } else {
    // The finish call hands over a reference; the benchmark needs only the success, so it is
    // dropped at once.
    webkit_user_content_filter_unref(filter);
  }
  // Failures count down too, otherwise one refused part would leave the loop running for good.
  if (--compile->waiting == 0)
    g_main_loop_quit(compile->loop);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> lists;
  for (int i = 1; i < argc; ++i) lists.emplace_back(argv[i]);
  if (lists.empty())
    lists = pelt::site::block_list_paths();

  const auto converting = Clock::now();
  auto conversion = pelt::site::convert_lists(lists);
  if (!conversion) {
    std::fprintf(stderr, "%s\n", conversion.error().c_str());
    return 1;
  }
  const double converted = seconds_since(converting);
  std::printf("lines %zu, kept %zu, skipped %zu, parts %zu, conversion %.2f s\n", conversion->lines,
              conversion->kept, conversion->skipped, conversion->parts.size(), converted);
  for (const auto& [reason, count] : conversion->skipped_by_reason)
    std::printf("  skipped %-34s %zu\n", reason.c_str(), count);

  // g_mkdtemp replaces the X's in place and returns this same buffer, so it must be a writable
  // array that lives as long as folder is used.
  char folder_template[] = "/tmp/pelt-filter-bench-XXXXXX";
  const char* folder = g_mkdtemp(folder_template);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
  // The count is set in full before the first save. The loop ends only when every part has
  // answered, so there must be one identifier for each part.
  Compile compile{g_main_loop_new(nullptr, FALSE), conversion->parts.size(), false};
  const auto compiling = Clock::now();
  const auto identifiers = pelt::site::filter_identifiers(conversion->parts.size());
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    const std::string& rules = conversion->parts[i];
    // The bytes are not copied: conversion must stay alive and its parts unchanged until the loop
    // has ended. The unref below gives up only this function's own reference.
    GBytes* bytes = g_bytes_new_static(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store, identifiers[i].c_str(), bytes, nullptr, on_saved,
                                          &compile);
    g_bytes_unref(bytes);
  }
  // With no parts there is no callback to quit the loop, so it must not be started.
  if (compile.waiting > 0)
    g_main_loop_run(compile.loop);
  std::printf("engine compile %.2f s%s\n", seconds_since(compiling),
              compile.failed ? " (failed)" : "");
  std::error_code ignored;
  // Added up before the folder is deleted, and printed in decimal megabytes: 2500000 bytes show as
  // 2.5 MB.
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    bytes += entry.file_size(ignored);
  std::printf("store %.1f MB\n", static_cast<double>(bytes) / 1e6);
  std::filesystem::remove_all(folder, ignored);
  g_object_unref(store);
  g_main_loop_unref(compile.loop);
  return compile.failed ? 1 : 0;
}
