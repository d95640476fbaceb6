// The `wallpaper` window as setup builds it and as a reset builds it again.
#pragma once

#include "framework/framework.h"

namespace velmora::wallpaper {

inline constexpr const char* kWallpaperLabel = "wallpaper";

// The page "wallpaper/index.html", no title, no decorations, transparent, no
// taskbar button, the desktop's own window, hidden when built, no size or position
// (the attach places it).
fw::WindowConfig wallpaper_window_config();

}  // namespace velmora::wallpaper
