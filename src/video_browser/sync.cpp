#include "video_browser/sync.h"

#include "core/config/config_update.h"
#include "platform/log.h"
#include "platform/url.h"

namespace velmora::video_browser {
namespace {

// Where a sync starts when the stored record cannot be read.
config::AppConfig unreadable_record() {
  config::AppConfig c;
  c.version = "1.0.0";
  c.theme = "dark";
  c.background = {"color", "#1A1A1D"};
  c.startup_behavior = "wallpaper_only";
  return c;
}

// The three fields into the stored record, saved and announced under the lock.
Status write_wallpaper(fw::App& app, config::AppState& state, const std::string& type, const std::string& url,
                       const std::string& mode) {
  // The wallpaper frames it: a host setting or a page of any scheme but http(s) is refused.
  if (!url::is_web_address(url)) {
    log::line("壁纸地址不是 http(s) 网页，未同步: " + url::for_log(url));
    return err("壁纸地址不是 http(s) 网页");
  }
  static const config::AppConfig unreadable = unreadable_record();
  auto changed = config::change_config_and_notify(
      app, state,
      [&](config::AppConfig& c) {
        c.wallpaper_type = type;
        c.wallpaper_url = url;
        c.bilibili_mode = mode;
      },
      &unreadable);
  if (changed) return changed;
  // A poisoned lock stops the sync before anything was read or written.
  if (changed.error() == config::kPoisonedLockText) return changed;
  log::line("保存配置失败: " + changed.error());
  return err("保存配置失败: " + changed.error());
}

// The two video syncs, told apart by their tag.
Status sync_video(fw::App& app, config::AppState& state, const std::string& tag, const std::string& wallpaper_url,
                  const std::string& mode) {
  log::line(tag + " URL: " + url::for_log(wallpaper_url));
  if (auto written = write_wallpaper(app, state, "video", wallpaper_url, mode); !written) return written;
  // Emitting never fails here: the framework queues the event for every window.
  log::line(tag + " config-changed 事件发送成功");
  log::line(tag + " 视频已同步到壁纸");
  return {};
}

}  // namespace

Status sync_video_to_wallpaper_embed(fw::App& app, config::AppState& state, const std::string& page_url,
                                     const VideoId& video, const std::string& mode) {
  log::line("[嵌入式播放器] 同步视频到壁纸，URL: " + url::for_log(page_url) + "，视频ID: " + video.id + "，模式: " + mode);
  return sync_video(app, state, "[嵌入式播放器]", embed_player_address(video), mode);
}

Status sync_video_to_wallpaper_webpage(fw::App& app, config::AppState& state, const std::string& page_url,
                                       const std::string& mode) {
  log::line("[直接网页] 同步视频到壁纸，URL: " + url::for_log(page_url) + "，模式: " + mode);
  return sync_video(app, state, "[直接网页]", page_url, mode);
}

Status sync_bilibili_to_wallpaper(fw::App& app, config::AppState& state, const std::string& bvid,
                                  const std::string& mode) {
  log::line("同步哔哩哔哩视频到壁纸，BV号: " + bvid + "，模式: " + mode);
  if (auto written = write_wallpaper(app, state, "bilibili_video", bilibili_video_page(bvid), mode); !written)
    return written;
  log::line("哔哩哔哩视频页面已同步到壁纸");
  return {};
}

}  // namespace velmora::video_browser
