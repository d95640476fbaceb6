// The autostart commands, exit_app, the Windows version queries and the two
// audio queries that answer fixed values.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::core {

void add_system_commands(ipc::CommandTable& table);

}  // namespace velmora::core
