#pragma once

#include <memory>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// The tray icon as a StatusNotifierItem on the session bus, with its menu
// served over com.canonical.dbusmenu. Whatever draws the notification area
// (the desktop's StatusNotifierHost) reads both from the bus; there is
// nothing of ours on screen.
class GtkTray final : public Tray {
 public:
  explicit GtkTray(Shared& shared);
  ~GtkTray() override;

  Status create(const TrayOptions& options) override;
  bool host_present() override;
  Status set_state(const TrayState& state) override;

  // Takes the icon off the bus at the end of the run.
  void remove();

  struct Item;  // the exported item, alive from create() to remove()

 private:
  Shared& s_;
  TrayState state_;  // the latest, also for an icon created after it
  std::unique_ptr<Item> item_;
};

}  // namespace pelt::platform::gtk
