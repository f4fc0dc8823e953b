/*
 * Turns the proxy setting into an engine mode: empty text and the direct keyword are tested first,
 * and other text becomes the custom address as it stands.
 */
#include "app/network_proxy.hpp"

#include "settings/proxy_address.hpp"

namespace pelt::app {

platform::NetworkProxy network_proxy_of(const settings::Config& config) {
  using Mode = platform::NetworkProxy::Mode;
  if (config.proxy.empty())
    return {.mode = Mode::desktop, .address = {}};
  if (config.proxy == settings::kDirectProxy)
    return {.mode = Mode::direct, .address = {}};
  return {.mode = Mode::custom, .address = config.proxy};
}

}  // namespace pelt::app
