// The wallpaper host's rows of the command table.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::wallpaper {

// set_wallpaper_click_through, enable_wallpaper_interaction,
// disable_wallpaper_interaction (synchronous) and reset_wallpaper_window (async).
void add_wallpaper_commands(ipc::CommandTable& table);

}  // namespace velmora::wallpaper
