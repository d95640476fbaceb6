// One page of the site's video search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace velmora::bili_download {

struct BiliSearchResult {
  std::string bvid;
  std::string title;
  std::string cover;
  std::string author;
  std::string duration;
  std::string view;
  std::string like;
};

// The seven keys in record order.
std::string serialize_search_results(const std::vector<BiliSearchResult>& results);

// Below 10000: the number; else one decimal of ten-thousands and "万". A value
// that is no 64-bit integer counts as 0.
std::string count_text(const Json& value);
// The title without the site's keyword highlight marks.
std::string strip_highlight(std::string title);
// The hits of the answer's "video" groups, in order.
Result<std::vector<BiliSearchResult>> read_search_answer(const std::string& text);

Result<std::vector<BiliSearchResult>> search_bili_videos(const std::string& keyword,
                                                         std::int32_t page);

// "无法获取搜索结果".
std::string missing_search_results_error();

}  // namespace velmora::bili_download
