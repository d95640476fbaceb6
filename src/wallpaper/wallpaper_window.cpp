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
  return config;
}

}  // namespace velmora::wallpaper
