// Arguments every run of the downloader tool shares.
#pragma once

#include "platform/user_agent.h"  // BROWSER_USER_AGENT, presented with --user-agent

namespace velmora::video_downloader {

inline constexpr const char* kAcceptLanguageHeader = "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8";
// Ends the tool's options, so an address beginning with "-" is never read as one.
inline constexpr const char* kEndOfOptions = "--";

}  // namespace velmora::video_downloader
