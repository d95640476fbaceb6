// What the downloader tool's error output means for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::video_downloader {

// The sentence for a cause the tool names, or none. The tool's own phrases for a
// cause ("Private video", "confirm your age") decide first, then the rows' words,
// each matched whole ("age" is no match inside "webpage"), both in row order and
// with exact letter case.
std::optional<std::string> ytdlp_error_sentence(std::string_view text);

// The metadata run's failure: the sentence, else "解析失败: " and the first line
// of the output ("未知错误" when there is none).
std::string map_ytdlp_error(std::string_view stderr_bytes);

// The download run's failure: "下载失败", then ": " and the sentence or else the
// tool's first error line, when its error output holds one.
std::string download_failure_text(std::string_view stderr_bytes);

}  // namespace velmora::video_downloader
