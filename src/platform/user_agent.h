// The desktop-browser identity the program presents to video sites, by its own
// requests and by the downloader tool it runs.
#pragma once

#include <string_view>

namespace velmora {

inline constexpr std::string_view BROWSER_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

}  // namespace velmora
