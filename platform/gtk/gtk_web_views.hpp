/*
 * Puts the WebViews interface on GTK, with most calls picking their view by label. The object
 * keeps nothing of its own beyond a reference to the Shared state, which GtkWindows works on too,
 * so the two classes meet there. Destroying a window also erases the entries in `Shared::views`
 * that belong to it, so a label that worked before may name nothing on the next call.
 */
#pragma once

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

class GtkWebViews final : public WebViews {
 public:
  explicit GtkWebViews(Shared& shared) : s_(shared) {}

  Status create(const WebViewOptions& options) override;
  bool exists(std::string_view label) override;
  // Logical units, unlike the physical ones of GtkWindows: an inner size of 1600 × 1200 at scale 2
  // is 800 × 600 here.
  Status set_bounds(std::string_view label, base::LogicalRect bounds) override;
  Status navigate(std::string_view label, std::string_view address) override;
  Status close(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status eval(std::string_view label, std::string_view script) override;
  void set_notification_permissions(std::vector<std::string> allowed,
                                    std::vector<std::string> denied) override;
  void set_network_proxy(const NetworkProxy& proxy) override;
  SpellingDictionaries spelling_dictionaries() override;
  void set_spelling_languages(std::optional<std::vector<std::string>> languages) override;
  // Strings and lists come by value, so they can be kept until `done` runs; a `string_view` label
  // has to be copied for that.
  void store_content_filters(std::string folder, std::vector<ContentFilterSource> sources,
                             FilterDone done) override;
  void use_content_filters(std::string folder, std::vector<std::string> identifiers,
                           FilterDone done) override;
  Status perform(std::string_view label, ViewAction action) override;
  Status set_user_content(std::string_view label, const UserContent& content) override;
  Status set_zoom(std::string_view label, double level) override;
  Status find(std::string_view label, std::string_view text, FindStep step) override;
  Status allow_certificate(std::string_view host, std::string_view sha256) override;
  Status reveal(std::string_view label) override;
  Status fetch_icon(std::string_view label, std::string_view address, const IconLimits& limits,
                    IconHandler done) override;
  Status stop_icon_fetch(std::string_view label) override;
  Status stand_in(std::string_view label, const BarPicture& picture) override;
  Status end_process(std::string_view label) override;
  Status ping(std::string_view label, std::function<void()> answered) override;
  Status ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                      std::function<void(bool leave)> done) override;
  Status would_ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                            std::function<void(bool asks)> done) override;
  Status read_place(std::string_view label,
                    std::function<void(std::optional<PagePlace> place)> done) override;
  Status keep_last_frame(std::string_view label, std::chrono::milliseconds at_most,
                         std::function<void(bool kept)> done) override;
  Result<std::uint64_t> memory_use(std::string_view label) override;
  Status show_notification(std::string_view label, const NotificationText& text) override;

 private:
  // Unlike its namesake in GtkWindows, the action returns a Status, so it can fail for its own
  // reasons. Don't keep the ViewEntry reference: the entry goes when its window is destroyed.
  Status act(std::string_view label, const std::function<Status(ViewEntry&)>& action);

  // Not owned: it must outlive this object.
  Shared& s_;
};

}  // namespace pelt::platform::gtk
