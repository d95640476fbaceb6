// Arguments every run of the downloader tool shares.
#pragma once

namespace velmora::video_downloader {

// The desktop-browser identity the tool presents to video sites.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
inline constexpr const char* kAcceptLanguageHeader = "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8";
// Ends the tool's options, so an address beginning with "-" is never read as one.
inline constexpr const char* kEndOfOptions = "--";

}  // namespace velmora::video_downloader
