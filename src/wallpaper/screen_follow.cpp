#include "wallpaper/screen_follow.h"

#include <string>
#include <system_error>
#include <thread>

#include "platform/log.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/wallpaper_window.h"

namespace velmora::wallpaper {
namespace {

using namespace velmora::win32;

// Size and place only: the attach's parent and order stay, and so does the
// interactive mode (a whole attach would put the window back behind the icons).
constexpr UINT kResizeFlags = SWP_NOZORDER | SWP_NOACTIVATE;

bool exit_begun() {
  auto flag = MONITOR_STOP_FLAG.get();
  return flag && *flag && (*flag)->load();
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

void follow_screen_changes(fw::App& app) {
  app.add_screen_listener([&app] {
    try {
      std::thread([&app] { fit_wallpaper_to_screen(app); }).detach();
    } catch (const std::system_error& e) {
      log::line(std::string("[屏幕变化] 无法启动调整线程: ") + e.what());
    }
  });
}

void fit_wallpaper_to_screen(fw::App& app) {
  // The exit hands the desktop back: nothing is to be placed any more.
  if (exit_begun()) return;
  auto window = app.get_window(kWallpaperLabel);
  if (!window) {
    log::line("[屏幕变化] 未找到壁纸窗口！");
    return;
  }
  // The handle before the lock, as the attach does.
  auto handle = resolve_window_handle(*window);
  if (!handle) return;
  std::lock_guard lock(desktop_lock());
  // Read under the lock: of changes in quick succession, the last one applied is
  // always the screen as it is now.
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  log::line("[屏幕变化] 屏幕分辨率: " + size_text(width, height) + "，调整壁纸窗口...");
  if (SetWindowPos(*handle, nullptr, 0, 0, width, height, kResizeFlags))
    log::line("[屏幕变化] 壁纸窗口已覆盖屏幕: " + size_text(width, height));
  else
    log::line("[屏幕变化] SetWindowPos 失败: " + last_error_text());
}

}  // namespace velmora::wallpaper
