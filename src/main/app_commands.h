// The rows of the commands the application core answers itself (eighteen).
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::core {

void add_app_commands(ipc::CommandTable& table);

}  // namespace velmora::core
