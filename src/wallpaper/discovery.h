// Read-only lookups among the shell's desktop windows, shared by the attach, the
// interactive mode and the clean-up. Nothing here keeps state or takes a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/framework.h"
#include "platform/win32/win32.h"

namespace velmora::wallpaper {

using win32::HWND;

// Handles print as signed decimal integers, styles as eight upper-case hex digits.
std::string handle_text(HWND hwnd);
std::string hex8(std::uint32_t value);

// The class name as text (read into a zeroed buffer of 256 units).
std::string class_name_of(HWND hwnd);

// The native handle of a framework window, or none after a log line. With
// print_handle the attach's "窗口句柄: …" line comes before the window test.
std::optional<HWND> resolve_window_handle(fw::Window& window, bool print_handle = false);

// The top-level Progman window (class "Progman", any title).
HWND find_progman();
// Progman's message 0x052C (wParam 0). The answer and a time-out are ignored; a
// hung shell is given up at once rather than waited for.
void send_spawn_workerw(HWND progman, std::intptr_t lparam, unsigned timeout_ms);
// WM_SETTINGCHANGE (0, 0) to a shell window, bounded the same way.
void send_setting_change(HWND hwnd);

std::optional<HWND> find_shell_view();
std::optional<HWND> find_wallpaper_workerw(HWND progman);
std::optional<HWND> find_webview2_child(HWND hwnd);

}  // namespace velmora::wallpaper
