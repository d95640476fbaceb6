/*
 * Builds the starting settings record, a single clock component on a plain dark background. The
 * optional fields not assigned here stay empty, and startup_behavior comes from the same helper
 * that the JSON readers use for an absent key.
 */
#include "core/config/app_config.h"

namespace velmora::config {

std::string default_startup_behavior() { return "wallpaper_only"; }

AppConfig AppConfig::defaults() {
  ComponentConfig clock;
  clock.id = "clock-1";
  clock.type_ = "clock";
  clock.x = 50;
  clock.y = 50;
  clock.width = 300;
  clock.height = 100;
  clock.style = Json{{"fontSize", 72}, {"color", "#FFFFFF"}, {"fontFamily", "Arial"}};
  clock.data = Json{{"format", "24h"}, {"showSeconds", true}};

  AppConfig config;
  config.version = "1.0.0";
  config.theme = "dark";
  config.wallpaper_type = "clock";
  config.components.push_back(std::move(clock));
  config.background = {"color", "#1A1A1D"};
  config.startup_behavior = default_startup_behavior();
  return config;
}

}  // namespace velmora::config
