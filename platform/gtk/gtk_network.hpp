#pragma once

// The machine's network as GIO's network monitor sees it (NetworkEvents).

#include "platform/network.hpp"

namespace pelt::platform::gtk {

struct Shared;

class GtkNetwork final : public Network {
 public:
  explicit GtkNetwork(Shared& shared) : s_(shared) {}
  bool available() override;
  // Reports the monitor's changes to Events::network from now on. UI thread.
  void watch();

 private:
  Shared& s_;
};

}  // namespace pelt::platform::gtk
