// The Windows window-manager, kernel-version and shell calls the wallpaper host
// makes, under their Windows names. On Windows these are the real functions of
// user32 and kernel32; elsewhere they act on the process-wide simulated desktop
// (platform/win32/simulated_desktop.h), so the host's code is the same on both.
// Code using them writes `using namespace velmora::win32;` and the plain names:
// on Windows the constants are the SDK's macros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmora::win32 {
using ::BOOL;
using ::DWORD;
using ::DWORD_PTR;
using ::FARPROC;
using ::HMODULE;
using ::HWND;
using ::LONG;
using ::LPARAM;
using ::LRESULT;
using ::OSVERSIONINFOW;
using ::UINT;
using ::WCHAR;
using ::WNDENUMPROC;
using ::WPARAM;

using ::EnumChildWindows;
using ::EnumWindows;
using ::FindWindowExW;
using ::FindWindowW;
using ::GetClassNameW;
using ::GetLastError;
using ::GetModuleHandleW;
using ::GetParent;
using ::GetProcAddress;
using ::GetSystemMetrics;
using ::GetWindow;
using ::GetWindowLongW;
using ::IsWindow;
using ::IsWindowVisible;
using ::SendMessageTimeoutW;
using ::SetParent;
using ::SetWindowLongW;
using ::SetWindowPos;
using ::ShowWindow;
}  // namespace velmora::win32

#else  // the simulated desktop

namespace velmora::win32 {

struct HWND__;
using HWND = HWND__*;
struct HMODULE__;
using HMODULE = HMODULE__*;
using BOOL = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WCHAR = wchar_t;
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using FARPROC = void (*)();

// The kernel's version record, laid out as on Windows (276 bytes).
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char16_t szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline const HWND HWND_TOP = reinterpret_cast<HWND>(0);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

HWND FindWindowW(const WCHAR* class_name, const WCHAR* title);
HWND FindWindowExW(HWND parent, HWND child_after, const WCHAR* class_name, const WCHAR* title);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
int GetClassNameW(HWND hwnd, WCHAR* buffer, int max_count);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND new_parent);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout_ms, DWORD_PTR* result);
int GetSystemMetrics(int index);
HMODULE GetModuleHandleW(const WCHAR* module_name);
FARPROC GetProcAddress(HMODULE module, const char* name);
DWORD GetLastError();

}  // namespace velmora::win32
#endif

namespace velmora::win32 {

// The signature of ntdll's RtlGetVersion (an NTSTATUS result, 0 for success).
using RtlGetVersionFn = LONG (*)(OSVERSIONINFOW*);

// Window handles print as signed decimal integers.
inline std::intptr_t handle_value(HWND hwnd) { return reinterpret_cast<std::intptr_t>(hwnd); }
inline HWND from_handle_value(std::intptr_t value) { return reinterpret_cast<HWND>(value); }

// UTF-8 of `count` wide units; units that do not decode become U+FFFD.
std::string utf8_from_wide(const WCHAR* text, std::size_t count);

// The error built from the calling thread's last error code: its system message
// and its HRESULT, e.g. "拒绝访问。 (0x80070005)".
std::string last_error_text();

// Ends the Windows shell of this session (what taskkill does to explorer.exe);
// whatever happens is left to the caller to ignore.
void end_session_shell();
// Starts the Windows shell again, without waiting for it; the error is the
// system's text when it cannot be started.
Status start_shell();

}  // namespace velmora::win32
