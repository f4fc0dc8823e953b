#pragma once

#include "platform/web_views.hpp"
#include "settings/config.hpp"

namespace pelt::app {

// The engine's proxy for the record's `proxy` member.
platform::NetworkProxy network_proxy_of(const settings::Config& config);

}  // namespace pelt::app
