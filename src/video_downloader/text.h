// Text of the tool's output: lossy UTF-8, Unicode white space, lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace velmora::video_downloader {

// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes);
using velmora::is_valid_utf8;
// Removes Unicode White_Space characters at both ends of valid UTF-8 text.
std::string trim_unicode(std::string_view text);
// Up to the first line feed, a carriage return just before it dropped too.
std::string first_line(std::string_view text);
// The first count code points of valid UTF-8 text.
std::string first_code_points(std::string_view text, std::size_t count);

}  // namespace velmora::video_downloader
