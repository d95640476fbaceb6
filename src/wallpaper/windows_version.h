// Which Windows the program runs on, read afresh from the kernel on every call.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::wallpaper {

struct WindowsVersion {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 19041;
  bool operator==(const WindowsVersion&) const = default;
};

// "major.minor.build", as the log lines print it.
inline std::string version_text(const WindowsVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

// The kernel's own numbers; 10.0.19041 when they cannot be read.
WindowsVersion query_windows_version();

// Windows 11 24H2 or later: the version was read, major >= 10 and build > 26099.
bool is_windows_11_24h2();

}  // namespace velmora::wallpaper
