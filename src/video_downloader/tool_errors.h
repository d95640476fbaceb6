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

// The tool's reason without the advice it appends (to report the issue on its
// project's page, to update itself, to pass one of its options), which a user of
// this program cannot act on: the line up to the first such sentence.
std::string without_advice(std::string_view line);

// The metadata run's failure: the sentence, else "解析失败: " and the first line
// of the output without its advice ("未知错误" when there is none).
std::string map_ytdlp_error(std::string_view stderr_bytes);

// The download run's failure: "下载失败", then ": " and the sentence or else the
// tool's error line without its advice, when its error output holds one.
std::string download_failure_text(std::string_view stderr_bytes);

}  // namespace velmora::video_downloader
