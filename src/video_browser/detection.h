// Finding the video a browser window shows, from its current address alone; each
// detection announces what it found to every window.
#pragma once

#include <memory>
#include <string>

#include "framework/framework.h"
#include "platform/result.h"
#include "video_browser/video_id.h"

namespace velmora::video_browser {

struct Detection {
  std::string url;  // the window's address, fully encoded
  VideoId video;
};

// The window the sync page works with: `bilibili-browser` when it exists, else the
// `video-browser` the page opens (null when neither does).
std::shared_ptr<fw::Window> page_browser_window(fw::App& app);

// Bilibili video pages of the sync page's window; emits "bilibili-video-detected".
Result<Detection> detect_current_video(fw::App& app);
// Any platform's video in `video-browser`; emits "video-detected".
Result<Detection> detect_browser_video(fw::App& app);

}  // namespace velmora::video_browser
