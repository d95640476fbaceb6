/*
 * Checks the path first, then loads, changes, saves and announces the configuration under one
 * lock, so the event carries exactly what was just written. A failed check, lock or save returns
 * before the event is sent.
 */
#include "bili_download/wallpaper_choice.h"

#include "bili_download/video_library.h"
#include "core/config/config_json.h"
#include "core/config/config_update.h"
#include "platform/log.h"

namespace velmora::bili_download {
namespace {

// What is saved when the stored file cannot be read: unlike the defaults, it
// holds no component.
config::AppConfig fallback_config() {
  config::AppConfig c;
  c.version = "1.0.0";
  c.theme = "dark";
  c.wallpaper_type = "custom";
  c.background = {"color", "#1A1A1D"};
  c.startup_behavior = "wallpaper_only";
  return c;
}

}  // namespace

Status set_bili_video_as_wallpaper(fw::App& app, config::AppState& state,
                                   const std::string& file_path,
                                   const std::filesystem::path& downloads_dir) {
  log::line("[设为壁纸] 视频路径: " + file_path);
  if (auto inside = file_inside_downloads(file_path, downloads_dir); !inside)
    return err("设置壁纸失败: " + inside.error());
  auto locked = state.config_manager.lock();
  if (!locked) return err(locked.error());
  auto& manager = **locked;
  auto loaded = manager.load();
  // A failed load does not end the command: its error is dropped and the fallback is saved over
  // the stored file.
  config::AppConfig c = loaded ? std::move(loaded).value() : fallback_config();
  c.wallpaper_type = "custom";
  // Stored as the caller spelled it; the canonical path from the check above is not used.
  c.wallpaper_url = file_path;
  c.bilibili_mode.reset();
  if (auto saved = manager.save(c); !saved) return saved;
  app.emit(config::kConfigChangedEvent, config::to_json(c));
  return {};
}

}  // namespace velmora::bili_download
