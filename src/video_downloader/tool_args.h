// Arguments every run of the downloader tool shares.
#pragma once

#include "platform/user_agent.h"  // BROWSER_USER_AGENT, presented with --user-agent

namespace velmora::video_downloader {

inline constexpr const char* kAcceptLanguageHeader = "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8";
// A page holding several videos is a list to the tool, which would print and fetch
// them all: every run takes the first.
inline constexpr const char* kFirstVideoOnly[] = {"--playlist-items", "1"};
// Ends the tool's options, so an address beginning with "-" is never read as one.
inline constexpr const char* kEndOfOptions = "--";

}  // namespace velmora::video_downloader
