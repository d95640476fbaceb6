// A video's information from the site's video-information endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bili_download/quality.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmora::bili_download {

struct BiliVideoInfo {
  std::string bvid;
  std::string title;
  std::string cover;
  std::string author;
  std::string duration;
  std::vector<QualityOption> qualities;
};

// A generic object (keys in ascending order when written).
Json to_json(const BiliVideoInfo& info);

// "{:02}:{:02}" of whole minutes (not capped) and seconds.
std::string duration_text(std::int64_t seconds);

// bvid, title, cover, author and duration from the answer's "data"; no qualities.
BiliVideoInfo video_fields(const Json& data, std::string bvid);

// GET "/x/web-interface/view?bvid=…" on the API host with the site's headers.
Result<http::Response> request_video_view(std::string_view bvid,
                                          const std::optional<std::string>& cookie);

// The video-information command: the qualities of data.accept_quality, else the
// fallback list (seven with a cookie, one without).
Result<BiliVideoInfo> parse_bili_video(const std::string& bvid,
                                       const std::optional<std::string>& cookie);

}  // namespace velmora::bili_download
