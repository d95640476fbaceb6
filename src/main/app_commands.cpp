/*
 * Fills the table by handing it in turn to the config, system and window command groups.
 */
#include "main/app_commands.h"

#include "main/config_commands.h"
#include "main/system_commands.h"
#include "main/window_commands.h"

namespace velmora::core {

void add_app_commands(ipc::CommandTable& table) {
  add_config_commands(table);
  add_system_commands(table);
  add_window_commands(table);
}

}  // namespace velmora::core
