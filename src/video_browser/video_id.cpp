/*
 * Reads a platform and video id out of a page address by pattern search, and builds addresses back
 * out of an id. Hosts and marker texts are fetched from the settings on each call, so the
 * functions share no state of their own. extract_video_id yields the VideoId that
 * embed_player_address takes; bilibili_video_page_id yields a BV id that bilibili_video_page can
 * turn into a page address again.
 */
#include "video_browser/video_id.h"

#include <re2/re2.h>

#include "platform/endpoints.h"
#include "platform/http.h"

namespace velmora::video_browser {
namespace {

// Addresses come from remote pages and may be long: RE2 keeps every search linear.
std::optional<std::string> first_group(std::string_view address, const std::string& pattern) {
  // The pattern is found anywhere in the address, not matched against the whole of it, and must
  // hold a capturing group, since PartialMatch fails when there is none to fill group.
  RE2 re(pattern);
  std::string group;
  if (!RE2::PartialMatch(address, re, &group)) return std::nullopt;
  return group;
}

// Takes exactly ten characters after "BV" without looking at what follows: "BV1xx411c7mD99" gives
// "BV1xx411c7mD".
constexpr const char* kBvPattern = "(BV[0-9a-zA-Z]{10})";

// The callers append paths that start with "/", so trailing slashes are dropped here to keep "//"
// out of the result.
std::string base(const char* key) {
  std::string value = endpoints::get(key);
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

bool contains(std::string_view address, const char* key) {
  std::string text = endpoints::get(key);
  // An empty text would be found at position 0 of every address, so a setting without a value
  // matches nothing.
  return !text.empty() && address.find(text) != std::string_view::npos;
}

std::optional<std::string> youtube_id(std::string_view address) {
  if (auto id = first_group(address, "[?&]v=([a-zA-Z0-9_-]{11})")) return id;
  // Quoted because the host goes into a pattern, where its dots would otherwise match any
  // character.
  return first_group(address, RE2::QuoteMeta(endpoints::get("youtube_short_host")) + "/([a-zA-Z0-9_-]{11})");
}

}  // namespace

// A marker text counts wherever it stands in the address, the query included, so one address can
// match several rows and the row order then decides.
std::optional<VideoId> extract_video_id(std::string_view address) {
  struct Entry {
    Platform platform;
    bool matches;
    std::optional<std::string> (*find)(std::string_view);
  };
  const Entry table[] = {
      {Platform::Bilibili, contains(address, "bili_domain_text"),
       [](std::string_view a) { return first_group(a, kBvPattern); }},
      {Platform::YouTube, contains(address, "youtube_domain_text") || contains(address, "youtube_short_host"),
       youtube_id},
      {Platform::Iqiyi, contains(address, "iqiyi_domain_text"),
       [](std::string_view a) { return first_group(a, R"(v_([a-zA-Z0-9]+)\.html)"); }},
      {Platform::Tencent, contains(address, "tencent_domain_text"),
       [](std::string_view a) { return first_group(a, "[/?]([a-zA-Z0-9]{15,})"); }},
      {Platform::Mgtv, contains(address, "mgtv_domain_text"),
       [](std::string_view a) { return first_group(a, R"(/b/\d+/(\d+)\.html)"); }},
  };
  for (const auto& entry : table) {
    if (!entry.matches) continue;
    if (auto id = entry.find(address)) return VideoId{entry.platform, *id};
  }
  return std::nullopt;
}

std::optional<std::string> bilibili_video_page_id(std::string_view address) {
  if (address.find("/video/BV") == std::string_view::npos) return std::nullopt;
  return first_group(address, kBvPattern);
}

std::string embed_player_address(const VideoId& video) {
  const std::string& id = video.id;
  // The ids go in unescaped; those from extract_video_id hold only letters, digits, "_" and "-".
  // The Iqiyi pattern captures what follows "v_", so that prefix is put back here: "/v_19rr.html"
  // gives "19rr" and becomes "/v_19rr.html" again.
  switch (video.platform) {
    case Platform::Bilibili:
      return base("bili_player") + "/player.html?bvid=" + id + "&page=1&high_quality=1&danmaku=0&autoplay=1&mute=0";
    case Platform::YouTube:
      return base("youtube_www") + "/embed/" + id + "?autoplay=1&mute=0&rel=0";
    case Platform::Iqiyi:
      return base("iqiyi_www") + "/v_" + id + ".html";
    case Platform::Tencent:
      return base("tencent_video") + "/txp/iframe/player.html?vid=" + id;
    case Platform::Mgtv:
      return base("mgtv_www") + "/v/" + id + "/" + id + ".html";
  }
  return {};
}

std::string bilibili_video_page(std::string_view bvid) {
  // A real id is letters and digits and goes in as it is; anything else a page
  // sends stays inside the one path segment.
  return base("bili_www") + "/video/" + http::encode_component(bvid);
}

}  // namespace velmora::video_browser
