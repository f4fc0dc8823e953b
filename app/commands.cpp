#include "app/commands.hpp"

#include "settings/configuration.hpp"

namespace pelt::app {

CommandTable command_table() {
  CommandTable table;
  // The stored settings, read afresh; members of the argument are ignored.
  table.push_back(Command{"configuration", Execution::ui_thread,
                          [](const CommandCall&) -> Result<CommandJob> {
                            return CommandJob{[] { return settings::configuration(); }};
                          }});
  return table;
}

}  // namespace pelt::app
