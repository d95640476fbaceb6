// Handing the desktop back at exit: the wallpaper window leaves the shell's
// windows and the shell draws its own background again.
#pragma once

#include "framework/framework.h"

namespace velmora::wallpaper {

// On the event-loop thread, in the exit sequence. Older builds: the window is
// destroyed through the framework and, when this process attached it on that
// scheme, the session's shell is restarted.
void cleanup_wallpaper_window(fw::Window& window);
// 24H2 and later: Progman's 0x052C twice, then every WorkerW and Progman redrawn.
void restore_desktop_wallpaper();

}  // namespace velmora::wallpaper
