// Which video a browser window shows, read from its address alone, and the
// addresses the wallpaper can show it by. The platforms' hosts and the texts that
// tell their addresses apart are settings (endpoints.json).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::video_browser {

// In the order an address is tried against them.
enum class Platform { Bilibili, YouTube, Iqiyi, Tencent, Mgtv };

struct VideoId {
  Platform platform;  // the platform whose pattern found the id
  std::string id;
};

// Each platform whose text the address contains, in order, searched with its
// patterns; the first match gives the id. A platform without a match hands on to
// the next.
std::optional<VideoId> extract_video_id(std::string_view address);

// The BV id of a Bilibili video page: the address holds "/video/BV" and the first
// "BV" with ten letters or digits gives the id.
std::optional<std::string> bilibili_video_page_id(std::string_view address);

// The platform's embedded player for the id (the id goes in unchanged).
std::string embed_player_address(const VideoId& video);

// The site's own page of a BV id.
std::string bilibili_video_page(std::string_view bvid);

}  // namespace velmora::video_browser
