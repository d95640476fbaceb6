// The settings the program keeps across runs, as the records of config.json.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace velmora::config {

// One desktop component of the wallpaper.
struct ComponentConfig {
  std::string id;
  std::string type_;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  Json style;  // any JSON value, null included; never looked into
  Json data;   // any JSON value, null included; never looked into
  bool operator==(const ComponentConfig&) const = default;
};

struct BackgroundConfig {
  std::string type_;
  std::string value;
  bool operator==(const BackgroundConfig&) const = default;
};

// Field order is the key order of every JSON form.
struct AppConfig {
  std::string version;
  std::string theme;
  std::string wallpaper_type;
  std::optional<std::string> wallpaper_url;
  std::vector<ComponentConfig> components;
  BackgroundConfig background;
  std::optional<std::string> bilibili_mode;
  std::string startup_behavior;
  std::optional<Json> particle_config;  // stored as the particle page sent it

  // The record used whenever config.json is missing or unparsable.
  static AppConfig defaults();
  bool operator==(const AppConfig&) const = default;
};

// "wallpaper_only": what a record read without `startup_behavior` holds.
std::string default_startup_behavior();

}  // namespace velmora::config
