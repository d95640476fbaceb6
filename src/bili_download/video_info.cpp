/*
 * Asks the site for one video's information and turns the JSON answer into a BiliVideoInfo.
 * parse_bili_video drives the path: it sends the request, parses the body, checks the answer's own
 * success mark, and then fills the plain fields and the quality list. Each failing step returns an
 * error text with its own prefix.
 */
#include "bili_download/video_info.h"

#include <cstdio>

#include "bili_download/json_read.h"
#include "bili_web/site_request.h"
#include "platform/json_text.h"

namespace velmora::bili_download {

using namespace bili_web;

Json to_json(const BiliVideoInfo& info) {
  Json qualities = Json::array();
  for (const auto& q : info.qualities) qualities.push_back(to_json(q));
  return Json{{"bvid", info.bvid},         {"title", info.title},
              {"cover", info.cover},       {"author", info.author},
              {"duration", info.duration}, {"qualities", std::move(qualities)}};
}

std::string duration_text(std::int64_t seconds) {
  char buf[64];
  // 3725 seconds give "62:05": minutes run on past 59, and the width of two is only a minimum.
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

BiliVideoInfo video_fields(const Json& data, std::string bvid) {
  BiliVideoInfo info;
  info.bvid = std::move(bvid);
  // A field that yields no text gets a placeholder instead of failing the whole answer; the cover
  // becomes an empty string.
  info.title = json_text(member(data, "title")).value_or("未知标题");
  info.cover = json_text(member(data, "pic")).value_or("");
  info.author = json_text(member(member(data, "owner"), "name")).value_or("未知UP主");
  info.duration = duration_text(as_int64(member(data, "duration")).value_or(0));
  return info;
}

Result<http::Response> request_video_view(std::string_view bvid,
                                          const std::optional<std::string>& cookie) {
  SiteRequest site;
  site.request.url = site_api_url() + "/x/web-interface/view?bvid=" + bvid_query_value(bvid);
  site.request.headers = browser_headers(site_home_url());
  site.cookie = cookie;
  return site_send(std::move(site));
}

Result<BiliVideoInfo> parse_bili_video(const std::string& bvid,
                                       const std::optional<std::string>& cookie) {
  auto response = request_video_view(bvid, cookie);
  if (!response) return err("请求失败: " + response.error());
  Json answer;
  // The parser throws on malformed text; caught here, it reaches the caller as an error result
  // like the other failures.
  try {
    answer = Json::parse(response->body);
  } catch (const Json::exception& e) {
    return err("解析失败: " + json::parse_error_text(e));
  }
  // The HTTP status is not looked at here: a body that is no JSON has failed above, and for the
  // rest the answer itself decides.
  if (!is_success(answer)) return err("API错误: " + answer_message(answer));
  const Json& data = member(answer, "data");
  BiliVideoInfo info = video_fields(data, bvid);
  const Json& accepted = member(data, "accept_quality");
  if (accepted.is_array()) {
    // Codes that are no integers are skipped, and the others keep the site's order.
    for (const auto& code : accepted)
      if (auto n = as_int64(code)) info.qualities.push_back(video_quality_option(*n));
  }
  // Covers a missing or non-array list, an empty one, and one without a usable code, so the result
  // has at least one quality.
  if (info.qualities.empty()) {
    if (cookie) {
      for (std::int64_t code : {16, 32, 64, 80, 112, 116, 120})
        info.qualities.push_back(video_quality_option(code));
    } else {
      info.qualities.push_back(video_quality_option(16));
    }
  }
  return info;
}

}  // namespace velmora::bili_download
