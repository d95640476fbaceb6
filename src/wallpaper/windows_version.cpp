#include "wallpaper/windows_version.h"

#include <cstring>
#include <optional>

#include "platform/win32/win32.h"

namespace velmora::wallpaper {
namespace {

using namespace velmora::win32;

// The kernel's version call, which (unlike GetVersionEx) is not subject to the
// compatibility shims that report an older Windows.
std::optional<WindowsVersion> read_version() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
  if (!proc) return std::nullopt;
  auto rtl_get_version =
      reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
  OSVERSIONINFOW info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  if (rtl_get_version(&info) != 0) return std::nullopt;
  return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

}  // namespace

WindowsVersion query_windows_version() { return read_version().value_or(WindowsVersion{}); }

bool is_windows_11_24h2() {
  auto v = read_version();
  return v && v->major >= 10 && v->build > 26099;
}

}  // namespace velmora::wallpaper
