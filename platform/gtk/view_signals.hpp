#pragma once

// What the files that wire a web view's signals share (gtk_web_views.cpp,
// gtk_popups.cpp, gtk_page_dialogs.cpp, gtk_permissions.cpp). UI thread.

#include <string>
#include <string_view>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// The data of a view's signal handlers: the handler looks its view up by
// label each time, so a view closed meanwhile is found missing.
struct ViewRef {
  Shared* shared;
  std::string label;
};

inline void free_view_ref(gpointer data, GClosure*) {
  delete static_cast<ViewRef*>(data);
}

inline ViewEntry* entry_of(const ViewRef& ref) {
  return ref.shared->view(ref.label);
}

template <class Handler>
void connect(Shared& s, const std::string& label, gpointer instance, const char* signal,
             Handler handler) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new ViewRef{&s, label},
                        free_view_ref, GConnectFlags{});
}

// "scheme://host" of an address, or "" when it has no authority.
inline std::string origin_of(const char* address) {
  if (address == nullptr)
    return {};
  std::string_view text{address};
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos)
    return {};
  const auto host_end = text.find_first_of("/?#", scheme_end + 3);
  return std::string{text.substr(0, host_end)};
}

// What a view may show, and what follows its loads; a popup's view has
// them too. Connected with connect(); defined in gtk_web_views.cpp.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);

}  // namespace pelt::platform::gtk
