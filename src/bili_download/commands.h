// The rows of the Bilibili search, download and video-library commands.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::bili_download {

void add_bili_download_commands(ipc::CommandTable& table);

}  // namespace velmora::bili_download
