// A click on a browser window's sync item sends the video it shows to the
// wallpaper without any page taking part: a task detects it, syncs it with the
// stored Bilibili mode and announces the outcome to every window.
#pragma once

#include <string>

#include "framework/framework.h"

namespace velmora::video_browser {

inline constexpr const char* kSyncToWallpaper = "sync-to-wallpaper";
inline constexpr const char* kSyncEmbed = "sync-embed-to-wallpaper";
inline constexpr const char* kSyncWebpage = "sync-webpage-to-wallpaper";

// The menu listeners, each bound to its own window, on the event-loop thread: they
// start a task and return at once.
void on_video_browser_menu_event(fw::App& app, const std::string& item_id);
void on_bilibili_browser_menu_event(fw::App& app, const std::string& item_id);

// The tasks, run on the async runtime.
void video_menu_sync_embed_task(fw::App& app);
void video_menu_sync_webpage_task(fw::App& app);
void bilibili_menu_sync_task(fw::App& app);

}  // namespace velmora::video_browser
