// Quality codes of the site and their display names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace velmora::bili_download {

struct QualityOption {
  std::int32_t value = 0;
  std::string label;
  bool need_login = false;
};

// A generic object: "label", "need_login", "value".
Json to_json(const QualityOption& option);

// The seven qualities a download names: 16 "360P 流畅" up to 120 "4K 超清".
const std::vector<QualityOption>& download_qualities();
// The download list's label of a code; none for a code it does not hold.
std::optional<std::string> download_quality_label(std::int64_t code);

// The video-information table (6 "240P 极速" … 127 "8K 超高清"; "未知清晰度" else).
QualityOption video_quality_option(std::int64_t code);

}  // namespace velmora::bili_download
