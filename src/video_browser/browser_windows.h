// Opening the two in-app browser windows on outside addresses (an opening replaces
// the window of its label), and closing and querying the one the sync page works
// with.
#pragma once

#include <string>

#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::video_browser {

// `bilibili-browser` on the site's home page.
Status open_bilibili_browser(fw::App& app);
// `video-browser` on `url`: only an absolute http(s) address with a host, else
// "URL解析失败: <reason>".
Status open_video_browser(fw::App& app, const std::string& url);
// Asks the sync page's window to close (nothing to do without one); "关闭失败: …".
Status close_bilibili_browser(fw::App& app);
// Whether the sync page's window exists and is shown; "检测窗口状态失败: …".
Result<bool> check_bilibili_window_status(fw::App& app);

}  // namespace velmora::video_browser
