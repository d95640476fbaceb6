// The first stage of a download: the video's title and cover, its numeric ids,
// and the one stream address chosen by the requested quality.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bili_download/video_info.h"
#include "platform/result.h"

namespace velmora::bili_download {

struct PlayUrlInfo {
  std::string video_url;
  std::int32_t quality = 0;  // the quality actually served
};

// Title, cover, author and duration.
Result<BiliVideoInfo> fetch_video_info(const std::string& bvid,
                                       const std::optional<std::string>& cookie);

// dash: the separate video stream of the DASH answer (Windows 11 24H2 and later);
// otherwise the single-file stream.
Result<PlayUrlInfo> fetch_play_url(const std::string& bvid, std::int32_t requested,
                                   const std::optional<std::string>& cookie, bool dash);

}  // namespace velmora::bili_download
