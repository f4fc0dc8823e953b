/*
 * Translates one proxy choice into the calls WebKitGTK and libsoup each need, so both take the
 * same route. The two overloads switch over the same modes and keep no state, so a change to one
 * mode usually has to be made in both.
 */
#include "platform/gtk/network_proxy.hpp"

namespace pelt::platform::gtk {

void apply_network_proxy(WebKitWebContext* context, const NetworkProxy& proxy) {
  if (context == nullptr)
    return;
  // Borrowed from the context, so it is not released here.
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  switch (proxy.mode) {
    case NetworkProxy::Mode::desktop:
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
      return;
    case NetworkProxy::Mode::direct:
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
      return;
    case NetworkProxy::Mode::custom: {
      // No hosts are passed by: the user asked for this proxy for the site,
      // whatever its address.
      WebKitNetworkProxySettings* settings =
          webkit_network_proxy_settings_new(proxy.address.c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
      webkit_network_proxy_settings_free(settings);
      return;
    }
  }
}

void apply_network_proxy(SoupSession* session, const NetworkProxy& proxy) {
  switch (proxy.mode) {
    case NetworkProxy::Mode::desktop:
      // GIO owns the default resolver: unlike the custom one below, it must not be unreferenced.
      soup_session_set_proxy_resolver(session, g_proxy_resolver_get_default());
      return;
    case NetworkProxy::Mode::direct:
      // To libsoup a null resolver means no proxy at all, not a return to the desktop's settings.
      soup_session_set_proxy_resolver(session, nullptr);
      return;
    case NetworkProxy::Mode::custom: {
      GProxyResolver* resolver = g_simple_proxy_resolver_new(proxy.address.c_str(), nullptr);
      soup_session_set_proxy_resolver(session, resolver);
      // The session holds its own reference, so dropping ours leaves the resolver alive for as
      // long as the session uses it.
      g_object_unref(resolver);
      return;
    }
  }
}

}  // namespace pelt::platform::gtk
