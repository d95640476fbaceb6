/*
 * Finds the shell's windows by class name and sends them messages with a bounded wait. The
 * searches for the icon view and the background WorkerW try the likeliest place first and fall
 * back to wider ones, because the shell arranges these windows differently between builds. A miss
 * comes back as an empty optional, so callers test before use. The text helpers feed the log
 * lines, and the class name helper also decides matches.
 */
#include "wallpaper/discovery.h"

#include <cstdio>
#include <vector>

#include "platform/log.h"

namespace velmora::wallpaper {
namespace {

using namespace velmora::win32;

constexpr unsigned kSpawnWorkerW = 0x052C;
// Messages to the shell never wait on a shell that has stopped answering.
constexpr UINT kShellMessageFlags = SMTO_BLOCK | SMTO_ABORTIFHUNG;
constexpr UINT kSettingChangeTimeoutMs = 500;

bool has_shell_view_child(HWND hwnd) {
  return FindWindowExW(hwnd, nullptr, L"SHELLDLL_DefView", nullptr) != nullptr;
}

// param carries the address of the caller's HWND. FALSE stops the enumeration at the first hit;
// without one the caller's null stays as it was.
BOOL find_shell_view_proc(HWND hwnd, LPARAM param) {
  HWND view = FindWindowExW(hwnd, nullptr, L"SHELLDLL_DefView", nullptr);
  if (!view) return TRUE;
  *reinterpret_cast<HWND*>(param) = view;
  return FALSE;
}

// A mark may stand anywhere in the class name, so "Chrome_WidgetWin_1" matches on "Chrome". The
// first match in enumeration order wins.
BOOL find_webview2_child_proc(HWND hwnd, LPARAM param) {
  std::string cls = class_name_of(hwnd);
  for (const char* mark : {"Chrome", "WebView", "Microsoft"}) {
    if (cls.find(mark) != std::string::npos) {
      *reinterpret_cast<HWND*>(param) = hwnd;
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

std::string handle_text(HWND hwnd) { return std::to_string(handle_value(hwnd)); }

// Zero-padded: 0x80 prints as "00000080". Eight digits and the terminator fit well within the 16
// bytes.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(value));
  return text;
}

std::string class_name_of(HWND hwnd) {
  WCHAR buffer[256] = {};
  int n = GetClassNameW(hwnd, buffer, 256);
  // A failed call, for example on a window already gone, gives an empty name, which equals no
  // class and contains no mark.
  if (n <= 0) return {};
  return utf8_from_wide(buffer, std::size_t(n));
}

std::optional<HWND> resolve_window_handle(fw::Window& window, bool print_handle) {
  auto native = window.native_handle();
  if (!native) {
    log::line("获取窗口句柄失败: " + native.error());
    return std::nullopt;
  }
  // A framework window without a window of the desktop (a backend that draws
  // elsewhere) answers 0: there is no Win32 handle to work on.
  if (*native == 0) {
    log::line("非 Windows 窗口句柄");
    return std::nullopt;
  }
  HWND hwnd = from_handle_value(*native);
  if (print_handle) log::line("窗口句柄: " + handle_text(hwnd));
  // The framework may still hold a handle whose window has been destroyed; IsWindow filters that
  // out before callers change styles or parents.
  if (!IsWindow(hwnd)) {
    log::line("窗口句柄无效！");
    return std::nullopt;
  }
  return hwnd;
}

HWND find_progman() { return FindWindowW(L"Progman", nullptr); }

void send_spawn_workerw(HWND progman, std::intptr_t lparam, unsigned timeout_ms) {
  DWORD_PTR answer = 0;
  (void)SendMessageTimeoutW(progman, kSpawnWorkerW, 0, LPARAM(lparam), kShellMessageFlags,
                            timeout_ms, &answer);
}

void send_setting_change(HWND hwnd) {
  DWORD_PTR answer = 0;
  (void)SendMessageTimeoutW(hwnd, WM_SETTINGCHANGE, 0, 0, kShellMessageFlags,
                            kSettingChangeTimeoutMs, &answer);
}

// Looks under Progman, then under each top-level WorkerW, since the shell can move the icons
// there, and last under every top-level window.
std::optional<HWND> find_shell_view() {
  if (HWND progman = find_progman()) {
    if (HWND view = FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr)) {
      log::line("在 Progman 下找到 SHELLDLL_DefView");
      return view;
    }
  }
  // A null parent searches the top-level windows, and passing the previous hit continues after it;
  // the loop ends when none is left.
  for (HWND w = FindWindowExW(nullptr, nullptr, L"WorkerW", nullptr); w;
       w = FindWindowExW(nullptr, w, L"WorkerW", nullptr)) {
    if (HWND view = FindWindowExW(w, nullptr, L"SHELLDLL_DefView", nullptr)) {
      log::line("在 WorkerW 下找到 SHELLDLL_DefView");
      return view;
    }
  }
  HWND found = nullptr;
  (void)EnumWindows(find_shell_view_proc, reinterpret_cast<LPARAM>(&found));
  if (found) return found;
  return std::nullopt;
}

// Wants a WorkerW without the icon view, as the one with it draws the icons. Top-level windows
// come first, then Progman's children, then the window below the icon host.
std::optional<HWND> find_wallpaper_workerw(HWND progman) {
  std::vector<HWND> workers;
  for (HWND w = FindWindowExW(nullptr, nullptr, L"WorkerW", nullptr); w;
       w = FindWindowExW(nullptr, w, L"WorkerW", nullptr))
    workers.push_back(w);
  log::line("找到 " + std::to_string(workers.size()) + " 个 WorkerW 窗口");

  HWND candidate = nullptr;
  HWND icons_host = nullptr;
  // The last match wins: for a plain A, an icon host B and a plain C, the candidate is first A and
  // finally C.
  for (HWND w : workers) {
    if (has_shell_view_child(w)) {
      log::line("  IconsWorkerW (包含 SHELLDLL_DefView): " + handle_text(w));
      icons_host = w;
    } else {
      log::line("  WallpaperWorkerW (不包含 SHELLDLL_DefView): " + handle_text(w));
      candidate = w;
    }
  }
  if (candidate) {
    log::line("使用全局搜索找到的 WallpaperWorkerW");
    return candidate;
  }

  // The top-level search cannot see a WorkerW that is a child of Progman, hence this second pass,
  // which takes the first match.
  log::line("在 Progman 下查找 WorkerW...");
  for (HWND w = FindWindowExW(progman, nullptr, L"WorkerW", nullptr); w;
       w = FindWindowExW(progman, w, L"WorkerW", nullptr)) {
    if (!has_shell_view_child(w)) {
      log::line("在 Progman 下找到 WallpaperWorkerW: " + handle_text(w));
      return w;
    }
  }

  if (icons_host) {
    // GW_HWNDNEXT gives the next window down in the Z order. It can be of any class, so both the
    // class and the missing icon view are checked.
    HWND next = GetWindow(icons_host, GW_HWNDNEXT);
    if (next && class_name_of(next) == "WorkerW" && !has_shell_view_child(next)) {
      log::line("通过 GetWindow 找到 WallpaperWorkerW: " + handle_text(next));
      return next;
    }
  }
  log::line("未找到 WallpaperWorkerW");
  return std::nullopt;
}

// EnumChildWindows also visits children of children, so a browser window nested deeper is found.
std::optional<HWND> find_webview2_child(HWND hwnd) {
  HWND found = nullptr;
  (void)EnumChildWindows(hwnd, find_webview2_child_proc, reinterpret_cast<LPARAM>(&found));
  if (found) return found;
  return std::nullopt;
}

}  // namespace velmora::wallpaper
