// The one test the core makes on the Windows build: 24H2 and later (build 26100
// and above) support showing and hiding the wallpaper and interactive mode.
#pragma once

#include <cstdint>

namespace velmora::core {

inline bool is_24h2_or_later(std::uint32_t build) { return build > 26099; }

}  // namespace velmora::core
