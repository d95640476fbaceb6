/*
 * Holds two independent label tables keyed by the same codes, one for the download choices and a
 * wider one for describing a video. Their wording differs, as 112 shows, so a change to one does
 * not reach the other.
 */
#include "bili_download/quality.h"

#include <map>

namespace velmora::bili_download {

Json to_json(const QualityOption& option) {
  return Json{{"value", option.value}, {"label", option.label}, {"need_login", option.need_login}};
}

const std::vector<QualityOption>& download_qualities() {
  static const std::vector<QualityOption> list = {
      {16, "360P 流畅", false},    {32, "480P 清晰", false},     {64, "720P 高清", false},
      {80, "1080P 高清", true},    {112, "1080P+ 高清", true},   {116, "1080P60 高清", true},
      {120, "4K 超清", true},
  };
  return list;
}

std::optional<std::string> download_quality_label(std::int64_t code) {
  for (const auto& q : download_qualities())
    if (q.value == code) return q.label;
  return std::nullopt;
}

QualityOption video_quality_option(std::int64_t code) {
  static const std::map<std::int64_t, const char*> labels = {
      {6, "240P 极速"},      {16, "360P 流畅"},     {32, "480P 清晰"},   {64, "720P 高清"},
      {74, "720P60 高帧率"}, {80, "1080P 高清"},    {100, "智能修复"},   {112, "1080P+ 高码率"},
      {116, "1080P60 高帧率"}, {120, "4K 超清"},    {125, "HDR 真彩"},   {126, "杜比视界"},
      {127, "8K 超高清"},
  };
  auto it = labels.find(code);
  // The login flag comes from the code alone, known or not: 74 gives false, 80 gives true, and an
  // unlisted 90 gives "未知清晰度" with true.
  return {static_cast<std::int32_t>(code), it == labels.end() ? "未知清晰度" : it->second, code >= 80};
}

}  // namespace velmora::bili_download
