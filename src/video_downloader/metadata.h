// A video's metadata read through the downloader tool, and the format choices
// offered for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"
#include "video_downloader/task_table.h"

namespace velmora::video_downloader {

// The four fixed choices, best first. "<=?" keeps formats of unknown height
// (direct links) selectable.
const std::vector<FormatOption>& format_options();
Json format_option_json(const FormatOption& option);
// The selector handed to the tool for a format id. Where the tool can merge (ffmpeg
// at hand), each offered choice falls back to the best video and audio streams
// merged under the same height cap, for sites that serve the two apart (DASH); the
// choice itself still comes first.
std::string format_selector(const std::string& format_id, bool can_merge);

// "MM:SS" (minutes not folded into hours) of a positive JSON number of seconds;
// none for anything else.
std::optional<std::string> duration_text(const Json& duration);

// Builds the video information from the tool's JSON description.
Json video_info_json(const std::string& url, const Json& description);

// Runs the tool in its metadata mode; the JSON text of the video information, or
// the user-facing error. A page holding several videos gives its first one.
Result<std::string> parse_generic_video(const std::string& url);

}  // namespace velmora::video_downloader
