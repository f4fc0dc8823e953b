#include "app/application.hpp"
#include "app/commands.hpp"
#include "platform/gtk/gtk_runtime.hpp"

int main() {
  // No options and no environment of our own: every start either becomes
  // the running instance or hands over to it.
  auto runtime = pelt::platform::gtk::make_runtime();
  return pelt::app::run_application(*runtime, pelt::app::command_table());
}
