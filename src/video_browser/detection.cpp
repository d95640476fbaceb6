/*
 * Finds the video in a browser window by reading the window's address and extracting an id from
 * it. The two detections share the address lookup but differ in the window they read, the ids they
 * accept and the event they emit. An event goes out only after an id was found; each failure
 * returns a text instead.
 */
#include "video_browser/detection.h"

#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/url.h"
#include "video_browser/window_kind.h"

namespace velmora::video_browser {
namespace {

constexpr const char* kNoWindow = "浏览器窗口未打开";
constexpr const char* kNotVideoPage = "当前页面不是视频页面";

// The window may be null: callers pass their lookup result straight in, and the missing window
// becomes an error here.
Result<std::string> current_url(const std::shared_ptr<fw::Window>& window) {
  if (!window) return err(kNoWindow);
  auto url = window->url();
  if (!url) return err("获取URL失败: " + url.error());
  return *url;
}

}  // namespace

std::shared_ptr<fw::Window> page_browser_window(fw::App& app) {
  if (auto window = app.get_window(kBilibiliBrowserLabel)) return window;
  return app.get_window(kVideoBrowserLabel);
}

Result<Detection> detect_current_video(fw::App& app) {
  log::line("检测当前视频...");
  auto url = current_url(page_browser_window(app));
  if (!url) return err(url.error());
  log::line("当前 URL: " + url::for_log(*url));
  // Only Bilibili pages count here, so a fallback video-browser window showing another platform's
  // video ends in kNotVideoPage.
  auto bvid = bilibili_video_page_id(*url);
  if (!bvid) return err(kNotVideoPage);
  log::line("检测到视频页面，BV号: " + *bvid);
  app.emit("bilibili-video-detected", json::write_json(Json{{"url", *url}, {"bvid", *bvid}}));
  return Detection{*url, {Platform::Bilibili, *bvid}};
}

Result<Detection> detect_browser_video(fw::App& app) {
  log::line("[VIDEO_DETECT] 检测当前视频...");
  auto url = current_url(app.get_window(kVideoBrowserLabel));
  if (!url) return err(url.error());
  log::line("[VIDEO_DETECT] 当前 URL: " + url::for_log(*url));
  auto video = extract_video_id(*url);
  if (!video) return err(kNotVideoPage);
  log::line("[VIDEO_DETECT] 检测到视频，ID: " + video->id);
  app.emit("video-detected", json::write_json(Json{{"url", *url}, {"video_id", video->id}}));
  return Detection{*url, *video};
}

}  // namespace velmora::video_browser
