/*
 * Asks the site about a video and turns the JSON answers into display fields or one stream
 * address. fetch_play_url works in two requests: the view answer gives the cid and aid, which the
 * play-address request needs. That second answer is then read as DASH, through choose_from_dash,
 * or as a single-file list. fetch_video_info makes its own view request, so the two public
 * functions can be called in either order. Each step returns its error at once, with a text naming
 * the stage.
 */
#include "bili_download/play_address.h"

#include "bili_download/json_read.h"
#include "bili_download/stream_choice.h"
#include "bili_web/site_request.h"
#include "platform/json_text.h"
#include "platform/log.h"

namespace velmora::bili_download {

using namespace bili_web;

namespace {

const char* yes_no(bool b) { return b ? "true" : "false"; }

// The parser throws on malformed text; the exception is turned into an error Result here, so
// callers handle only one kind of failure.
Result<Json> parse_answer(const http::Response& response) {
  try {
    return Json::parse(response.body);
  } catch (const Json::exception& e) {
    return err("解析失败: " + json::parse_error_text(e));
  }
}

// Takes the data object of a play-address answer. The array and emptiness checks must come before
// choose_dash_stream, which falls back to the first element.
Result<PlayUrlInfo> choose_from_dash(const Json& data, std::int32_t requested) {
  const Json& video = member(member(data, "dash"), "video");
  if (!video.is_array()) return err("无法获取视频列表");
  if (video.empty()) return err("视频列表为空");
  std::string ids;
  for (auto id : collect_stream_ids(video)) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  log::line("[可用清晰度] [" + ids + "]");
  StreamChoice choice = choose_dash_stream(video, requested);
  if (!choice.exact) {
    log::line("[警告] 未找到请求的清晰度 " + std::to_string(requested) + ", 尝试找最接近的");
  }
  auto url = stream_base_url(choice.entry);
  if (!url) return err("无法获取视频URL");
  // The id of the chosen entry is what gets reported: a request for 80 with only 64 and 32 on
  // offer returns 64. An entry without an integer id reports the requested number.
  auto actual = static_cast<std::int32_t>(
      as_int64(member(*choice.entry, "id")).value_or(requested));
  log::line("[选择清晰度] 请求: " + std::to_string(requested) + ", 实际: " + std::to_string(actual));
  return PlayUrlInfo{*url, actual};
}

}  // namespace

Result<BiliVideoInfo> fetch_video_info(const std::string& bvid,
                                       const std::optional<std::string>& cookie) {
  auto response = request_video_view(bvid, cookie);
  if (!response) return err("请求失败: " + response.error());
  auto answer = parse_answer(*response);
  if (!answer) return err(answer.error());
  // A readable answer can still carry a failure: success is decided by its "code", not by the
  // transfer having worked.
  if (!is_success(*answer)) return err("API错误: " + answer_message(*answer));
  BiliVideoInfo info = video_fields(member(*answer, "data"), bvid);
  log::line("[视频信息] 标题: " + info.title);
  return info;
}

Result<PlayUrlInfo> fetch_play_url(const std::string& bvid, std::int32_t requested,
                                   const std::optional<std::string>& cookie, bool dash) {
  auto view = request_video_view(bvid, cookie);
  if (!view) return err("获取视频信息失败: " + view.error());
  auto info = parse_answer(*view);
  if (!info) return err(info.error());
  if (!is_success(*info)) return err("获取视频信息失败");
  auto cid = as_int64(member(member(*info, "data"), "cid"));
  if (!cid) return err("无法获取cid");
  auto aid = as_int64(member(member(*info, "data"), "aid"));
  if (!aid) return err("无法获取aid");

  // The query does not carry the requested quality. It asks with 127 or 64 depending on the
  // cookie, and the request is matched later against the streams that come back.
  int qn = cookie ? 127 : 64;
  int fnval = dash ? (cookie ? 4048 : 16) : 1;
  log::line("[清晰度请求] qn=" + std::to_string(qn) + ", fnval=" + std::to_string(fnval) +
            ", cookie=" + yes_no(cookie.has_value()) + ", Win11_24H2+: " + yes_no(dash));

  SiteRequest site;
  site.request.url = site_api_url() + "/x/player/playurl?avid=" + std::to_string(*aid) +
                     "&cid=" + std::to_string(*cid) + "&qn=" + std::to_string(qn) +
                     "&fnver=0&fnval=" + std::to_string(fnval) + "&fourk=1";
  site.request.headers = browser_headers(site_home_url());
  site.cookie = cookie;
  auto play = site_send(std::move(site));
  if (!play) return err("获取播放地址失败: " + play.error());
  auto answer = parse_answer(*play);
  if (!answer) return err(answer.error());
  if (!is_success(*answer)) return err("获取播放地址失败: " + answer_message(*answer));

  const Json& data = member(*answer, "data");
  // Read for the log and for the single-file result; 0 when the answer gives no integer. The DASH
  // path reports the chosen entry's id instead.
  auto returned = static_cast<std::int32_t>(as_int64(member(data, "quality")).value_or(0));
  log::line("[清晰度返回] 请求: " + std::to_string(requested) + ", 实际: " + std::to_string(returned));
  // The keys of the answer pick the reader, not the dash argument, which only shaped the query.
  // With both keys present, "dash" wins.
  if (data.is_object() && data.contains("dash")) return choose_from_dash(data, requested);
  if (data.is_object() && data.contains("durl")) {
    const Json& durl = member(data, "durl");
    // front() on an empty array is undefined, so an empty or non-array list is read as null and
    // ends in the missing-URL error below.
    const Json& first = durl.is_array() && !durl.empty() ? durl.front() : member(Json(), "");
    auto url = json_text(member(first, "url"));
    if (!url) return err("无法获取视频URL");
    return PlayUrlInfo{*url, returned};
  }
  return err("无法识别的视频格式");
}

}  // namespace velmora::bili_download
