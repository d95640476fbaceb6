#include "wallpaper/wallpaper_window.h"

namespace velmora::wallpaper {

fw::WindowConfig wallpaper_window_config() {
  fw::WindowConfig config;
  config.label = kWallpaperLabel;
  config.url = "wallpaper/index.html";
  config.visible = false;
  config.transparent = true;
  config.decorations = false;
  config.skip_taskbar = true;
  // Beneath the other windows from the start, not only once attached: a window
  // manager reads what a window is only when it first takes it on.
  config.desktop = true;
  return config;
}

}  // namespace velmora::wallpaper
