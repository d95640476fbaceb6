/*
 * Puts the wallpaper window between the desktop icons and the shell's own background. The public
 * function resolves the handle, takes the desktop lock, asks Progman for a WorkerW, finds the icon
 * view and that WorkerW, then hands over to one of two schemes. On 24H2 and later the window
 * becomes a child of Progman, ordered between the two; on older builds it goes into the WorkerW
 * itself. Both leave saved state behind that later steps depend on.
 */
#include "wallpaper/attach.h"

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

// Short because the desktop lock is held while the message is out.
constexpr unsigned kSpawnTimeoutMs = 100;

// The three siblings under Progman end up, from top to bottom, as icon view, wallpaper, WorkerW. A
// failed SetParent returns early, so no handles are saved for a window that was never placed.
void attach_24h2(HWND hwnd, HWND progman, HWND shell_view, HWND workerw, int width, int height) {
  log::line("使用 Windows 11 24H2+ 方案");
  log::line("原窗口句柄: " + handle_text(hwnd));
  auto style = std::uint32_t(GetWindowLongW(hwnd, GWL_STYLE));
  auto ex_style = std::uint32_t(GetWindowLongW(hwnd, GWL_EXSTYLE));
  log::line("原样式: style=" + hex8(style) + ", ex_style=" + hex8(ex_style));
  // The child style goes on before SetParent, which does not change WS_CHILD itself; Windows
  // expects it set before a window gets a parent.
  SetWindowLongW(hwnd, GWL_STYLE, LONG(kChildStyle));
  SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(kChildExStyle));
  log::line("新样式: style=" + hex8(kChildStyle) + ", ex_style=" + hex8(kChildExStyle));

  if (!SetParent(hwnd, progman)) {
    log::line("SetParent 失败: " + last_error_text());
    return;
  }
  log::line("SetParent 成功！父窗口 Progman: " + handle_text(progman));

  if (SetWindowPos(hwnd, nullptr, 0, 0, width, height, kFillFlags))
    log::line("成功设置窗口位置和大小！");
  else
    log::line("SetWindowPos 失败: " + last_error_text());
  // The second argument of SetWindowPos is the window that comes directly above the moved one, so
  // this puts the wallpaper right under the icons.
  if (SetWindowPos(hwnd, shell_view, 0, 0, 0, 0, kReorderFlags))
    log::line("成功将壁纸窗口放在 SHELLDLL_DefView 后面");
  else
    log::line("SetWindowPos (hwnd behind shell_view) 失败: " + last_error_text());
  // Same rule with the wallpaper as the upper neighbour: the WorkerW goes beneath it and cannot
  // cover it.
  if (SetWindowPos(workerw, hwnd, 0, 0, 0, 0, kShellReorderFlags))
    log::line("成功将 WorkerW 放在壁纸窗口后面");
  else
    log::line("SetWindowPos (workerw behind hwnd) 失败: " + last_error_text());

  // Both handles are stored only once the window has its new parent; switching to interactive mode
  // relies on them.
  SAVED_WORKERW.set(workerw);
  log::line("已保存 WorkerW 句柄: " + handle_text(workerw));
  SAVED_PROGMAN.set(progman);
  log::line("已保存 Progman 句柄: " + handle_text(progman));
  log::line("已保存 WorkerW 和 Progman 句柄，支持交互模式切换");

  log::line("正在查找 WebView2 子窗口...");
  if (auto child = find_webview2_child(hwnd)) log::line("找到 WebView2 窗口: " + handle_text(*child));
  log::line("Windows 11 24H2+ 壁纸窗口设置完成！");
}

// The flag is raised before any window call, so even an attach that fails halfway makes the
// clean-up restart the shell. Unlike the other scheme, a failed SetParent does not end the work
// here.
void attach_older(HWND hwnd, HWND workerw, int width, int height) {
  ATTACHED_ON_OLDER_SCHEME = true;
  log::line("使用 Win10/Win11 23H2- 方案");
  log::line("[Win10方案] 原窗口句柄: " + handle_text(hwnd));
  log::line("[Win10方案] WorkerW句柄: " + handle_text(workerw));
  log::line("[Win10方案] 屏幕尺寸: " + std::to_string(width) + "x" + std::to_string(height));

  // On a repeated attach the window may still sit in an earlier WorkerW; it is taken out first and
  // given 100 ms to settle before the styles change.
  if (HWND parent = GetParent(hwnd)) {
    log::line("[Win10方案] 窗口当前有父窗口，先移除: " + handle_text(parent));
    (void)SetParent(hwnd, nullptr);
    clock::sleep_for(100ms);
  }

  auto style = std::uint32_t(GetWindowLongW(hwnd, GWL_STYLE));
  auto ex_style = std::uint32_t(GetWindowLongW(hwnd, GWL_EXSTYLE));
  log::line("[Win10方案] 当前样式: style=" + hex8(style) + ", ex_style=" + hex8(ex_style));
  // Only the first attach records the styles. A second one would read the popup styles set below
  // and overwrite the originals with them.
  if (SAVED_STYLE.set_if_empty(style)) log::line("[Win10方案] 保存原始样式: style=" + hex8(style));
  if (SAVED_EX_STYLE.set_if_empty(ex_style))
    log::line("[Win10方案] 保存原始扩展样式: ex_style=" + hex8(ex_style));

  SetWindowLongW(hwnd, GWL_STYLE, LONG(kPopupStyle));
  SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(kPopupExStyle));
  log::line("[Win10方案] 新样式: style=" + hex8(kPopupStyle) + ", ex_style=" + hex8(kPopupExStyle));
  (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameFlags);

  log::line("[Win10方案] 尝试 SetParent 到 WorkerW...");
  // Without the parent the window stays top-level, and the HWND_BOTTOM call below still sends it
  // beneath the other windows.
  if (SetParent(hwnd, workerw)) {
    log::line("[Win10方案] SetParent 成功！父窗口 WorkerW: " + handle_text(workerw));
  } else {
    log::line("[Win10方案] SetParent 失败: " + last_error_text());
    log::line("[Win10方案] 尝试备用方案：不设置父窗口，直接调整Z-Order...");
  }

  if (SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, width, height, kBottomFlags))
    log::line("[Win10方案] 成功设置窗口位置和大小！");
  else
    log::line("[Win10方案] SetWindowPos 失败: " + last_error_text());
  log::line("[Win10方案] 最终父窗口: " + handle_text(GetParent(hwnd)));

  log::line("[Win10方案] 正在查找 WebView2 子窗口...");
  if (auto child = find_webview2_child(hwnd)) {
    log::line("[Win10方案] 找到 WebView2 窗口: " + handle_text(*child));
    ShowWindow(*child, SW_SHOW);
  } else {
    log::line("[Win10方案] 未找到 WebView2 子窗口，这可能影响视频渲染");
  }
  ShowWindow(hwnd, SW_SHOW);
  log::line("[Win10方案] 壁纸窗口设置完成！");
}

}  // namespace

void attach_wallpaper_window(fw::Window& window) {
  // The handle is asked for before the lock: the framework answers on its loop
  // thread, which may itself be waiting for the lock in an interactive switch.
  auto handle = resolve_window_handle(window, true);
  if (!handle) return;
  std::lock_guard lock(desktop_lock());
  HWND hwnd = *handle;

  // These metrics describe the primary monitor, whose top left corner is 0,0, the position both
  // schemes use.
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  log::line("屏幕分辨率: " + std::to_string(width) + "x" + std::to_string(height));

  bool new_scheme = is_windows_11_24h2();
  auto version = query_windows_version();
  log::line("Windows 版本: " + version_text(version) + "，是否 24H2+: " + (new_scheme ? "true" : "false"));

  HWND progman = find_progman();
  if (!progman) {
    log::line("未找到 Progman！");
    return;
  }
  log::line("找到 Progman: " + handle_text(progman));
  // Has to come before the searches: on this message the shell creates the WorkerW they look for.
  send_spawn_workerw(progman, 0, kSpawnTimeoutMs);
  log::line("已发送 0x052C 消息到 Progman");

  auto shell_view = find_shell_view();
  if (!shell_view) {
    log::line("未找到 SHELLDLL_DefView！");
    return;
  }
  log::line("找到 SHELLDLL_DefView: " + handle_text(*shell_view));

  // Both schemes need this window, so a miss ends the attach before any style or parent has been
  // touched.
  auto workerw = find_wallpaper_workerw(progman);
  if (!workerw) {
    log::line("未找到 WallpaperWorkerW！");
    return;
  }
  log::line("找到 WallpaperWorkerW: " + handle_text(*workerw));

  if (new_scheme)
    attach_24h2(hwnd, progman, *shell_view, *workerw, width, height);
  else
    attach_older(hwnd, *workerw, width, height);
}

}  // namespace velmora::wallpaper
