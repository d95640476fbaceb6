/*
 * Asks yt-dlp to describe one video and turns its answer into the JSON shown to the user.
 * parse_generic_video runs the tool, sorts out stopped, failed and empty runs, and hands the text
 * to read_description and then video_info_json. Fields the tool left out become a fallback text or
 * null, so a sparse description still gives a complete object. One table of format choices serves
 * both the qualities listed there and format_selector.
 */
#include "video_downloader/metadata.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/process.h"
#include "video_downloader/text.h"
#include "video_downloader/tool_errors.h"
#include "video_downloader/tool_args.h"
#include "video_downloader/tool_lookup.h"

namespace velmora::video_downloader {
namespace {

// A key of another type counts as missing.
std::optional<std::string> string_field(const Json& description, const char* key) {
  if (description.is_object()) {
    auto it = description.find(key);
    if (it != description.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

// One JSON value; a page of several videos gives one a line, the first of which is
// taken. The reader's own words would mean nothing to the user: none when neither
// reads.
std::optional<Json> read_description(const std::string& text) {
  // The whole text is tried first, so JSON spread over several lines reads too. Two objects on two
  // lines fail as one value, and the first line is then read alone.
  for (const std::string& candidate : {text, first_line(trim_unicode(text))}) {
    try {
      return Json::parse(candidate);
    } catch (const Json::exception&) {  // a number beyond every float included
    }
  }
  return std::nullopt;
}

}  // namespace

const std::vector<FormatOption>& format_options() {
  // format_selector cuts "best" off the front of these ids and reuses the rest, so each must begin
  // with it.
  static const std::vector<FormatOption> options = {
      {"best", "最佳质量", "自动选择"},
      {"best[height<=?1080]", "1080P", "1920x1080"},
      {"best[height<=?720]", "720P", "1280x720"},
      {"best[height<=?480]", "480P", "854x480"},
  };
  return options;
}

Json format_option_json(const FormatOption& option) {
  return Json{{"format_id", option.format_id}, {"label", option.label}, {"resolution", option.resolution}};
}

// Fractions are dropped and minutes run past 59: 3725.9 seconds become 3725, which is 62 * 60 + 5,
// so "62:05".
std::optional<std::string> duration_text(const Json& duration) {
  if (!duration.is_number()) return std::nullopt;
  double seconds = duration.get<double>();
  // Written as a negation so that NaN is turned away along with zero and negative numbers.
  if (!(seconds > 0)) return std::nullopt;
  // Converting a double of 2^63 or more to a 64-bit integer is undefined, so such values are
  // capped first.
  std::int64_t whole = seconds >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max()
                                                         : static_cast<std::int64_t>(seconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(whole / 60),
                static_cast<long long>(whole % 60));
  return std::string(buf);
}

Json video_info_json(const std::string& url, const Json& description) {
  Json info = Json::object();
  info["url"] = url;
  info["title"] = string_field(description, "title").value_or("未知标题");
  auto thumbnail = string_field(description, "thumbnail");
  info["thumbnail"] = thumbnail ? Json(*thumbnail) : Json(nullptr);
  info["platform"] = string_field(description, "extractor")
                         .value_or(string_field(description, "extractor_key").value_or("未知平台"));
  std::optional<std::string> duration;
  // Checked before the lookup because [] on a constant JSON object must not be given a missing
  // key.
  if (description.is_object() && description.contains("duration")) {
    duration = duration_text(description["duration"]);
  }
  info["duration"] = duration ? Json(*duration) : Json(nullptr);
  Json qualities = Json::array();
  for (const auto& option : format_options()) qualities.push_back(format_option_json(option));
  info["qualities"] = qualities;
  return info;
}

// An id outside the table is passed on unchanged, as is every id when the tool cannot merge.
std::string format_selector(const std::string& format_id, bool can_merge) {
  if (!can_merge) return format_id;
  for (const auto& option : format_options()) {
    if (option.format_id != format_id) continue;
    // "best[height<=?720]" -> "best[height<=?720]/bestvideo[height<=?720]+bestaudio"
    return format_id + "/bestvideo" + format_id.substr(std::string_view("best").size()) + "+bestaudio";
  }
  return format_id;
}

Result<std::string> parse_generic_video(const std::string& url) {
  create_video_downloader();
  log::line("[解析视频] URL: " + url);
  auto command = tool_command(find_ytdlp(),
                              {"--dump-json", "--no-playlist", kFirstVideoOnly[0], kFirstVideoOnly[1],
                               "--no-warnings", "--user-agent", std::string(BROWSER_USER_AGENT),
                               "--add-headers", kAcceptLanguageHeader},
                              url, reading_limits(kDescriptionLimit));
  auto run = process::run(command);
  if (!run) return err("运行 yt-dlp 失败: " + run.error());
  // Asked before success(), so a run ended by a limit is reported as that and not as an error of
  // the tool.
  if (run->stopped != process::Stop::None)
    return err("运行 yt-dlp 失败: " + process::stop_text(run->stopped, command.limits));
  if (!run->success()) return err(map_ytdlp_error(run->err));
  // Invalid bytes are replaced first, because the JSON parser rejects text that is not valid
  // UTF-8.
  std::string text = utf8_lossy(run->out);
  if (trim_unicode(text).empty()) return err("无法获取视频信息，请检查链接是否有效。");
  auto description = read_description(text);
  if (!description) return err("解析视频数据失败: yt-dlp 的输出无法识别");
  return json::write_json(video_info_json(url, *description));
}

}  // namespace velmora::video_downloader
