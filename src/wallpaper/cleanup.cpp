/*
 * Undoes the attach at exit, differently for each scheme. On 24H2 and later the window is detached
 * and hidden, and a separate restore call then has the shell rebuild and redraw its background. On
 * older builds the window is destroyed and Explorer restarted if this process had attached there,
 * so the restore call returns at once. The desktop lock covers the direct window calls, not the
 * framework's destroy.
 */
#include "wallpaper/cleanup.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/log.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/styles.h"
#include "wallpaper/windows_version.h"

namespace velmora::wallpaper {
namespace {

using namespace velmora::win32;
using namespace std::chrono_literals;

// Longer than the attach's 100 ms; two such sends and two pauses of 100 ms bound the message part
// of the restore at about 1.2 s.
constexpr unsigned kRestoreSpawnTimeoutMs = 500;

void cleanup_24h2(HWND hwnd) {
  std::lock_guard lock(desktop_lock());
  log::line("正在清理壁纸窗口（Win11 24H2+）...");
  HWND parent = GetParent(hwnd);
  log::line("当前父窗口: " + handle_text(parent));
  if (parent) {
    // SetParent returns the former parent, or null on failure, so the shell window is refreshed
    // only when the wallpaper really left it.
    if (HWND previous = SetParent(hwnd, nullptr)) {
      log::line("已将窗口从父窗口中移除");
      (void)SetWindowPos(previous, nullptr, 0, 0, 0, 0, kShellFrameFlags);
      send_setting_change(previous);
    }
  }
  (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameFlags);
  ShowWindow(hwnd, SW_HIDE);
  log::line("壁纸窗口清理完成");
}

// The pause separates the end of the old shell from the start of the new one. A failed start is
// only logged, and the exit goes on.
void restart_shell() {
  log::line("[Win10] 步骤4: 重启 Explorer 进程以恢复桌面...");
  log::line("[重启Explorer] 正在重启 Windows 资源管理器...");
  end_session_shell();
  clock::sleep_for(500ms);
  if (auto started = start_shell())
    log::line("[重启Explorer] Explorer 已重新启动");
  else
    log::line("[重启Explorer] 启动 Explorer 失败: " + started.error());
}

// The window is hidden and detached first, then destroyed through the framework after the lock's
// scope has closed. Reading the attach flag also clears it, so a second clean-up does not restart
// the shell again.
void cleanup_older(fw::Window& window, HWND hwnd) {
  log::line("[清理] Win10/Win11 23H2- 使用简化清理流程");
  log::line("正在清理壁纸窗口（Win10/Win11 23H2-）- 使用终极方案...");
  {
    std::lock_guard lock(desktop_lock());
    log::line("[Win10] 步骤1: 隐藏壁纸窗口...");
    ShowWindow(hwnd, SW_HIDE);
    clock::sleep_for(100ms);
    if (GetParent(hwnd)) {
      (void)SetParent(hwnd, nullptr);
      log::line("[Win10] 已将窗口从 WorkerW 中移除");
    }
  }
  // The framework owns the window: it destroys it and hears of it.
  (void)window.destroy();
  log::line("[Win10] 壁纸窗口已销毁");
  clock::sleep_for(200ms);
  // Restarting the shell takes the taskbar and every open folder window with it:
  // only worth it when this process did change the desktop on this scheme.
  if (ATTACHED_ON_OLDER_SCHEME.exchange(false))
    restart_shell();
  else
    log::line("[Win10] 本进程未曾将壁纸挂到桌面，无需重启 Explorer");
  log::line("[Win10] 桌面恢复完成");
}

// Returns TRUE for every window, so the enumeration goes on past the first WorkerW and refreshes
// the others too.
BOOL refresh_workerw_proc(HWND hwnd, LPARAM) {
  std::string cls = class_name_of(hwnd);
  if (cls != "WorkerW") return TRUE;
  log::line("  刷新 WorkerW: " + handle_text(hwnd));
  (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kShellFrameFlags);
  send_setting_change(hwnd);
  return TRUE;
}

}  // namespace

void cleanup_wallpaper_window(fw::Window& window) {
  auto handle = resolve_window_handle(window);
  if (!handle) return;
  if (is_windows_11_24h2())
    cleanup_24h2(*handle);
  else
    cleanup_older(window, *handle);
}

void restore_desktop_wallpaper() {
  if (!is_windows_11_24h2()) {
    log::line("[桌面恢复] Win10/Win11 23H2- 不需要恢复桌面，跳过");
    return;
  }
  log::line("========== 开始恢复桌面壁纸（Win11 24H2+ 方案）==========");
  HWND progman = find_progman();
  if (!progman) {
    log::line("错误：未找到 Progman 窗口！");
    return;
  }
  log::line("找到 Progman: " + handle_text(progman));
  log::line("[机制1] 发送 0x052C 消息到 Progman...");
  send_spawn_workerw(progman, 0, kRestoreSpawnTimeoutMs);
  log::line("[机制1] 0x052C 消息发送完成");
  clock::sleep_for(100ms);
  log::line("[机制2] 再次发送 0x052C 消息...");
  // The second send differs from the first in its lParam, 1 instead of 0.
  send_spawn_workerw(progman, 1, kRestoreSpawnTimeoutMs);
  clock::sleep_for(100ms);
  log::line("[机制3] 刷新所有 WorkerW 窗口...");
  (void)EnumWindows(refresh_workerw_proc, 0);
  log::line("[机制4] 强制重绘 Progman...");
  (void)SetWindowPos(progman, nullptr, 0, 0, 0, 0, kShellFrameFlags);
  log::line("========== 桌面壁纸恢复完成 ==========");
}

}  // namespace velmora::wallpaper
