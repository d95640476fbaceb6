// The login's rows of the command table.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora {

void add_bili_login_commands(ipc::CommandTable& table);

}  // namespace velmora
