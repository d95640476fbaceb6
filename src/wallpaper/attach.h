// Placing the wallpaper window among the shell's desktop windows, behind the icons.
#pragma once

#include "framework/framework.h"

namespace velmora::wallpaper {

// Every outcome is a log line. Blocks for the window calls; never call it on the
// framework's event-loop thread (the handle request waits for that thread).
void attach_wallpaper_window(fw::Window& window);

}  // namespace velmora::wallpaper
