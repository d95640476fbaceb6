// Lifting the wallpaper above the desktop icons so its page takes the mouse, and
// letting the mouse through it. Each looks up the `wallpaper` window itself.
#pragma once

#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::wallpaper {

void set_wallpaper_click_through(fw::App& app, bool enable);
// Fails with "交互模式需要 Windows 11 24H2 或更高版本" or "未找到壁纸窗口！"; every
// other problem is a log line.
Status enable_wallpaper_interaction(fw::App& app);
void disable_wallpaper_interaction(fw::App& app);

}  // namespace velmora::wallpaper
