// The transfer of one stream into a file, with progress and speed reported into
// the task as the chunks arrive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bili_download/progress.h"
#include "platform/result.h"

namespace velmora::bili_download {

// Logs the size the server announces, then streams the answer into target
// (replacing it). An answer outside 2xx fails with its status; a stopped run
// ends the transfer at the next chunk ("已取消").
Status download_stream(const TaskRef& ref, const std::string& url,
                       const std::optional<std::string>& cookie,
                       const std::filesystem::path& target);

inline constexpr const char* kCancelledText = "已取消";

}  // namespace velmora::bili_download
