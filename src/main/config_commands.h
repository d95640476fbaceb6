// The configuration commands: get_config, save_config, save_theme,
// save_bilibili_mode, get_startup_behavior, save_startup_behavior. Each holds
// the AppState lock for its whole load-change-save.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::core {

void add_config_commands(ipc::CommandTable& table);

}  // namespace velmora::core
