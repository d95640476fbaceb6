// The rows of the browser-window and wallpaper-sync commands.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::video_browser {

void add_video_browser_commands(ipc::CommandTable& table);

}  // namespace velmora::video_browser
