// Showing, hiding and bringing forward the two main windows; used by the
// commands and by the tray. A window that does not exist is skipped.
#pragma once

#include "framework/framework.h"
#include "core/ipc/command_table.h"
#include "platform/result.h"

namespace velmora::core {

inline constexpr const char* kControlLabel = "control";

// Restores a minimized control window, shows it, brings it in front of every
// other window (always-on-top on, then off) and focuses it.
Status open_control_window(fw::App& app);
// Hides the control window; it is never destroyed.
Status close_control_window(fw::App& app);
// Shows the wallpaper window and starts the thread that attaches it beneath the
// desktop icons again after 100 ms.
Status show_wallpaper_window(fw::App& app);
Status hide_wallpaper_window(fw::App& app);

// open_control_window, close_control_window, show_wallpaper_window,
// hide_wallpaper_window.
void add_window_commands(ipc::CommandTable& table);

}  // namespace velmora::core
