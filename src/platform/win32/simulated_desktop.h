// The simulated Windows desktop behind platform/win32/win32.h on systems without
// user32: one process-wide window tree (classes, titles, parents, owners, styles,
// Z-order, visibility, rectangles, owning process), a shell that draws Progman,
// SHELLDLL_DefView, SysListView32 and WorkerW and answers Progman's message 0x052C
// the way its Windows build does, the screen metrics and the kernel's version call.
// Every function is thread-safe. Tests arrange layouts and misfortunes here; the
// program itself only ever goes through win32.h.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace velmora::win32::sim {

// How the kernel's version call behaves.
struct VersionAnswer {
  enum class Kind { Answer, NoModule, NoExport, CallFails } kind = Kind::Answer;
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19041;
};

struct DesktopOptions {
  VersionAnswer version;
  int screen_width = 1920;
  int screen_height = 1080;
  // Start the shell with its usual windows for the build (see start_shell).
  bool shell_running = true;
};

// Clears every window and hook and sets up a fresh desktop. The state at program
// start is DesktopOptions{} (the shell running) on the build that the
// "simulated_windows_build" setting names (19041 unless it says otherwise).
void reset(const DesktopOptions& options = {});
void set_version(const VersionAnswer& version);

// The process ids the simulation knows: the shell's and this program's.
DWORD shell_pid();
DWORD own_pid();

struct WindowSpec {
  std::wstring class_name;
  std::wstring title;
  HWND parent = nullptr;  // none: a top-level window, placed in front of the others
  HWND owner = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  DWORD pid = shell_pid();
  // Placed behind this sibling instead of in front of all of them.
  HWND behind = nullptr;
  bool at_bottom = false;
};
HWND create_window(const WindowSpec& spec);
// Removes a window and its descendants (as the window's own process would).
void destroy_window(HWND hwnd);

// The shell: start draws Progman (at the bottom of the top-level windows) holding
// SHELLDLL_DefView holding SysListView32, and on 24H2 builds also the WorkerW child
// of Progman behind the icon view. Killing it removes every shell window; a window
// of another process that was a child of one is handed back to the desktop, hidden.
void start_shell();
void kill_shell();
bool shell_running();
int shell_starts();
// A hung shell answers no message: SendMessageTimeoutW waits out its time-out
// (through velmora::clock::sleep_for) or, with SMTO_ABORTIFHUNG, gives up at once;
// SetWindowPos on one of its windows waits for it (kHungShellWaitMs, through the
// same sleeper) unless SWP_ASYNCWINDOWPOS hands the change over without waiting
// (here it is applied at once).
void set_shell_hung(bool hung);
inline constexpr int kHungShellWaitMs = 60000;
// The desktop's "show icons" switch: hides or shows the icon list view.
void set_icons_hidden(bool hidden);
// Makes every SetParent fail with ERROR_ACCESS_DENIED.
void set_parent_refused(bool refused);

struct WindowInfo {
  HWND hwnd = nullptr;
  std::wstring class_name;
  std::wstring title;
  HWND parent = nullptr;  // the real parent (nullptr: top-level), whatever the style
  HWND owner = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  DWORD pid = 0;
  int settings_changes = 0;  // WM_SETTINGCHANGE messages received
  int frame_changes = 0;     // SetWindowPos calls with SWP_FRAMECHANGED
};
std::optional<WindowInfo> info(HWND hwnd);
// Front to back.
std::vector<HWND> top_level();
std::vector<HWND> children(HWND parent);
// The first window of exactly this class, searching the whole tree front to back.
HWND find_class(const std::wstring& class_name);
// The tree as indented lines of class, owner ("shell"/"own"), visibility and, for
// windows of this program, style words; no handles, so two trees that differ only
// in handles compare equal.
std::string describe_tree();

// The screen the metrics report (the real primary screen's size once the framework
// knows it); the shell's windows, which cover the screen, follow.
void set_screen_size(int width, int height);

// Where the desktop keeps a window of this program, as the real window should show it.
struct AppWindowState {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  bool visible = false;
  // Inside a WorkerW, or inside Progman behind its icon view.
  bool beneath_icons = false;
  // The mouse goes through it: the icons cover it, or it carries WS_EX_TRANSPARENT.
  bool transparent_for_input = false;
  bool operator==(const AppWindowState&) const = default;
};
// Told of each change a window-manager call makes to that state, in order and
// under the desktop's lock (it must not call back into the desktop).
using AppWindowFollower =
    std::function<void(HWND hwnd, const AppWindowState& before, const AppWindowState& now)>;

// Windows of this program: what the framework's windows register. A top-level host
// window with the chain of web-view children that a WebView2 window has.
HWND create_app_window(const std::string& label, AppWindowFollower follower = {});
// The real window's own visibility report: taken as it is, never told back.
void set_app_window_visible(HWND hwnd, bool visible);

}  // namespace velmora::win32::sim

#endif
