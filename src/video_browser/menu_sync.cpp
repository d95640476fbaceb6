/*
 * Carries a menu click through to the wallpaper. The listeners match the item id and spawn a task;
 * the task detects the video, reads the stored mode, runs the matching sync and emits a success or
 * error event. Both kinds of task share the detection and mode step, which sends the error event
 * itself, so a task that gets nothing back just returns. A successful detection also emits its own
 * event before the sync starts.
 */
#include "video_browser/menu_sync.h"

#include <optional>

#include "core/config/app_state.h"
#include "platform/json_text.h"
#include "platform/async_runtime.h"
#include "platform/log.h"
#include "platform/url.h"
#include "video_browser/detection.h"
#include "video_browser/sync.h"

namespace velmora::video_browser {
namespace {

// The stored Bilibili mode, "normal" when there is none or the record cannot be
// read. The lock is held only for the read: the sync takes it again.
Result<std::string> stored_mode(config::AppState& state) {
  auto locked = state.config_manager.lock();
  if (!locked) return err(locked.error());
  auto loaded = (*locked)->load();
  // A failed load and an absent mode both fall through to "normal"; only a failed lock is returned
  // as an error.
  if (loaded && loaded->bilibili_mode) return *loaded->bilibili_mode;
  return std::string("normal");
}

// Event payloads are JSON, so plain text has to be quoted before it is emitted.
void send(fw::App& app, const char* event, const std::string& text) { app.emit(event, json::quote(text)); }

struct Found {
  Detection detection;
  std::string mode;
};

// What a task syncs: the detected video and the stored mode. A failure is logged
// (a detection's) and sent as the window's error event.
std::optional<Found> found_video(fw::App& app, const std::string& tag, const char* failed,
                                 Result<Detection> detected) {
  if (!detected) {
    log::line(tag + " 检测视频失败: " + detected.error());
    send(app, failed, detected.error());
    return std::nullopt;
  }
  log::line(tag + " 检测到视频: " + url::for_log(detected->url) + " -> " + detected->video.id);
  // The config lock is already released when this returns, which the sync calls below rely on.
  auto mode = stored_mode(config::app_state(app));
  if (!mode) {
    send(app, failed, mode.error());
    return std::nullopt;
  }
  return Found{*detected, *mode};
}

// Embed puts the player address built from the video id on the wallpaper; Webpage puts the
// detected page address there unchanged.
enum class Way { Embed, Webpage };

void video_menu_sync(fw::App& app, Way way) {
  const char* failed = "video-menu-sync-error";
  auto found = found_video(app, "[VIDEO_BROWSER]", failed, detect_browser_video(app));
  if (!found) return;
  auto& state = config::app_state(app);
  // These names refer into found, which therefore has to stay alive until the sync has returned.
  const auto& [detection, mode] = *found;
  const std::string name = way == Way::Embed ? "sync_video_to_wallpaper_embed" : "sync_video_to_wallpaper_webpage";
  log::line("[VIDEO_BROWSER] 开始调用 " + name);
  Status synced = way == Way::Embed ? sync_video_to_wallpaper_embed(app, state, detection.url, detection.video, mode)
                                    : sync_video_to_wallpaper_webpage(app, state, detection.url, mode);
  log::line("[VIDEO_BROWSER] " + name + " 调用完成");
  if (!synced) return send(app, failed, synced.error());
  send(app, "video-menu-sync-success", way == Way::Embed ? "嵌入式播放器" : "直接网页");
}

}  // namespace

void video_menu_sync_embed_task(fw::App& app) { video_menu_sync(app, Way::Embed); }
void video_menu_sync_webpage_task(fw::App& app) { video_menu_sync(app, Way::Webpage); }

void bilibili_menu_sync_task(fw::App& app) {
  const char* failed = "bilibili-menu-sync-error";
  auto found = found_video(app, "[BILIBILI]", failed, detect_current_video(app));
  if (!found) return;
  log::line("[BILIBILI] 当前模式: " + found->mode + ", 开始同步...");
  // Only the id is passed on: the sync builds the page address from it, so other parts of the
  // window's address do not reach the wallpaper.
  auto synced = sync_bilibili_to_wallpaper(app, config::app_state(app), found->detection.video.id, found->mode);
  if (!synced) return send(app, failed, synced.error());
  // The payload is the JSON literal null, already encoded, so it does not go through send, which
  // would make it a string.
  app.emit("bilibili-menu-sync-success", "null");
}

void on_video_browser_menu_event(fw::App& app, const std::string& item_id) {
  if (item_id == kSyncEmbed) {
    log::line("[VIDEO_BROWSER] 菜单点击：使用嵌入式播放器同步");
    // The task holds app by reference, so app must outlive it. Ids other than the two sync items
    // start nothing.
    runtime::spawn([&app] { video_menu_sync_embed_task(app); });
  } else if (item_id == kSyncWebpage) {
    log::line("[VIDEO_BROWSER] 菜单点击：使用直接网页同步");
    runtime::spawn([&app] { video_menu_sync_webpage_task(app); });
  }
}

void on_bilibili_browser_menu_event(fw::App& app, const std::string& item_id) {
  if (item_id != kSyncToWallpaper) return;
  log::line("[BILIBILI] 菜单点击：同步当前页面到背景");
  runtime::spawn([&app] { bilibili_menu_sync_task(app); });
}

}  // namespace velmora::video_browser
