// Sending a detected video to the wallpaper: the stored record keeps everything
// but `wallpaper_type`, `wallpaper_url` and `bilibili_mode`, and every window hears
// "config-changed". A failed save is the failure "保存配置失败: <reason>".
#pragma once

#include <string>

#include "framework/framework.h"
#include "core/config/app_state.h"
#include "platform/result.h"
#include "video_browser/video_id.h"

namespace velmora::video_browser {

// The platform's embedded player for the video.
Status sync_video_to_wallpaper_embed(fw::App& app, config::AppState& state, const std::string& page_url,
                                     const VideoId& video, const std::string& mode);
// The page itself.
Status sync_video_to_wallpaper_webpage(fw::App& app, config::AppState& state, const std::string& page_url,
                                       const std::string& mode);
// The site's own page of a BV id.
Status sync_bilibili_to_wallpaper(fw::App& app, config::AppState& state, const std::string& bvid,
                                  const std::string& mode);

}  // namespace velmora::video_browser
