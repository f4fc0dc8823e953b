#pragma once

// The desktop's view of the network (on Linux, GIO's network monitor):
// whether the machine has a network at all, and word when that changes.

#include <functional>

namespace pelt::platform {

class Network {
 public:
  virtual ~Network() = default;
  // Whether the machine has a route to some network. True where the
  // desktop cannot say.
  virtual bool available() = 0;
};

struct NetworkEvents {
  // The machine's network changed (a cable, a wireless network, a VPN came
  // or went); `available` as Network::available() now says. Changes that
  // keep it available are reported too: a server may be reachable now.
  std::function<void(bool available)> changed;
};

}  // namespace pelt::platform
