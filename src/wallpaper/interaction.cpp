/*
 * Moves the wallpaper window above or beneath the desktop icons, and sets whether the mouse passes
 * through it. The two interaction switches resolve the window's handle first, then take
 * desktop_lock and restyle, reparent and reorder the window. They need the handles in
 * SAVED_WORKERW and SAVED_PROGMAN, and without both they only log. INTERACTIVE_MODE records the
 * chosen mode apart from whether the window calls succeed. Click-through uses neither the lock nor
 * the saved handles.
 */
#include "wallpaper/interaction.h"

#include "platform/log.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/styles.h"
#include "wallpaper/windows_version.h"

namespace velmora::wallpaper {
namespace {

using namespace velmora::win32;

constexpr const char* kWallpaperLabel = "wallpaper";

// Touches one bit and keeps the rest: with on false, 0x080800A0 becomes 0x08080080.
std::uint32_t with_transparent(std::uint32_t ex_style, bool on) {
  return on ? (ex_style | kTransparentBit) : (ex_style & ~kTransparentBit);
}

void log_version_line() {
  auto v = query_windows_version();
  log::line("Windows 版本: " + version_text(v) + "，是否 24H2+: " +
            (is_windows_11_24h2() ? "true" : "false"));
}

struct SavedShell {
  HWND workerw;
  HWND progman;
};

// Gives both handles or nothing, so callers never work with half a pair.
std::optional<SavedShell> saved_shell() {
  auto workerw = SAVED_WORKERW.get();
  auto progman = SAVED_PROGMAN.get();
  if (!workerw || !progman) return std::nullopt;
  return SavedShell{*workerw, *progman};
}

// Both lookups come before the first change, so an early return leaves the window's parent, styles
// and order as they were.
void lift_above_icons(HWND hwnd) {
  log::line("将壁纸窗口提升到桌面图标上面（交互模式）...");
  auto saved = saved_shell();
  if (!saved) {
    log::line("未找到保存的 WorkerW 或 Progman，无法切换到交互模式！");
    return;
  }
  auto shell_view = find_shell_view();
  if (!shell_view) {
    log::line("未找到 SHELLDLL_DefView！");
    return;
  }
  // SetParent does not change WS_CHILD or WS_POPUP, so the style is rewritten separately below.
  if (GetParent(hwnd)) {
    (void)SetParent(hwnd, nullptr);
    log::line("已移除父窗口关系");
  }
  // The mask clears WS_POPUP, WS_CHILD and WS_VISIBLE, then pop-up and visible are set. An
  // attached window's 0x54000000 becomes 0x04000000, then 0x94000000.
  auto style = (std::uint32_t(GetWindowLongW(hwnd, GWL_STYLE)) & 0x2FFFFFFFu) | 0x90000000u;
  SetWindowLongW(hwnd, GWL_STYLE, LONG(style));
  log::line("窗口样式已修改为 POPUP: " + hex8(style));
  auto ex_style = with_transparent(std::uint32_t(GetWindowLongW(hwnd, GWL_EXSTYLE)), false);
  SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(ex_style));
  log::line("扩展样式已修改（移除透明）: " + hex8(ex_style));
  log::line("使用 Windows 11 24H2+ 交互模式方案");
  if (SetParent(hwnd, saved->progman))
    log::line("已设置父窗口为 Progman");
  else
    log::line("SetParent 失败: " + last_error_text());
  // The second argument is the window that will be in front, so this moves the icon view beneath
  // the wallpaper. The request is asynchronous: success does not mean that the shell has already
  // applied it.
  if (SetWindowPos(*shell_view, hwnd, 0, 0, 0, 0, kShellReorderFlags))
    log::line("成功将 SHELLDLL_DefView 放在壁纸窗口后面");
  else
    log::line("SetWindowPos 失败: " + last_error_text());
  log::line("壁纸窗口已提升到桌面图标上面，现在可以交互！");
  log::line("提示：其他应用程序窗口可以正常显示在壁纸上面");
}

// The order wanted, front to back, is SHELLDLL_DefView, the wallpaper, WorkerW; the last log line
// names it back to front.
void put_behind_icons(HWND hwnd) {
  log::line("将壁纸窗口恢复到桌面图标下面...");
  auto saved = saved_shell();
  if (!saved) {
    log::line("未找到保存的 WorkerW 或 Progman，无法恢复！");
    return;
  }
  auto shell_view = find_shell_view();
  if (!shell_view) {
    log::line("未找到 SHELLDLL_DefView！");
    return;
  }
  // Read for the log only: the styles below are written whole, not derived from these.
  auto style = std::uint32_t(GetWindowLongW(hwnd, GWL_STYLE));
  auto ex_style = std::uint32_t(GetWindowLongW(hwnd, GWL_EXSTYLE));
  log::line("当前样式: style=" + hex8(style) + ", ex_style=" + hex8(ex_style));
  // The child style is set before SetParent, the order Win32 asks for. kChildExStyle contains the
  // transparent bit, so the mouse passes through again.
  SetWindowLongW(hwnd, GWL_STYLE, LONG(kChildStyle));
  SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(kChildExStyle));
  log::line("新样式: style=" + hex8(kChildStyle) + ", ex_style=" + hex8(kChildExStyle));
  log::line("使用 Windows 11 24H2+ 恢复方案");
  // The reordering below counts on Progman being the parent, so a failure ends the switch here.
  if (!SetParent(hwnd, saved->progman)) {
    log::line("SetParent 失败: " + last_error_text());
    return;
  }
  log::line("SetParent 成功！父窗口 Progman: " + handle_text(saved->progman));
  if (SetWindowPos(saved->workerw, HWND_BOTTOM, 0, 0, 0, 0, kShellReorderFlags))
    log::line("成功将 WorkerW 放到最底层");
  else
    log::line("SetWindowPos (workerw bottom) 失败: " + last_error_text());
  // The window goes behind the icons first and the WorkerW behind the window
  // second: the other way round the WorkerW would end up in front of the icons.
  if (SetWindowPos(hwnd, *shell_view, 0, 0, 0, 0, kReorderFlags))
    log::line("成功将壁纸窗口放在 SHELLDLL_DefView 后面");
  else
    log::line("SetWindowPos (hwnd behind shell_view) 失败: " + last_error_text());
  if (SetWindowPos(saved->workerw, hwnd, 0, 0, 0, 0, kShellReorderFlags))
    log::line("成功将 WorkerW 放在壁纸窗口后面");
  else
    log::line("SetWindowPos (workerw behind hwnd) 失败: " + last_error_text());
  (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameFlags);
  log::line("壁纸窗口已恢复到桌面图标下面！");
  log::line("当前层级：WorkerW → 壁纸窗口 → SHELLDLL_DefView（桌面图标）");
}

}  // namespace

// The choice is not stored anywhere: a later switch between the interactive modes rewrites the bit
// on the host window.
void set_wallpaper_click_through(fw::App& app, bool enable) {
  auto window = app.get_window(kWallpaperLabel);
  if (!window) return;
  auto handle = resolve_window_handle(*window);
  if (!handle) return;
  HWND hwnd = *handle;
  auto ex_style = std::uint32_t(GetWindowLongW(hwnd, GWL_EXSTYLE));
  log::line("当前扩展样式: " + hex8(ex_style) + ", 设置穿透: " + (enable ? "true" : "false"));
  // The SetWindowPos that follows carries SWP_FRAMECHANGED, which makes Windows apply the changed
  // style; size, place and order stay.
  SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(with_transparent(ex_style, enable)));
  (void)SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameFlags);
  // The WebView2 child has an extended style of its own, so it needs the same change. When no
  // child is found, only the host window is changed.
  if (auto child = find_webview2_child(hwnd)) {
    auto child_ex = std::uint32_t(GetWindowLongW(*child, GWL_EXSTYLE));
    SetWindowLongW(*child, GWL_EXSTYLE, LONG(with_transparent(child_ex, enable)));
    (void)SetWindowPos(*child, nullptr, 0, 0, 0, 0, kFrameFlags);
    log::line("WebView2 窗口穿透设置完成");
  }
  log::line(std::string("鼠标穿透设置完成: ") + (enable ? "true" : "false"));
}

Status enable_wallpaper_interaction(fw::App& app) {
  if (!is_windows_11_24h2())
    return err("交互模式需要 Windows 11 24H2 或更高版本");
  log::line("启用壁纸交互模式...");
  auto window = app.get_window(kWallpaperLabel);
  if (!window) return err("未找到壁纸窗口！");
  // Set after both error returns, so a refused call leaves the mode alone, but before the handle
  // is resolved, so a window rebuilt later still comes back interactive.
  INTERACTIVE_MODE = true;
  // Resolved before the lock is taken, because desktop_lock must not be held while waiting for the
  // event loop.
  if (auto handle = resolve_window_handle(*window)) {
    std::lock_guard lock(desktop_lock());
    log_version_line();
    lift_above_icons(*handle);
  }
  log::line("壁纸交互模式已启用");
  return {};
}

void disable_wallpaper_interaction(fw::App& app) {
  log::line("禁用壁纸交互模式...");
  // Cleared before the lookup: even with no window now, the next one built stays beneath the
  // icons.
  INTERACTIVE_MODE = false;
  auto window = app.get_window(kWallpaperLabel);
  if (!window) {
    log::line("未找到壁纸窗口！");
    return;
  }
  if (auto handle = resolve_window_handle(*window)) {
    std::lock_guard lock(desktop_lock());
    log_version_line();
    put_behind_icons(*handle);
  }
  log::line("壁纸交互模式已禁用");
}

}  // namespace velmora::wallpaper
